// The position slider: the time label follows the thumb, and the end of a move takes the
// device to the chosen second of the same track, carrying on as it was.

#include "form_harness.h"

#include "player/player_rules.h"
#include "player/player_state.h"

#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QTest>
#include <QTimer>

using namespace formtest;
using namespace player;
using cdaudio::Mode;
using platform::TScrollCode;

// Drives the position slider through scroll codes and real mouse events over a fake drive, and
// checks what reaches the device and what stays on the window. Each case builds its own harness,
// and all but the finished-disc case start from track 3 already playing. Moves alone may touch
// only the label and the bar; the end of the scroll is what seeks. The results are read back from
// the drive's log, place and play mode, and from the label, the buttons and the global PlayStatus.
class FormSliderTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs init() before each test function and each data row, so settings left by one
    // case don't reach the form of the next.
    void init() { removeSettings(); }
    void dragMovesOnlyTheLabel();
    void heldThumbOutlastsATick();
    void steps_data();
    void steps();
    void endOfScroll_data();
    void endOfScroll();
    void endOfScrollWhenFinished();
    void endOfScrollFocusesControl();
};

namespace
{

// Eight tracks of 3:00, the third playing some way past 0:20 (a place with frames), polled.
void playThirdTrack(FormHarness &h)
{
    h.drive->insert(fakedevice::TrackTable::ofTracks(8, 180));
    h.start();
    h.playTrack(3, 20);
    h.tick();
    // steps() compares the frames after a seek with those before it, and at frame 0 a seek that
    // dropped them would pass unnoticed. A failure here returns only from this helper: the calling
    // test is marked failed but runs on.
    QVERIFY(h.place().frames != 0);
}

} // namespace

void FormSliderTest::dragMovesOnlyTheLabel()
{
    FormHarness h;
    playThirdTrack(h);
    TForm1 &form = *h.form;
    // Taken after the set-up, so the commands that started the play don't count against the drag.
    const auto commands = h.drive->log.size();
    const long place = h.drive->place;

    // There is no scEndScroll after these moves, so the drag is still open when the checks below
    // run.
    for (int pos : {25, 61, 95}) {
        form.ScrollBar1->scroll(platform::scTrack, pos);
        QVERIFY(form.Timer1->isActive());
    }
    // The label shows the last position: 95 s is 1 minute and 35 seconds.
    QCOMPARE(form.Timelabel->text(), QStringLiteral("1:35"));
    QCOMPARE(form.ScrollBar1->value(), 95);
    QCOMPARE(h.drive->log.size(), commands);
    QCOMPARE(h.drive->place, place);
}

void FormSliderTest::heldThumbOutlastsATick()
{
    FormHarness h;
    playThirdTrack(h);
    TForm1 &form = *h.form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    platform::TScrollBar &bar = *form.ScrollBar1;
    // The press must land on the thumb itself; beside it, it would hit the trough and page instead
    // of starting a drag.
    const QPoint grab = bar.subControlRect(QStyle::SC_ScrollBarSlider).center();
    const QPoint letGo = grab + QPoint(60, 0);

    QTest::mousePress(&bar, Qt::LeftButton, {}, grab);
    // The event names no changed button but the left one as held, as a move in the middle of a
    // drag does.
    QMouseEvent move(QEvent::MouseMove, letGo, bar.mapToGlobal(letGo), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&bar, &move);
    const int target = bar.value();
    // The target has to be well away from the device's own second, or a thumb that wrongly
    // followed the device would look the same as one that stayed put.
    QVERIFY(target > h.place().minutes * 60 + h.place().seconds + 10);
    const QString targetText = ClockText(std::uint8_t(target / 60), std::uint8_t(target % 60));

    // Held still over the tick: the device plays on, the thumb stays where the user holds it.
    h.tick();
    QCOMPARE(form.Label1->text(), QStringLiteral("Track 3 Playing"));
    QCOMPARE(bar.value(), target);
    QCOMPARE(bar.sliderPosition(), target);
    QCOMPARE(form.Timelabel->text(), targetText);

    // Letting go at the same point ends the scroll, and only now does the drive move to the target
    // second, still in track 3 and still playing.
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, letGo);
    QCOMPARE(int(h.place().track), 3);
    QCOMPARE(h.place().minutes * 60 + h.place().seconds, target);
    QCOMPARE(h.drive->playMode, Mode::Playing);
    // Let go, the slider follows the device again.
    h.tick();
    QCOMPARE(bar.value(), h.place().minutes * 60 + h.place().seconds);
}

