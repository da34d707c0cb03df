// The start-up: a disc fills the window; no playable disc gives the warning and the no-disc
// display; Reset starts over.

#include "form_harness.h"

#include "player/player_state.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace formtest;
using namespace player;

// Starts the window over a fake drive prepared with a disc, without one or in trouble, and
// compares the whole display with what the drive offered. The drive has to be set up before
// h.start(), since the start-up itself opens it and raises any warning. h.reset() runs the
// start-up again on the same form, so those cases also check what is carried over from the first
// run. The globals PlayStatus, LastTrack and DiscTracks are checked next to the widgets. The last
// case sends commands from inside the warning box.
class FormStartupTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test function and each data row, so every start-up begins without stored
    // settings.
    void init() { removeSettings(); }
    void disc();
    void noDisc_data();
    void noDisc();
    void discAlreadyPlaying();
    void resetFindsDisc();
    void resetStillNoDisc();
    void commandsWhileTheWarningShowsAreNotHeard_data();
    void commandsWhileTheWarningShowsAreNotHeard();
};

namespace
{

// 12 tracks, 45:07 in all.
fakedevice::TrackTable twelveTracks()
{
    // 11 x 225 s = 2475 s, and 232 s more make 2707 s, which is 45 minutes and 7 seconds.
    std::vector<int> seconds(11, 225);
    seconds.push_back(232);
    return fakedevice::TrackTable::ofSeconds(seconds);
}

} // namespace

void FormStartupTest::disc()
{
    FormHarness h;
    h.drive->insert(twelveTracks());
    TForm1 &form = h.start();

    // A good start shows no box and gives no beep.
    QVERIFY(h.boxes.order.isEmpty());
    QCOMPARE(form.TotLengthLabel->text(), QStringLiteral("12 Tracks, Total Length 45:07"));
    QCOMPARE(h.shownTrackButtons(), 12);
    QCOMPARE(form.SpeedButton12->text(), QStringLiteral("12"));
    QCOMPARE(form.SpeedButton12->Tag, 12);
    QCOMPARE(form.Panel1->height(), 40);
    QCOMPARE(form.outerHeight(), 200);
    QVERIFY(form.Label3->text().isEmpty());
    QVERIFY(form.Timer1->isActive());
    QCOMPARE(form.Timer1->intervalAsDuration(), std::chrono::milliseconds(950));
    QVERIFY(form.ScrollBar1->isEnabled());
    QVERIFY(form.ResetButton->isHidden());
    QCOMPARE(form.Vinora->EnabledButtons(), StoppedButtons);
    QCOMPARE(PlayStatus, QString(kStopped));
    // noDisc() expects the same 999, so this value alone doesn't tell a start with a disc from one
    // without; DiscTracks does.
    QCOMPARE(LastTrack, 999);
    QCOMPARE(DiscTracks, 12);
    // The track line waits for the first tick.
    QVERIFY(form.Label1->text().isEmpty());
}

// The first four columns set up the drive, the last two are expected. Only a failed open leaves
// the device closed. A disc that is in but not ready gives the same reason as an empty drive.
void FormStartupTest::noDisc_data()
{
    QTest::addColumn<bool>("openFails");
    QTest::addColumn<bool>("trayOpen");
    QTest::addColumn<bool>("notReady");
    QTest::addColumn<bool>("withDisc");
    QTest::addColumn<bool>("deviceOpen");
    QTest::addColumn<QString>("details");
    QTest::newRow("no drive") << true << false << false << false << false
                              << QStringLiteral("No CD drive found");
    QTest::newRow("tray open") << false << true << false << true << true
                               << QStringLiteral("The drive's tray is open.");
    QTest::newRow("disc spinning up")
        << false << false << true << true << true << QStringLiteral("The drive has no disc ready.");
    QTest::newRow("empty drive") << false << false << false << false << true
                                 << QStringLiteral("The drive has no disc ready.");
}

void FormStartupTest::noDisc()
{
    QFETCH(bool, openFails);
    QFETCH(bool, trayOpen);
    QFETCH(bool, notReady);
    QFETCH(bool, withDisc);
    QFETCH(bool, deviceOpen);
    QFETCH(QString, details);
    FormHarness h;
    if (withDisc)
        h.drive->insert(twelveTracks());
    // All three flags are set before h.start(), which reads the drive.
    h.drive->openFails = openFails;
    h.drive->trayOpen = trayOpen;
    h.drive->notReady = notReady;
    TForm1 &form = h.start();

    // The beep, then the box: the fixed text, and the reason behind its details.
    QCOMPARE(h.boxes.order, QStringList({QStringLiteral("beep"), QStringLiteral("warning")}));
    QCOMPARE(h.boxes.warnings, QStringList{kNoDiscWarning});
    QCOMPARE(h.boxes.warningDetails, QStringList{details});
    verifyNoDiscDisplay(h, QStringLiteral("No CD"));
    QCOMPARE(form.Vinora->isDeviceOpen(), deviceOpen);
    QCOMPARE(LastTrack, 999);
    // Without a disc the status is empty, not kStopped as after a start with one.
    QVERIFY(PlayStatus.isEmpty());
    QCOMPARE(DiscTracks, 0);
}

