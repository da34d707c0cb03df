// The window over the real CD audio device: a generated disc image named in the settings file,
// played into a capture output whose clock the test moves.

#include "form_harness.h"
#include "image_audio.h"

#include "control/device_factory.h"
#include "player/player_state.h"
#include "support/capture_output.h"
#include "tools/disc_image_writer.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <thread>

using namespace formtest;
using namespace player;

class FormRealDeviceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void playTrackButton();
    void commandHeardAtOnce_data();
    void commandHeardAtOnce();
    void dataTrackButtonWhilePlaying();
};

namespace
{

enum class Before { Playing, Paused, Stopped };
} // namespace

Q_DECLARE_METATYPE(Before)

void FormRealDeviceTest::commandHeardAtOnce_data()
{
    QTest::addColumn<int>("playing");   // the track played for two seconds first
    QTest::addColumn<Before>("before"); // then left so
    QTest::addColumn<Command>("command");
    QTest::addColumn<int>("track"); // whose start is heard next
    QTest::newRow("control's Next while playing")
        << 1 << Before::Playing << Command::ControlNext << 2;
    QTest::newRow("control's Previous while playing")
        << 2 << Before::Playing << Command::ControlPrevious << 2;
    QTest::newRow("control's Next while paused")
        << 1 << Before::Paused << Command::ControlNext << 2;
    QTest::newRow("control's Previous while paused")
        << 2 << Before::Paused << Command::ControlPrevious << 2;
    QTest::newRow("control's Next while stopped")
        << 1 << Before::Stopped << Command::ControlNext << 2;
    QTest::newRow("menu's Next while playing") << 1 << Before::Playing << Command::MenuNext << 2;
    QTest::newRow("menu's Previous while playing")
        << 3 << Before::Playing << Command::MenuPrevious << 2;
    QTest::newRow("track button while playing")
        << 1 << Before::Playing << Command::TrackButton << 4;
    QTest::newRow("slider to 0:00 while playing")
        << 3 << Before::Playing << Command::SliderEnd << 3;
}

// A long output queue holds what would follow the place heard; a command that moves the place
// drops it: the next frame heard is the new place's first.
void FormRealDeviceTest::commandHeardAtOnce()
{
    QFETCH(int, playing);
    QFETCH(Before, before);
    QFETCH(Command, command);
    QFETCH(int, track);
    QTemporaryDir images;
    QVERIFY(images.isValid());
    const auto image = writeFourTracks(images);
    writeSettings("[Device]\nDrive=" + QByteArray::fromStdString(image.sheet.string()) + '\n');

    const auto card = cdaudio::CaptureCard::create({cdaudio::kSampleRate / 2, 10 * 60 * 44100});
    FormHarness h;
    TForm1 &form = h.start(control::makeDeviceFactory(card->factory()));
    QVERIFY(h.boxes.order.isEmpty());
    form.Timer1Timer(form.Timer1);

    form.trackButton(playing)->click();
    QVERIFY(hearFrom(*card, 0, 2 * cdaudio::kSampleRate).inOrder);
    form.Timer1Timer(form.Timer1);
    QCOMPARE(form.Label1->text(), QStringLiteral("Track %1 Playing").arg(playing));
    if (before == Before::Paused)
        form.Vinora->click(platform::btPause);
    else if (before == Before::Stopped)
        form.Vinora->click(platform::btStop);
    QVERIFY(card->queuedFrames() > 0 || before == Before::Stopped);
    const std::size_t heardBefore = card->heard().size() / 2;

    give(form, command, track);
    const Heard after = hearFrom(*card, heardBefore, cdaudio::kSampleRate);
    QVERIFY2(h.boxes.order.isEmpty(), qPrintable(h.boxes.order.join(QLatin1Char(' '))));
    QVERIFY(after.first);
    QCOMPARE(after.first->lba, image.layout.tracks[static_cast<std::size_t>(track - 1)].start);
    QCOMPARE(after.first->frame, 0);
    QVERIFY(after.inOrder);
    form.Timer1Timer(form.Timer1);
    QCOMPARE(form.Label1->text(), QStringLiteral("Track %1 Playing").arg(track));
}

