#pragma once
// The main window over a fake drive, for the window tests. The settings file lives in a
// temporary folder (XDG_CONFIG_HOME, set before the application exists) and the message boxes
// are captured instead of shown.

#include "player/tform1.h"
#include "support/captured_boxes.h"
#include "support/fake_cd_device.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

namespace formtest
{

using testkit::CapturedBoxes;

inline const QString kNoDiscWarning = QStringLiteral(
    "Compact Disk not detected.  Please load a music CD, wait a few seconds, then click the "
    "reset button on Vinora.  If that does not work, please check that your system is "
    "correctly configured.");

// The settings file the window reads and writes.
QString settingsPath();
void writeSettings(const QByteArray &contents);
QByteArray readSettings();
void removeSettings();

// One window at a time: the harness owns it, the drive and the captured boxes.
class FormHarness
{
public:
    FormHarness();
    ~FormHarness();
    FormHarness(const FormHarness &) = delete;
    FormHarness &operator=(const FormHarness &) = delete;

    std::shared_ptr<fakedevice::DriveModel> drive = std::make_shared<fakedevice::DriveModel>();
    CapturedBoxes boxes;
    std::unique_ptr<player::TForm1> form;

    // The player state as at program start, then the window, whose creation runs the start-up,
    // waited for to its end. Its device is a FakeCdDevice on `drive`, or what `factory` makes
    // (with the settings read, as the program's; or without them).
    player::TForm1 &start(control::ConfiguredDeviceFactory factory);
    player::TForm1 &start(control::TMediaPlayer::DeviceFactory factory = {});
    // Reset clicked, and its start-up waited for.
    void reset();
    // One poll interval passes on the drive's clock, then the tick runs.
    void tick();
    // Starts track `track` from its button and lets `seconds` of it play (the poll not run).
    void playTrack(int track, int seconds = 0);

    // The drive's place as track, minutes, seconds, frames.
    cdaudio::Tmsf place() const;
    // How many of the forty track buttons are not hidden.
    int shownTrackButtons() const;
};

// Lets the window's start-up (its creation, a Reset) run to its end, the drive's answer coming
// from the control's thread: posted events are delivered, timers do not fire. False when it has
// not ended by `deadline`.
bool waitForStartup(const player::TForm1 &form,
                    std::chrono::milliseconds deadline = std::chrono::seconds(60));

// The ways a user starts or moves the play, each through the event the user gives: the
// control's buttons clicked with the mouse, the Control menu's entries triggered, a track
// button clicked, the slider's thumb let go.
enum class Command {
    ControlPlay,
    ControlNext,
    ControlPrevious,
    MenuPlay,
    MenuNext,
    MenuPrevious,
    TrackButton,
    SliderEnd,
};
// Gives `command`: TrackButton clicks track button `track`, SliderEnd lets the thumb go at
// `position` (the slider's units: seconds into the track).
void give(player::TForm1 &form, Command command, int track = 1, int position = 0);

// What every form of the no-disc display shows (the Reset button, no buttons, collapsed panel).
void verifyNoDiscDisplay(const FormHarness &h, const QString &trackLine);

} // namespace formtest

Q_DECLARE_METATYPE(formtest::Command)

// A Qt Test main whose settings folder is a fresh temporary folder, set before the
// application is made and removed at the end.
int runFormTest(int argc, char **argv, QObject &test);
#define VINORA_FORM_TEST_MAIN(TestClass)                                                           \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        TestClass test;                                                                            \
        return runFormTest(argc, argv, test);                                                      \
    }
