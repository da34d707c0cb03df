// The transport commands: the control's buttons, the Control menu and the track buttons keep
// the enabled buttons and the status word in step with what they ask of the device.

#include "form_harness.h"

#include "player/player_state.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace formtest;
using namespace player;
using cdaudio::Mode;

// Puts a player window over a fake drive into a known state, gives it one command and compares
// what the drive then does with what the window offers and says. The helper prepare() builds the
// state and give() sends the command by name, through either the control or the Control menu. The
// data functions supply the starting point and the expected outcome. The checks run before the
// next tick unless a test calls tick() itself, because some of the display changes with the
// command and some only with the tick.
class FormTransportTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before each test function and each data row, so settings left by one row
    // cannot steer the start-up of the next.
    void init() { removeSettings(); }
    void command_data();
    void command();
    void previousTwice_data();
    void previousTwice();
    void trackButtonWhilePaused();
    void trackButtonTwice();
    void trackButtonRefused_data();
    void trackButtonRefused();
    void eject_data();
    void eject();
    void playWithNoDisc();
    void noDeviceOpen_data();
    void noDeviceOpen();
};

namespace
{

// Ten tracks of 2:00.
constexpr int kTracks = 10;

// How the test leaves the player before the command: "stopped" at the disc's start (as after
// the start-up), "playing" or "paused" in track `track` at `seconds`.
void prepare(FormHarness &h, const QString &state, int track, int seconds)
{
    // The disc goes in before start(), so the start-up already finds ten tracks. A "stopped" row
    // ends right after that, which means its track and seconds are not used.
    h.drive->insert(fakedevice::TrackTable::ofTracks(kTracks, 120));
    h.start();
    if (state == QLatin1String("stopped"))
        return;
    h.playTrack(track, seconds);
    // The tick brings the status word to Playing. Rows that start from "playing" rely on it: a
    // command that leaves the word alone must still show Playing afterwards.
    h.tick();
    // Pausing through the control, not on the drive directly, also moves the window to its paused
    // buttons and status word. No tick follows, so the word is the one the click itself wrote.
    if (state == QLatin1String("paused"))
        h.form->Vinora->click(platform::btPause);
}

// "Vinora:<button>" clicks the control's button; otherwise the name of a Control menu entry.
void give(TForm1 &form, const QString &command)
{
    static const std::pair<const char *, platform::TMPBtnType> buttons[] = {
        {"Vinora:play", platform::btPlay}, {"Vinora:pause", platform::btPause},
        {"Vinora:stop", platform::btStop}, {"Vinora:next", platform::btNext},
        {"Vinora:prev", platform::btPrev}, {"Vinora:eject", platform::btEject},
    };
    for (const auto &[name, button] : buttons) {
        if (command == QLatin1String(name)) {
            form.Vinora->click(button);
            return;
        }
    }
    // Not static, unlike the table above: these pointers belong to the form passed in, and each
    // test row starts a window of its own.
    const std::pair<const char *, QAction *> entries[] = {
        {"Play1", form.Play1}, {"Pause1", form.Pause1},       {"Stop1", form.Stop1},
        {"Next1", form.Next1}, {"Previous1", form.Previous1}, {"Eject1", form.Eject1},
    };
    for (const auto &[name, action] : entries) {
        if (command == QLatin1String(name)) {
            action->trigger();
            return;
        }
    }
    // QFAIL marks the test as failed but returns from this helper alone; the calling test goes on
    // to its next statement.
    QFAIL(qPrintable(QStringLiteral("no such command: ") + command));
}

} // namespace

