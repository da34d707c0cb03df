// The soak, sped up: a 74-minute disc played from its start to its end through the window, the
// real CD audio device and a capture card whose clock the test moves a poll interval at a time,
// with a tick after each. Every frame of the disc must reach the card, in order, once.

#include "support/frame_check.h"
#include "support/wait.h"

#include "cdaudio/cd_audio_device.h"
#include "player/form_harness.h"
#include "player/player_rules.h"
#include "support/capture_output.h"
#include "support/fake_disc.h"

#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <chrono>

using namespace std::chrono_literals;

class SoakCaptureTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void wholeDiscToItsEnd();
};

namespace
{

constexpr std::uint32_t kLatencyFrames = 4096;
constexpr std::int64_t kTickFrames = cdaudio::kSampleRate * player::kPollInterval.count() / 1000;

} // namespace

void SoakCaptureTest::wholeDiscToItsEnd()
{
    const cdaudio::Toc toc = testkit::soakToc(74);
    const int tracks = static_cast<int>(toc.tracks.size());
    const std::int64_t discFrames = std::int64_t{toc.leadout} * cdaudio::kSampleFramesPerSector;
    const auto drive = fakedisc::Drive::create(toc, false);
    const auto card = cdaudio::CaptureCard::create({kLatencyFrames, 0});
    testkit::FrameRun heard(toc);
    card->setSink([&heard](std::span<const std::int16_t> samples) { heard.feed(samples); });

    formtest::FormHarness h;
    player::TForm1 &form = h.start([drive, card] {
        // The worker tops the read-ahead up when it looks at the drive: on a clock sped up
        // some hundred times, it must look as much more often.
        cdaudio::PlaybackEngine::Options options;
        options.monitorInterval = 2ms;
        return std::make_unique<cdaudio::CdAudioDevice>(drive->opener(), card->factory(), options);
    });
    QCOMPARE(form.TotLengthLabel->text(),
             QStringLiteral("%1 Tracks, Total Length 74:00").arg(tracks));
    auto *device = dynamic_cast<cdaudio::CdAudioDevice *>(form.Vinora->device());
    QVERIFY(device);

    form.Vinora->click(platform::btPlay);
    const QString finished = QStringLiteral("Track %1 Finished").arg(tracks);
    static const QRegularExpression playing(QStringLiteral("^Track (\\d+) Playing$"));
    int track = 1;
    const std::int64_t ticks = discFrames / kTickFrames + 10;
    for (std::int64_t tick = 0; tick < ticks && form.Label1->text() != finished; ++tick) {
        QVERIFY2(testkit::waitUntil(
                     [&] {
                         const cdaudio::PlaybackStats stats = device->stats();
                         return !card->playing() || stats.endQueued ||
                                stats.bufferedFrames >= kTickFrames + kLatencyFrames;
                     },
                     30s, 50us),
                 "the engine never read ahead what the card was to play");
        card->advance(kTickFrames);
        QVERIFY(form.Timer1->isActive());
        QMetaObject::invokeMethod(form.Timer1, "timeout", Qt::DirectConnection);

        const QString line = form.Label1->text();
        if (line == finished)
            break;
        const auto match = playing.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        const int now = match.captured(1).toInt();
        QVERIFY2(now == track || now == track + 1,
                 qPrintable(QStringLiteral("%1 after track %2").arg(line).arg(track)));
        track = now;
        if (!heard.verdict().empty())
            QFAIL(heard.verdict().c_str());
    }

    QVERIFY2(heard.verdict().empty(), heard.verdict().c_str());
    QVERIFY(heard.complete());
    QCOMPARE(heard.audioFrames(), discFrames);
    QCOMPARE(heard.leadingSilence(), 0);
    QCOMPARE(device->stats().underrunFrames, std::uint64_t{0});
    QCOMPARE(device->stats().badSectors, std::uint64_t{0});
    QCOMPARE(form.Label1->text(), finished);
    QCOMPARE(form.Timelabel->text(), form.Lengthlabel->text());
    QVERIFY2(h.boxes.order.isEmpty(), qPrintable(h.boxes.errors.join(QLatin1Char(' '))));
}

VINORA_FORM_TEST_MAIN(SoakCaptureTest)
#include "tst_soak_capture.moc"
