// The soak's check of what was heard, on streams made by hand: it passes the disc in order
// with silence around it, and names every way a stream can lose, repeat or spoil frames.

#include "support/frame_check.h"

#include "cdaudio/disc/disc_units.h"
#include "support/fake_disc.h"

#include <QTest>

#include <vector>

class SoakAudioTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void layout_data();
    void layout();
    void stream_data();
    void stream();
    void splitFrames();
};

namespace
{

// A disc of two sectors (1176 frames).
const cdaudio::Toc kDisc = fakedisc::layout(1, 0, {1, 1});
constexpr std::int64_t kFrames = 2 * cdaudio::kSampleFramesPerSector;

// Interleaved samples: `silenceBefore` frames of silence, the disc's frames listed in
// `places`, then `silenceAfter` frames of silence.
std::vector<std::int16_t> samplesOf(int silenceBefore, const std::vector<std::int64_t> &places,
                                    int silenceAfter)
{
    std::vector<std::int16_t> samples(static_cast<std::size_t>(silenceBefore) * 2, 0);
    for (const std::int64_t place : places) {
        const fakedisc::Frame frame = fakedisc::frameAt(place);
        samples.push_back(frame.left);
        samples.push_back(frame.right);
    }
    samples.resize(samples.size() + static_cast<std::size_t>(silenceAfter) * 2, 0);
    return samples;
}

std::vector<std::int64_t> range(std::int64_t from, std::int64_t to)
{
    std::vector<std::int64_t> places;
    for (std::int64_t p = from; p < to; ++p)
        places.push_back(p);
    return places;
}

std::vector<std::int64_t> join(std::vector<std::int64_t> a, const std::vector<std::int64_t> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

void SoakAudioTest::layout_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("tracks");
    QTest::newRow("74 minutes") << 74 << 20;
    QTest::newRow("2 minutes") << 2 << 3;
    QTest::newRow("80 minutes") << 80 << 21;
}

void SoakAudioTest::layout()
{
    QFETCH(int, minutes);
    QFETCH(int, tracks);
    const cdaudio::Toc toc = testkit::soakToc(minutes);
    QCOMPARE(static_cast<int>(toc.tracks.size()), tracks);
    QCOMPARE(toc.tracks.front().start, 0);
    QCOMPARE(toc.leadout, minutes * 60 * 75);
    for (std::size_t i = 1; i < toc.tracks.size(); ++i)
        QCOMPARE(toc.tracks[i].start, toc.tracks[i - 1].start + toc.tracks[i - 1].sectors);
}

void SoakAudioTest::stream_data()
{
    QTest::addColumn<std::vector<std::int16_t>>("samples");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QString>("fault"); // a part of the verdict; empty: none

    QTest::newRow("whole disc, silence around it")
        << samplesOf(300, range(0, kFrames), 500) << true << QString();
    QTest::newRow("first half so far") << samplesOf(0, range(0, 600), 0) << false << QString();
    QTest::newRow("silence in the middle") << [] {
        auto s = samplesOf(0, range(0, 600), 0);
        const auto rest = samplesOf(7, range(600, kFrames), 0);
        s.insert(s.end(), rest.begin(), rest.end());
        return s;
    }() << true << QStringLiteral("7 frames of silence came before");
    QTest::newRow("frames lost") << samplesOf(0, join(range(0, 100), range(103, kFrames)), 0)
                                 << true << QStringLiteral("3 frames from");
    QTest::newRow("frames repeated") << samplesOf(0, join(range(0, 100), range(90, kFrames)), 0)
                                     << true << QStringLiteral("went back");
    QTest::newRow("began late") << samplesOf(0, range(1, kFrames), 0) << true
                                << QStringLiteral("began at");
    QTest::newRow("audio after the end")
        << samplesOf(0, join(range(0, kFrames), {5}), 0) << true << QStringLiteral("went back");
    QTest::newRow("a spoilt frame") << [] {
        auto s = samplesOf(0, range(0, kFrames), 0);
        s[200] = 5; // left ok, right no longer names a place
        s[201] = 5;
        return s;
    }() << true << QStringLiteral("neither silence nor the disc's");
    QTest::newRow("beyond the disc") << samplesOf(0, join(range(0, 10), {kFrames + 3}), 0) << false
                                     << QStringLiteral("neither silence nor the disc's");
}

void SoakAudioTest::stream()
{
    QFETCH(std::vector<std::int16_t>, samples);
    QFETCH(bool, complete);
    QFETCH(QString, fault);
    testkit::FrameRun run(kDisc);
    run.feed(samples);
    QCOMPARE(run.complete(), complete);
    const QString verdict = QString::fromStdString(run.verdict());
    if (fault.isEmpty())
        QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
    else
        QVERIFY2(verdict.contains(fault), qPrintable(verdict));
}

// Samples come in blocks of any size, also with a frame's two samples in different blocks.
void SoakAudioTest::splitFrames()
{
    const auto samples = samplesOf(3, range(0, kFrames), 3);
    testkit::FrameRun run(kDisc);
    const std::span<const std::int16_t> all(samples);
    for (std::size_t at = 0; at < all.size(); at += 7)
        run.feed(all.subspan(at, std::min<std::size_t>(7, all.size() - at)));
    QVERIFY2(run.verdict().empty(), run.verdict().c_str());
    QVERIFY(run.complete());
    QCOMPARE(run.audioFrames(), kFrames);
    QCOMPARE(run.leadingSilence(), 3);
}

QTEST_APPLESS_MAIN(SoakAudioTest)
#include "tst_soak_audio.moc"
