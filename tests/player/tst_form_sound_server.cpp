// The window over the real device and a real PulseAudio server of the test's own that gets into
// trouble under a play: it stops answering for a while, or is killed and started again, or is
// killed for good. What the server plays is recorded from its sink's monitor.

#include "form_harness.h"
#include "image_audio.h"

#include "cdaudio/cubeb_output.h"
#include "control/device_factory.h"
#include "player/player_rules.h"
#include "player/player_state.h"
#include "support/pulse_server.h"
#include "support/temp_folder.h"
#include "support/wait.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace formtest;
using namespace player;
using namespace std::chrono_literals;

class FormSoundServerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void serverInTrouble_data();
    void serverInTrouble();
};

namespace
{

// The longest stretch of the disc heard one frame after another from frame `from` on.
struct Run {
    std::int64_t start = -1; // disc place of its first frame, as lba * 588 + frame
    std::int64_t frames = 0;
};

Run longestRun(const std::vector<std::int16_t> &samples, std::size_t from)
{
    Run best;
    Run current;
    std::int64_t last = -2;
    for (std::size_t i = from; 2 * i + 1 < samples.size(); ++i) {
        const auto at = framePlace(samples[2 * i], samples[2 * i + 1]);
        if (!at)
            continue;
        const std::int64_t place = *at;
        if (place != last + 1)
            current = {place, 0};
        ++current.frames;
        last = place;
        if (current.frames > best.frames)
            best = current;
    }
    return best;
}

// The disc place of the last frame of the disc recorded before frame `before`; -1 for none.
std::int64_t lastPlace(const std::vector<std::int16_t> &samples, std::size_t before)
{
    const std::vector<std::int16_t> head(samples.begin(),
                                         samples.begin() + static_cast<std::ptrdiff_t>(2 * before));
    const Heard h = heard(head);
    return h.last ? std::int64_t{h.last->lba} * discimage::kFramesPerSector + h.last->frame : -1;
}

enum class Trouble { StopsAnsweringForFourSeconds, KilledAndStartedAgain, KilledForGood };

} // namespace

Q_DECLARE_METATYPE(Trouble)

void FormSoundServerTest::initTestCase()
{
    if (const std::string missing = testkit::missingSoundTools(); !missing.empty()) {
        if (std::getenv("CI"))
            QFAIL(qPrintable(QString::fromStdString(missing) +
                             QStringLiteral(" not installed, and CI needs this test to run")));
        QSKIP(qPrintable(QString::fromStdString(missing) + QStringLiteral(" not installed")));
    }
}

void FormSoundServerTest::serverInTrouble_data()
{
    QTest::addColumn<Trouble>("trouble");
    QTest::newRow("stops answering for 4 s") << Trouble::StopsAnsweringForFourSeconds;
    QTest::newRow("killed and started again") << Trouble::KilledAndStartedAgain;
    QTest::newRow("killed for good") << Trouble::KilledForGood;
}

void FormSoundServerTest::serverInTrouble()
{
    QFETCH(Trouble, trouble);
    testkit::TempFolder folder("vinora-pulse", "/tmp");
    auto server = std::make_unique<testkit::PulseServer>(folder.path(), "test");
    testkit::Recording recording;
    auto recorder = std::make_unique<testkit::MonitorRecorder>(*server, recording.sink());

    QTemporaryDir images;
    QVERIFY(images.isValid());
    const auto image = writeFourTracks(images);
    writeSettings("[Device]\nDrive=" + QByteArray::fromStdString(image.sheet.string()) + '\n');
    FormHarness h;
    TForm1 &form = h.start(control::makeDeviceFactory(cdaudio::makeCubebOutput()));
    QVERIFY(h.boxes.order.isEmpty());

    // Two seconds of track 2 reach the sink.
    const std::size_t beforePlay = recording.frames();
    form.SpeedButton2->click();
    QVERIFY2(testkit::waitUntil(
                 [&] {
                     return heard(recording.samples(), beforePlay).frames >=
                            2 * cdaudio::kSampleRate;
                 },
                 30s, 50ms),
             "the play never reached the server");
    form.Timer1Timer(form.Timer1);
    QCOMPARE(form.Label1->text(), QStringLiteral("Track 2 Playing"));

    std::size_t troubleAt = recording.frames();
    const std::int64_t lastBefore = lastPlace(recording.samples(), troubleAt);
    QVERIFY(lastBefore >= 0);
    const cdaudio::Tmsf heardAt = cdaudio::unpackTimeCode(form.Vinora->position());
    switch (trouble) {
    case Trouble::StopsAnsweringForFourSeconds:
        server->process().signal(SIGSTOP);
        std::this_thread::sleep_for(4s);
        server->process().signal(SIGCONT);
        break;
    case Trouble::KilledAndStartedAgain:
    case Trouble::KilledForGood:
        server->process().signal(SIGKILL);
        QVERIFY(testkit::waitUntil([&] { return server->process().exited(); }));
        recorder.reset();
        server.reset();
        if (trouble == Trouble::KilledForGood)
            break;
        // A desktop's sound server comes back on its own after an update.
        server = std::make_unique<testkit::PulseServer>(folder.path(), "test");
        troubleAt = recording.frames();
        recorder = std::make_unique<testkit::MonitorRecorder>(*server, recording.sink());
        break;
    }

    if (trouble == Trouble::KilledForGood) {
        // Within a few seconds the device gives up, where it was last heard, and says so.
        QVERIFY2(testkit::waitUntil(
                     [&] { return form.Vinora->device()->mode() != cdaudio::Mode::Playing; }, 30s),
                 "the device still claims to play");
        form.Timer1Timer(form.Timer1);
        form.Timer1Timer(form.Timer1);
        QCOMPARE(form.Label1->text(), QStringLiteral("Track 2 Stopped"));
        QCOMPARE(form.Vinora->EnabledButtons(), StoppedButtons);
        // Where it was heard as the server died, or a moment later.
        const QStringList places{ClockText(heardAt.minutes, heardAt.seconds),
                                 ClockText(heardAt.minutes, heardAt.seconds + 1)};
        QVERIFY2(places.contains(form.Timelabel->text()), qPrintable(form.Timelabel->text()));
        QVERIFY(h.boxes.order.isEmpty());
        return;
    }

    // The play comes back by itself from about where it was last heard: no second of the track
    // played again from its start, nor skipped.
    Run run;
    QVERIFY2(testkit::waitUntil(
                 [&] {
                     run = longestRun(recording.samples(), troubleAt);
                     return run.frames >= 2 * cdaudio::kSampleRate;
                 },
                 30s, 50ms),
             "the play never came back");
    const std::int64_t lead = run.start - lastBefore;
    qInfo("came back %lld frames after the last frame the sink played before",
          static_cast<long long>(lead));
    QVERIFY2(
        lead > -cdaudio::kSampleRate / 2 && lead < cdaudio::kSampleRate,
        qPrintable(
            QStringLiteral("the play came back %1 frames after where it was heard").arg(lead)));
    form.Timer1Timer(form.Timer1);
    QCOMPARE(form.Label1->text(), QStringLiteral("Track 2 Playing"));
    QCOMPARE(form.Vinora->EnabledButtons(), PlayingButtons);
    QVERIFY(form.Timelabel->text() >= QStringLiteral("0:03"));
    QVERIFY2(h.boxes.order.isEmpty(), qPrintable(h.boxes.order.join(QLatin1Char(' '))));
}

VINORA_FORM_TEST_MAIN(FormSoundServerTest)
#include "tst_form_sound_server.moc"