void FormStartupTest::discAlreadyPlaying()
{
    FormHarness h;
    h.drive->insert(twelveTracks());
    h.drive->playMode = cdaudio::Mode::Playing;
    // The place is counted in sectors: the first sector of track 3 plus 20 seconds' worth, well
    // inside its 225 s.
    h.drive->place = h.drive->disc->trackStartSector(3) + 20 * cdaudio::kSectorsPerSecond;
    TForm1 &form = h.start();

    // The buttons follow the drive's real mode at once, while PlayStatus still says stopped. The
    // track line shows the play only after the first tick.
    QCOMPARE(form.Vinora->EnabledButtons(), PlayingButtons);
    QCOMPARE(PlayStatus, QString(kStopped));
    h.tick();
    QCOMPARE(form.Label1->text(), QStringLiteral("Track 3 Playing"));
}

void FormStartupTest::resetFindsDisc()
{
    FormHarness h;
    TForm1 &form = h.start();
    // The harness drive starts empty, so the first start-up has already warned once.
    QCOMPARE(h.boxes.warnings.size(), 1);

    h.drive->insert(twelveTracks());
    h.reset();

    // Still the one warning from the first start: the reset found the disc and raised none.
    QCOMPARE(h.boxes.warnings.size(), 1);
    QVERIFY(form.ResetButton->isHidden());
    QVERIFY(form.Timer1->isActive());
    QVERIFY(form.ScrollBar1->isEnabled());
    QCOMPARE(form.Vinora->EnabledButtons(), StoppedButtons);
    QCOMPARE(h.shownTrackButtons(), 12);
    QCOMPARE(form.outerHeight(), 200);
    QCOMPARE(form.TotLengthLabel->text(), QStringLiteral("12 Tracks, Total Length 45:07"));
    // A successful start-up leaves the track line to the first tick.
    QCOMPARE(form.Label1->text(), QStringLiteral("No CD"));
    h.tick();
    QCOMPARE(form.Label1->text(), QStringLiteral("Track 1 Stopped"));
}

void FormStartupTest::resetStillNoDisc()
{
    FormHarness h;
    h.drive->trayOpen = true;
    h.start();
    h.reset();

    // Each start-up without a playable disc warns and beeps again; the reset isn't silent because
    // the user was told before.
    QCOMPARE(h.boxes.warnings.size(), 2);
    QCOMPARE(h.boxes.beeps, 2);
    verifyNoDiscDisplay(h, QStringLiteral("No CD"));
    // The drive is opened afresh at every start-up, the earlier device closed.
    QCOMPARE(h.drive->opens, 2);
    QCOMPARE(h.drive->openDevices, 1);
}

// The disc is in the drive in both rows, so a command that got through would have something to
// play.
void FormStartupTest::commandsWhileTheWarningShowsAreNotHeard_data()
{
    QTest::addColumn<bool>("openFails");
    QTest::newRow("no drive") << true;
    QTest::newRow("tray open") << false;
}

// The warning box is part of the start-up: what comes while it shows (from the desktop's media
// controls or assistive tools, the window itself being behind a modal box) is not heard; the
// no-disc display follows as ever.
void FormStartupTest::commandsWhileTheWarningShowsAreNotHeard()
{
    QFETCH(bool, openFails);
    FormHarness h;
    h.drive->insert(twelveTracks());
    h.drive->openFails = openFails;
    h.drive->trayOpen = !openFails;
    // The callback runs while h.start() is still waiting in the box, so the form is reached
    // through h.form and not through the return value of start().
    h.boxes.onBox = [&h](const QString &kind, const QString &) {
        // The beep comes through here too; the commands are meant for the box alone.
        if (kind != QLatin1String("warning"))
            return;
        TForm1 &form = *h.form;
        // Makes sure the commands below really fall within the start-up. A failure returns only
        // from the lambda, so none of them is then sent.
        QVERIFY(form.startingUp());
        form.Vinora->click(platform::btPlay);
        form.Vinora->click(platform::btNext);
        form.Play1->trigger();
        form.Eject1->trigger();
        form.SpeedButton3->click();
        form.ScrollBar1->scroll(platform::scEndScroll, 20);
        // The handler is called directly. Were it heard, it would begin a second start-up inside
        // the first, and a second warning would show up in the order below.
        form.ResetButtonClick(form.ResetButton);
    };
    h.start();
    QCOMPARE(h.boxes.order, QStringList({QStringLiteral("beep"), QStringLiteral("warning")}));
    verifyNoDiscDisplay(h, QStringLiteral("No CD"));
    // The log holds the one open in both rows, also where it fails; no play, seek or eject follows
    // it.
    QCOMPARE(h.drive->log, std::vector<std::string>{"open"});
    // This counter takes in only opens that succeeded, hence 0 when the drive can't be opened.
    QCOMPARE(h.drive->opens, openFails ? 0 : 1);
}

VINORA_FORM_TEST_MAIN(FormStartupTest)
#include "tst_form_startup.moc"