// A mixed-mode disc, its data track first: that track's button stops the play, and the play
// it then asks for is refused, so the device and the window stand stopped.
void FormRealDeviceTest::dataTrackButtonWhilePlaying()
{
    QTemporaryDir images;
    QVERIFY(images.isValid());
    discimage::DiscSpec spec = discimage::audioDisc({20 * 75, 15 * 75, 30 * 75});
    spec.tracks[0].audio = false;
    const auto image = discimage::writeDiscImage(
        spec, {}, std::filesystem::path(images.path().toStdString()) / "disc.cue");
    writeSettings("[Device]\nDrive=" + QByteArray::fromStdString(image.sheet.string()) + '\n');

    const auto card = cdaudio::CaptureCard::create({cdaudio::kSampleRate / 2, 10 * 60 * 44100});
    FormHarness h;
    TForm1 &form = h.start(control::makeDeviceFactory(card->factory()));
    QVERIFY(h.boxes.order.isEmpty());
    form.SpeedButton2->click();
    QVERIFY(hearFrom(*card, 0, 2 * cdaudio::kSampleRate).inOrder);
    form.Timer1Timer(form.Timer1);
    QCOMPARE(form.Label1->text(), QStringLiteral("Track 2 Playing"));
    const std::size_t heardBefore = card->heard().size() / 2;

    form.SpeedButton1->click();
    QCOMPARE(form.Vinora->mode(), control::mpStopped);
    // Nothing more is heard, however long the card runs.
    for (int i = 0; i < 2 * 75; ++i)
        card->advance(cdaudio::kSampleFramesPerSector);
    QCOMPARE(heard(card->heard(), heardBefore).frames, 0);
    QCOMPARE(form.Vinora->mode(), control::mpStopped);
    // The window shows the device as it stands: stopped on track 2, Play offered.
    QCOMPARE(form.Vinora->EnabledButtons(), StoppedButtons);
    form.Timer1Timer(form.Timer1);
    QCOMPARE(form.Label1->text(), QStringLiteral("Track 2 Stopped"));
    QVERIFY(form.SpeedButton2->isChecked());
    QVERIFY(h.boxes.order.isEmpty());
}

void FormRealDeviceTest::playTrackButton()
{
    QTemporaryDir images;
    QVERIFY(images.isValid());
    // Four tracks: 0:20, 0:15, 0:30, 0:10.
    const auto image = writeFourTracks(images);
    writeSettings("[Device]\nDrive=" + QByteArray::fromStdString(image.sheet.string()) + '\n');

    const auto card = cdaudio::CaptureCard::create();
    FormHarness h;
    TForm1 &form = h.start(control::makeDeviceFactory(card->factory()));
    const CapturedBoxes &boxes = h.boxes;

    QVERIFY2(boxes.order.isEmpty(), qPrintable(boxes.order.join(QLatin1Char(' '))));
    QCOMPARE(form.TotLengthLabel->text(), QStringLiteral("4 Tracks, Total Length 1:15"));
    form.Timer1Timer(form.Timer1);
    QCOMPARE(form.Label1->text(), QStringLiteral("Track 1 Stopped"));

    form.SpeedButton3->click();
    // The engine reads ahead on its own thread; silence while it catches up moves nothing.
    // 2.5 s of track 3 heard puts the place at 0:02.
    constexpr std::int64_t target = 5 * cdaudio::kSampleRate / 2;
    QDeadlineTimer deadline(std::chrono::seconds(30));
    while (heard(card->captured()).frames < target && !deadline.hasExpired()) {
        card->advance(cdaudio::kSampleFramesPerSector);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const Heard audio = heard(card->captured());
    QVERIFY(audio.frames >= target);
    QVERIFY(audio.first);
    QCOMPARE(audio.first->lba, image.layout.tracks[2].start);
    QCOMPARE(audio.first->frame, 0);
    QVERIFY(audio.inOrder);

    form.Timer1Timer(form.Timer1);
    QVERIFY2(boxes.order.isEmpty(), qPrintable(boxes.errors.join(QLatin1Char(' '))));
    QCOMPARE(form.Label1->text(), QStringLiteral("Track 3 Playing"));
    QCOMPARE(form.Lengthlabel->text(), QStringLiteral("0:30"));
    QCOMPARE(form.Timelabel->text(), QStringLiteral("0:02"));
    QVERIFY(form.SpeedButton3->isChecked());

    form.Stop1->trigger();
    form.Timer1Timer(form.Timer1);
    QCOMPARE(form.Label1->text(), QStringLiteral("Track 1 Stopped"));
    QCOMPARE(form.Vinora->EnabledButtons(), StoppedButtons);
}

VINORA_FORM_TEST_MAIN(FormRealDeviceTest)
#include "tst_form_real_device.moc"
