#pragma once
// The program as it starts: the process settings made before Qt exists, the application's
// identity, and its three windows in the order they come into being. Shared by the program
// entry and the measuring harness, so what is measured is what users run.

#include "control/device_factory.h"
#include "dialogs/abtplay.h"
#include "dialogs/volhlp.h"
#include "player/mpris_service.h"
#include "player/tform1.h"

#include <memory>

namespace player
{

// Before the QApplication is made and before any thread starts: the display platform, and the
// stream role the sound server reads from the environment (cubeb cannot set it). Then starts
// loading the fonts' configuration on a thread, which the main window waits for before its
// first text (font_config.h).
void prepareProcess();

// The title the desktop shows for the program, its desktop entry and its icon.
void setApplicationIdentity();

// The main window (its creation begins the start-up); nothing is shown. The About and Instructions
// windows are made when first asked for (nothing of them is seen before), then kept, so that each
// comes back where it last stood. Once the first window has been painted, the audio library opens
// in the background.
class ProgramWindows
{
public:
    // `disc`: what the command line names instead of the Drive key.
    explicit ProgramWindows(control::DiscChoice disc = {});
    ProgramWindows(const ProgramWindows &) = delete;
    ProgramWindows &operator=(const ProgramWindows &) = delete;

    // Shows the main window once its start-up has ended (a no-disc warning first), from the
    // event loop when the start-up is still reading the drive. Once its first frame is painted,
    // the disc's titles are read from then on, off the user-interface thread (a drive slow to
    // read its CD-Text holds nothing up), a disc without titles has its names looked up (section
    // Lookup of the settings file), and the window goes on the session bus for the desktop's
    // media controls.
    void show();

private:
    // Made before the windows: they take the application's style as they are made.
    struct StyleFirst {
        StyleFirst();
    } m_style;

public:
    TForm1 Form1;

    dialogs::TAboutBox &AboutBox();
    dialogs::Tvolhelp &volhelp();
    std::unique_ptr<MprisService> mpris; // once shown; off the bus without one

private:
    // Gone before the main window, as they were made after it.
    std::unique_ptr<dialogs::TAboutBox> m_aboutBox;
    std::unique_ptr<dialogs::Tvolhelp> m_volhelp;
};

} // namespace player