// Each row gives the start (state, track, seconds), the command, and then the drive's mode, its
// place, the enabled buttons and the status word expected right after it. Values must have exactly
// the type of their column, hence the int() and QString() conversions.
void FormTransportTest::command_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("track");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("toTrack");
    QTest::addColumn<int>("toSeconds");
    QTest::addColumn<uint>("buttons");
    QTest::addColumn<QString>("status");

    const QString stopped = QStringLiteral("stopped");
    const QString playing = QStringLiteral("playing");
    const QString paused = QStringLiteral("paused");
    const int play = int(Mode::Playing), pause = int(Mode::Paused), stop = int(Mode::Stopped);
    // Play, Next and Previous do not write the status word, so from the stopped state it keeps
    // what the start-up left, although the drive is already playing.
    const QString asStarted = QString(kStopped);

    // The control's buttons.
    QTest::newRow("control play, stopped") << stopped << 1 << 0 << QStringLiteral("Vinora:play")
                                           << play << 1 << 0 << PlayingButtons << asStarted;
    // Play resumes at 0:30 of track 4 instead of starting the track again. The buttons change at
    // once, while the word stays Paused until a tick.
    QTest::newRow("control play, paused") << paused << 4 << 30 << QStringLiteral("Vinora:play")
                                          << play << 4 << 30 << PlayingButtons << QString(kPaused);
    QTest::newRow("control pause, playing")
        << playing << 4 << 30 << QStringLiteral("Vinora:pause") << pause << 4 << 30 << PausedButtons
        << QString(kPaused);
    // The control ignores a click on a button that is not enabled, so everything stays as
    // prepare() left it.
    QTest::newRow("control pause not offered while paused")
        << paused << 4 << 30 << QStringLiteral("Vinora:pause") << pause << 4 << 30 << PausedButtons
        << QString(kPaused);
    QTest::newRow("control play not offered while playing")
        << playing << 4 << 30 << QStringLiteral("Vinora:play") << play << 4 << 30 << PlayingButtons
        << QString(kPlaying);
    // Stop also returns to the start of the disc: from track 4 at 0:30 to track 1 at 0:00. Unlike
    // Play, it writes the status word itself.
    QTest::newRow("control stop, playing") << playing << 4 << 30 << QStringLiteral("Vinora:stop")
                                           << stop << 1 << 0 << StoppedButtons << QString(kStopped);
    QTest::newRow("control stop, paused") << paused << 4 << 30 << QStringLiteral("Vinora:stop")
                                          << stop << 1 << 0 << StoppedButtons << QString(kStopped);
    QTest::newRow("control next, playing") << playing << 4 << 30 << QStringLiteral("Vinora:next")
                                           << play << 5 << 0 << PlayingButtons << QString(kPlaying);
    QTest::newRow("control next, stopped") << stopped << 1 << 0 << QStringLiteral("Vinora:next")
                                           << play << 2 << 0 << PlayingButtons << asStarted;
    QTest::newRow("control next on the last track restarts it")
        << playing << kTracks << 30 << QStringLiteral("Vinora:next") << play << kTracks << 0
        << PlayingButtons << QString(kPlaying);
    QTest::newRow("control previous, middle of a track")
        << playing << 4 << 30 << QStringLiteral("Vinora:prev") << play << 4 << 0 << PlayingButtons
        << QString(kPlaying);
    // The place within the track decides: at 4, 0:30 Previous goes back to 4, 0:00, but at 4, 0:00
    // it goes on to 3, 0:00.
    QTest::newRow("control previous, first second of a track")
        << playing << 4 << 0 << QStringLiteral("Vinora:prev") << play << 3 << 0 << PlayingButtons
        << QString(kPlaying);
    QTest::newRow("control previous at the disc's start")
        << stopped << 1 << 0 << QStringLiteral("Vinora:prev") << play << 1 << 0 << PlayingButtons
        << asStarted;

    // The Control menu, always enabled.
    QTest::newRow("menu play, stopped") << stopped << 1 << 0 << QStringLiteral("Play1") << play << 1
                                        << 0 << PlayingButtons << asStarted;
    // Menu entries stay enabled, so this Play does reach its handler; playback must carry on at 6,
    // 0:10 without a jump.
    QTest::newRow("menu play, playing") << playing << 6 << 10 << QStringLiteral("Play1") << play
                                        << 6 << 10 << PlayingButtons << QString(kPlaying);
    QTest::newRow("menu pause, playing") << playing << 6 << 10 << QStringLiteral("Pause1") << pause
                                         << 6 << 10 << PausedButtons << QString(kPaused);
    QTest::newRow("menu pause never resumes")
        << paused << 6 << 10 << QStringLiteral("Pause1") << pause << 6 << 10 << PausedButtons
        << QString(kPaused);
    QTest::newRow("menu stop, playing") << playing << 6 << 10 << QStringLiteral("Stop1") << stop
                                        << 1 << 0 << StoppedButtons << QString(kStopped);
    QTest::newRow("menu next, playing") << playing << 6 << 10 << QStringLiteral("Next1") << play
                                        << 7 << 0 << PlayingButtons << QString(kPlaying);
    // Next leaves the pause and plays track 7 from its start, yet the word still reads Paused
    // because no tick has run.
    QTest::newRow("menu next, paused") << paused << 6 << 10 << QStringLiteral("Next1") << play << 7
                                       << 0 << PlayingButtons << QString(kPaused);
}

