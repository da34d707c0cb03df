// The poll: each tick brings the track line, length, time, slider and pressed button up to
// date, notices the end of the disc and a changed or missing disc.

#include "form_harness.h"

#include "player/player_state.h"
#include "support/paint_count.h"

#include <QLabel>
#include <QTest>
#include <QTimer>

using namespace formtest;
using namespace player;
using platform::btPause;
using platform::btStop;

class FormPollTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { removeSettings(); }
    void firstTick();
    void followsPlay();
    void trackBeyondForty();
    void finished_data();
    void finished();
    void discChanged_data();
    void discChanged();
    void trackZeroPressesNoButton();
    void repaintsOnlyWhatChanged();
};

namespace
{
// Lengths 3:05, 1:35, 2:10, 1:01, 4:00.
fakedevice::TrackTable fiveTracks()
{
    return fakedevice::TrackTable::ofSeconds({185, 95, 130, 61, 240});
}

bool down(const TSpeedButton *button)
{
    return button->isChecked();
}
} // namespace

void FormPollTest::firstTick()
{
    FormHarness h;
    h.drive->insert(fiveTracks());
    TForm1 &form = h.start();
    // Whatever button is down, the first tick after a start-up presses the track's own.
    form.SpeedButton3->setChecked(true);
    const auto commands = h.drive->log.size();

    h.tick();
    QCOMPARE(form.Label1->text(), QStringLiteral("Track 1 Stopped"));
    QCOMPARE(form.Lengthlabel->text(), QStringLiteral("3:05"));
    QCOMPARE(form.ScrollBar1->maximum(), 185);
    QCOMPARE(form.Timelabel->text(), QStringLiteral("0:00"));
    QVERIFY(down(form.SpeedButton1));
    QVERIFY(!down(form.SpeedButton3));
    QCOMPARE(LastTrack, 1);
    // A tick only asks; pressing the button does not run its click handler.
    QCOMPARE(h.drive->log.size(), commands);
}

void FormPollTest::followsPlay()
{
    FormHarness h;
    h.drive->insert(fiveTracks());
    TForm1 &form = h.start();
    h.tick();

    h.playTrack(3);
    h.tick();
    QCOMPARE(form.Label1->text(), QStringLiteral("Track 3 Playing"));
    QCOMPARE(PlayStatus, QString(kPlaying));
    QCOMPARE(form.Lengthlabel->text(), QStringLiteral("2:10"));
    QCOMPARE(form.ScrollBar1->maximum(), 130);
    QVERIFY(down(form.SpeedButton3));
    QVERIFY(!down(form.SpeedButton1));

    const auto commands = h.drive->log.size();
    h.drive->advance(std::chrono::seconds(64));
    h.tick();
    QCOMPARE(form.Timelabel->text(), QStringLiteral("1:05"));
    QCOMPARE(form.ScrollBar1->value(), 65);
    QCOMPARE(form.Lengthlabel->text(), QStringLiteral("2:10"));

    // Track 3 (2:10) plays on into track 4: 65.9 s + 66 s + one tick is 2.85 s into it.
    h.drive->advance(std::chrono::seconds(66));
    h.tick();
    QCOMPARE(form.Label1->text(), QStringLiteral("Track 4 Playing"));
    QCOMPARE(form.Lengthlabel->text(), QStringLiteral("1:01"));
    QCOMPARE(form.ScrollBar1->maximum(), 61);
    QCOMPARE(form.Timelabel->text(), QStringLiteral("0:02"));
    QVERIFY(down(form.SpeedButton4));
    QCOMPARE(h.drive->log.size(), commands);
}

void FormPollTest::trackBeyondForty()
{
    FormHarness h;
    h.drive->insert(fakedevice::TrackTable::ofTracks(45, 60));
    TForm1 &form = h.start();
    QCOMPARE(form.Label3->text(), QStringLiteral("5 more tracks.  Use top controls."));
    h.drive->place = h.drive->disc->trackStartSector(43);
    h.drive->playMode = cdaudio::Mode::Playing;

    h.tick();
    QCOMPARE(form.Label1->text(), QStringLiteral("Track 43 Playing"));
    QCOMPARE(form.Lengthlabel->text(), QStringLiteral("1:00"));
    QCOMPARE(LastTrack, 43);
    QVERIFY(down(form.SpeedButton40));
}