// The first three positions are counted from second 21 of the track: 21 + 1 = 22, 21 - 1 = 20 and
// 21 + 10 = 31. The last is a free jump to 150, which is 2:30.
void FormSliderTest::steps_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("pos");
    QTest::newRow("arrow: one second on") << int(platform::scLineDown) << 22;
    QTest::newRow("arrow: one second back") << int(platform::scLineUp) << 20;
    QTest::newRow("trough: ten seconds on") << int(platform::scPageDown) << 31;
    QTest::newRow("thumb released") << int(platform::scPosition) << 150;
}

void FormSliderTest::steps()
{
    QFETCH(int, code);
    QFETCH(int, pos);
    FormHarness h;
    playThirdTrack(h);
    TForm1 &form = *h.form;
    const int frames = h.place().frames;

    // The same order as a user's action: first the step with its own code, then scEndScroll with
    // the same position, which does the seek.
    form.ScrollBar1->scroll(TScrollCode(code), pos);
    form.ScrollBar1->scroll(platform::scEndScroll, pos);
    const cdaudio::Tmsf place = h.place();
    QCOMPARE(int(place.track), 3);
    QCOMPARE(place.minutes * 60 + place.seconds, pos);
    // The seek changes the second but keeps the frames within it.
    QCOMPARE(int(place.frames), frames);
    QCOMPARE(h.drive->playMode, Mode::Playing);
    QCOMPARE(form.Timelabel->text(), ClockText(std::uint8_t(pos / 60), std::uint8_t(pos % 60)));
    QVERIFY(form.Timer1->isActive());
}

// The state column picks the set-up in endOfScroll(); mode and buttons are what must hold after
// the seek.
void FormSliderTest::endOfScroll_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("mode");
    QTest::addColumn<uint>("buttons");
    QTest::newRow("playing plays on")
        << QStringLiteral("playing") << int(Mode::Playing) << PlayingButtons;
    QTest::newRow("paused waits") << QStringLiteral("paused") << int(Mode::Paused) << PausedButtons;
    QTest::newRow("stopped waits")
        << QStringLiteral("stopped") << int(Mode::Stopped) << StoppedButtons;
}

void FormSliderTest::endOfScroll()
{
    QFETCH(QString, state);
    QFETCH(int, mode);
    QFETCH(uint, buttons);
    FormHarness h;
    playThirdTrack(h);
    TForm1 &form = *h.form;
    if (state == QLatin1String("paused"))
        form.Vinora->click(platform::btPause);
    if (state == QLatin1String("stopped")) {
        form.Vinora->click(platform::btStop);
        h.tick();
    }
    // Something else enabled, so the test sees the set restored.
    form.Vinora->setEnabledButtons(NoButtons);
    // Read back from the drive and not taken to be 3, so the check is that the seek stays in
    // whatever track the state left.
    const int track = h.place().track;

    form.ScrollBar1->scroll(platform::scEndScroll, 70);
    QCOMPARE(int(h.drive->playMode), mode);
    QCOMPARE(int(h.place().track), track);
    QCOMPARE(h.place().minutes * 60 + h.place().seconds, 70);
    QCOMPARE(form.Vinora->EnabledButtons(), buttons);
}

void FormSliderTest::endOfScrollWhenFinished()
{
    FormHarness h;
    h.drive->insert(fakedevice::TrackTable::ofTracks(8, 180));
    TForm1 &form = h.start();
    // One second before the end of the last track, so that the two ticks below run the disc out.
    h.playTrack(8, 179);
    h.tick();
    h.tick();
    QCOMPARE(PlayStatus, QString(kFinished));
    // Here the set must stay as it was, where endOfScroll() expects the set belonging to the
    // state.
    const platform::TButtonSet before = form.Vinora->EnabledButtons();

    form.ScrollBar1->scroll(platform::scEndScroll, 70);
    // The seek still moves the place, to 1:10 of track 8, but neither starts a play nor clears the
    // finished status.
    QVERIFY(h.drive->playMode != Mode::Playing);
    QCOMPARE(int(h.place().track), 8);
    QCOMPARE(h.place().minutes * 60 + h.place().seconds, 70);
    QCOMPARE(form.Vinora->EnabledButtons(), before);
    QCOMPARE(PlayStatus, QString(kFinished));
}

void FormSliderTest::endOfScrollFocusesControl()
{
    FormHarness h;
    playThirdTrack(h);
    TForm1 &form = *h.form;
    form.show();
    form.activateWindow();
    // A widget gets the keyboard focus only in an active window, so the focus checks need the
    // activation first.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.ScrollBar1->setFocus();
    QVERIFY(form.ScrollBar1->hasFocus());

    form.ScrollBar1->scroll(platform::scEndScroll, 50);
    QVERIFY(form.Vinora->hasFocus());
}

VINORA_FORM_TEST_MAIN(FormSliderTest)
#include "tst_form_slider.moc"