// No tick comes between the command and the checks, so the status compared is what the command
// alone leaves behind.
void FormTransportTest::command()
{
    QFETCH(QString, state);
    QFETCH(int, track);
    QFETCH(int, seconds);
    QFETCH(QString, command);
    QFETCH(int, mode);
    QFETCH(int, toTrack);
    QFETCH(int, toSeconds);
    QFETCH(uint, buttons);
    QFETCH(QString, status);
    FormHarness h;
    prepare(h, state, track, seconds);

    give(*h.form, command);
    QVERIFY(h.boxes.order.isEmpty());
    QCOMPARE(int(h.drive->playMode), mode);
    QCOMPARE(int(h.place().track), toTrack);
    // Minutes are folded into seconds so that one number covers the place within the track.
    QCOMPARE(h.place().minutes * 60 + h.place().seconds, toSeconds);
    QCOMPARE(h.form->Vinora->EnabledButtons(), buttons);
    QCOMPARE(PlayStatus, status);
}

// One Previous1 has the effect of two presses of the control's Previous. From 5, 0:40 the first
// step reaches 5, 0:00 and the second 4, 0:00; from 5, 0:00 the steps are 4 and then 3. Track 1
// has nothing before it, so it ends at its own start.
void FormTransportTest::previousTwice_data()
{
    QTest::addColumn<int>("track");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("toTrack");
    QTest::newRow("middle of track 5") << 5 << 40 << QStringLiteral("playing") << 4;
    QTest::newRow("first second of track 5") << 5 << 0 << QStringLiteral("playing") << 3;
    QTest::newRow("middle of track 5, paused") << 5 << 40 << QStringLiteral("paused") << 4;
    QTest::newRow("track 2") << 2 << 40 << QStringLiteral("playing") << 1;
    QTest::newRow("track 1") << 1 << 40 << QStringLiteral("playing") << 1;
}

void FormTransportTest::previousTwice()
{
    QFETCH(int, track);
    QFETCH(int, seconds);
    QFETCH(QString, state);
    QFETCH(int, toTrack);
    FormHarness h;
    prepare(h, state, track, seconds);

    // A single trigger, even from the paused state, must end in playback at the start of the
    // target track.
    h.form->Previous1->trigger();
    QCOMPARE(h.drive->playMode, Mode::Playing);
    QCOMPARE(int(h.place().track), toTrack);
    QCOMPARE(h.place().minutes * 60 + h.place().seconds, 0);
    QCOMPARE(h.form->Vinora->EnabledButtons(), PlayingButtons);
}

// A track button leaves the pause and plays its track from the start, with the enabled buttons
// following at once.
void FormTransportTest::trackButtonWhilePaused()
{
    FormHarness h;
    prepare(h, QStringLiteral("paused"), 2, 50);
    QCOMPARE(h.form->Vinora->EnabledButtons(), PausedButtons);

    h.form->SpeedButton7->click();
    QCOMPARE(h.drive->playMode, Mode::Playing);
    QCOMPARE(int(h.place().track), 7);
    QCOMPARE(h.place().seconds, 0);
    QCOMPARE(h.form->Vinora->EnabledButtons(), PlayingButtons);
    // The status word waits for the poll.
    QCOMPARE(PlayStatus, QString(kPaused));
    h.tick();
    QCOMPARE(h.form->Label1->text(), QStringLiteral("Track 7 Playing"));
}

void FormTransportTest::trackButtonTwice()
{
    FormHarness h;
    prepare(h, QStringLiteral("playing"), 3, 45);

    // The button of the track playing starts it again; the button stays down.
    const auto before = h.drive->log.size();
    h.form->SpeedButton3->click();
    QVERIFY(h.form->SpeedButton3->isChecked());
    QCOMPARE(int(h.place().track), 3);
    QCOMPARE(h.place().seconds, 0);
    // Only what was logged after the click counts; the entries from start-up, playTrack() and the
    // tick come before this point.
    const std::vector<std::string> commands(h.drive->log.begin() + long(before),
                                            h.drive->log.end());
    // The drive is stopped before the play, even when the same track is already running.
    QCOMPARE(commands, (std::vector<std::string>{"stop", "play 3:0:0:0"}));
}

void FormTransportTest::trackButtonRefused_data()
{
    QTest::addColumn<bool>("trayOpened"); // since the last tick; else the button is a data track's
    QTest::addColumn<QString>("afterTick");
    QTest::newRow("a data track") << false << QStringLiteral("Track 2 Stopped");
    QTest::newRow("the tray opened since the last tick") << true << QStringLiteral("No CD");
}