void FormPollTest::finished_data()
{
    QTest::addColumn<int>("tracks");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("status");
    QTest::newRow("last track played to its end")
        << 5 << QStringLiteral("play to end") << QString(kFinished);
    QTest::newRow("paused on the last track, reported stopped")
        << 5 << QStringLiteral("pause, device stops") << QString(kPaused);
    QTest::newRow("one-track disc stopped") << 1 << QStringLiteral("stop") << QString(kFinished);
    QTest::newRow("stopped back at track 1 of five")
        << 5 << QStringLiteral("stop") << QString(kStopped);
}

void FormPollTest::finished()
{
    QFETCH(int, tracks);
    QFETCH(QString, how);
    QFETCH(QString, status);
    FormHarness h;
    h.drive->insert(fakedevice::TrackTable::ofTracks(tracks, 100));
    TForm1 &form = h.start();
    h.playTrack(tracks, 10);
    h.tick();
    QCOMPARE(PlayStatus, QString(kPlaying));

    if (how == QLatin1String("play to end")) {
        h.drive->advance(std::chrono::seconds(100));
    } else if (how == QLatin1String("pause, device stops")) {
        form.Vinora->click(btPause);
        h.drive->playMode = cdaudio::Mode::Stopped;
    } else {
        form.Vinora->click(btStop);
    }
    h.tick();
    QCOMPARE(PlayStatus, status);
    // The track line is written before the end is noticed: it shows from the next tick.
    h.tick();
    QVERIFY2(form.Label1->text().endsWith(status), qPrintable(form.Label1->text()));
}

void FormPollTest::discChanged_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("another disc") << QStringLiteral("swap");
    QTest::newRow("tray opened by hand") << QStringLiteral("open tray");
    QTest::newRow("disc taken out") << QStringLiteral("remove");
}

void FormPollTest::discChanged()
{
    QFETCH(QString, change);
    FormHarness h;
    h.drive->insert(fiveTracks());
    TForm1 &form = h.start();
    h.playTrack(2, 5);
    h.tick();

    if (change == QLatin1String("swap"))
        h.drive->insert(fakedevice::TrackTable::ofTracks(9, 200));
    else if (change == QLatin1String("open tray"))
        h.drive->eject();
    else
        h.drive->disc.reset();
    h.tick();
    verifyNoDiscDisplay(h, QStringLiteral("No CD"));
    QCOMPARE(DiscTracks, 5);
    Q_UNUSED(form);
}

void FormPollTest::trackZeroPressesNoButton()
{
    FormHarness h;
    h.drive->insert(fiveTracks());
    TForm1 &form = h.start();
    h.playTrack(3);
    h.tick();
    QVERIFY(down(form.SpeedButton3));

    // An ejected disc answers the place with 0: track byte 0.
    h.drive->eject();
    h.tick();
    QCOMPARE(LastTrack, 0);
    QVERIFY(down(form.SpeedButton3));
    QCOMPARE(form.ScrollBar1->maximum(), 0);
}

VINORA_FORM_TEST_MAIN(FormPollTest)

// While a track plays, a tick changes the time label every second and the slider's thumb now
// and then; nothing else on the window is painted again.
void FormPollTest::repaintsOnlyWhatChanged()
{
    FormHarness h;
    h.drive->insert(fiveTracks());
    TForm1 &form = h.start();
    h.playTrack(5); // 4:00: the thumb moves by less than a pixel some seconds
    h.tick();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    testkit::flushPaints();

    testkit::PaintCount still{form.Label1, form.Lengthlabel, form.TotLengthLabel};
    testkit::PaintCount time{form.Timelabel};
    testkit::PaintCount slider{form.ScrollBar1};

    int thumbMoves = 0;
    const auto thumb = [&] {
        return form.ScrollBar1->subControlRect(QStyle::SC_ScrollBarSlider);
    };
    for (int i = 0; i < 10; ++i) {
        const QRect before = thumb();
        h.tick();
        testkit::flushPaints();
        thumbMoves += thumb() != before;
    }
    QCOMPARE(form.Label1->text(), QStringLiteral("Track 5 Playing"));
    QCOMPARE(still.paints, 0);
    QVERIFY(time.paints >= 9); // 9.5 s passed: a new time most ticks
    QVERIFY(thumbMoves < 10);
    QCOMPARE(slider.paints, thumbMoves);
}

#include "tst_form_poll.moc"
