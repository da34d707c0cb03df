// The program: the main window, then the About and Instructions windows (hidden), then the
// event loop until the main window closes.

#include "cdaudio/cubeb_output.h"
#include "dialogs/abtplay.h"
#include "dialogs/volhlp.h"
#include "player/device_factory.h"
#include "player/platform_choice.h"
#include "player/tform1.h"
#include "resources/icon.h"

#include <QApplication>

#include <cstdlib>

int main(int argc, char **argv)
{
    player::chooseDisplayPlatform();
    // cubeb has no way to give a stream its role; PulseAudio and PipeWire read it from here.
    // Set before any thread starts, and never over the user's own choice.
    setenv("PULSE_PROP_media.role", "music", 0);
    // The program takes no arguments; Qt is not handed any either.
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication app(qtArgc, argv);
    // The title the desktop shows for the program. Not the display name: Qt would append that
    // to every window title that does not already end with it.
    QApplication::setApplicationName(QStringLiteral("Vinora"));
    QApplication::setDesktopFileName(QStringLiteral("io.github.vinora.Vinora"));
    QApplication::setWindowIcon(vinoraIcon());

    // Its creation runs the start-up, so a no-disc warning shows before the window does.
    player::TForm1 Form1(player::makeDeviceFactory(cdaudio::makeCubebOutput()));
    dialogs::TAboutBox AboutBox;
    dialogs::Tvolhelp volhelp;
    Form1.setSecondaryWindows(&AboutBox, &volhelp);
    Form1.show();
    return QApplication::exec();
}