// The play a track button asks for is refused: the window offers Play and says Stopped at once,
// and the next tick shows where the device stands.
void FormTransportTest::trackButtonRefused()
{
    QFETCH(bool, trayOpened);
    QFETCH(QString, afterTick);
    FormHarness h;
    fakedevice::TrackTable disc = fakedevice::TrackTable::ofTracks(4, 120);
    // The entries run from track 1, so the third makes track 3, the one whose button is clicked
    // below, a data track.
    disc.dataTracks = {false, false, true, false};
    h.drive->insert(disc);
    h.start();
    h.playTrack(2, 30);
    h.tick();
    // The tray opens on the drive itself, not through the window, so the window still shows a disc
    // when the button is clicked.
    if (trayOpened)
        h.drive->eject();

    const auto before = h.drive->log.size();
    h.form->SpeedButton3->click();
    const std::vector<std::string> commands(h.drive->log.begin() + long(before),
                                            h.drive->log.end());
    // With no disc in, track 3 starts at 0, which no disc has.
    const std::string play = trayOpened ? "play 0:0:0:0" : "play 3:0:0:0";
    QCOMPARE(commands, (std::vector<std::string>{"stop", play}));
    // The stop before the refused play has already taken effect, so track 2 is no longer playing
    // either.
    QCOMPARE(h.drive->playMode, Mode::Stopped);
    QCOMPARE(h.form->Vinora->EnabledButtons(), StoppedButtons);
    QCOMPARE(PlayStatus, QString(kStopped));
    QVERIFY(h.boxes.order.isEmpty());

    h.tick();
    QCOMPARE(h.form->Label1->text(), afterTick);
    // With the disc still in, the tick moves the pressed button from the refused track 3 back to
    // track 2, where the drive stands.
    if (trayOpened)
        verifyNoDiscDisplay(h, QStringLiteral("No CD"));
    else
        QVERIFY(h.form->SpeedButton2->isChecked());
}

void FormTransportTest::eject_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("canEject");
    QTest::newRow("control") << QStringLiteral("Vinora:eject") << true;
    QTest::newRow("menu") << QStringLiteral("Eject1") << true;
    QTest::newRow("menu, a drive that cannot eject") << QStringLiteral("Eject1") << false;
}

// The window shows the eject display whether or not the drive obeys: with canEject false the tray
// stays shut, and still no message box appears.
void FormTransportTest::eject()
{
    QFETCH(QString, command);
    QFETCH(bool, canEject);
    FormHarness h;
    prepare(h, QStringLiteral("playing"), 3, 45);
    h.drive->canEject = canEject;

    give(*h.form, command);
    QCOMPARE(h.drive->trayOpen, canEject);
    verifyNoDiscDisplay(h, QStringLiteral("CD Ejected"));
    // Eject leaves the status word alone, so it keeps the Playing that prepare() brought about.
    QCOMPARE(PlayStatus, QString(kPlaying));
    QVERIFY(h.boxes.order.isEmpty());
}

void FormTransportTest::playWithNoDisc()
{
    FormHarness h;
    prepare(h, QStringLiteral("playing"), 3, 45);
    h.form->Eject1->trigger();

    // The device refuses, the display still changes.
    h.form->Play1->trigger();
    QVERIFY(h.boxes.order.isEmpty());
    QCOMPARE(h.drive->playMode, Mode::Stopped);
    QCOMPARE(h.form->Vinora->EnabledButtons(), PlayingButtons);
    // The refused Play must not leave Timer1 running.
    QVERIFY(!h.form->Timer1->isActive());
}

// One row for each Control menu entry, under the names give() looks up.
void FormTransportTest::noDeviceOpen_data()
{
    QTest::addColumn<QString>("command");
    for (const char *entry : {"Play1", "Pause1", "Stop1", "Next1", "Previous1", "Eject1"})
        QTest::newRow(entry) << QString::fromLatin1(entry);
}

void FormTransportTest::noDeviceOpen()
{
    QFETCH(QString, command);
    FormHarness h;
    // Must be set before start(), since the device is opened during the start-up.
    h.drive->openFails = true;
    TForm1 &form = h.start();
    // Drops boxes raised by the start-up, so that the counts below belong to the command alone.
    h.boxes.order.clear();

    give(form, command);
    // The first device operation fails; the rest of the handler does not run.
    QCOMPARE(h.boxes.order, QStringList{QStringLiteral("error")});
    QCOMPARE(h.boxes.errors, QStringList{QStringLiteral("No MCI device open.")});
    verifyNoDiscDisplay(h, QStringLiteral("No CD"));

    // The control's own buttons are all disabled.
    form.Vinora->click(platform::btPlay);
    // Still the one box from the menu command: the click on the disabled Play never reached the
    // device, or a second error would have been added.
    QCOMPARE(h.boxes.order.size(), 1);
}

VINORA_FORM_TEST_MAIN(FormTransportTest)
#include "tst_form_transport.moc"
