// At the sink of a real PulseAudio server the test starts on its own (a null sink, a private
// runtime folder): a sine on a track flagged for pre-emphasis arrives below the same sine on the
// unflagged track before it, 7.6 dB at 10 kHz and 0.37 dB at 1 kHz, from a cue sheet, a .toc
// and the emulated drive.

#include "cdaudio/cd_audio_device.h"
#include "cdaudio/cubeb_output.h"
#include "engine/deemphasis_disc.h"
#include "support/pulse_server.h"
#include "support/temp_folder.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace
{

using namespace std::chrono_literals;
using enginetest::Source;

constexpr std::size_t kPiece = 441; // 10 ms

// The level of every 10 ms piece of `samples` that holds no silence, in order, in dB.
std::vector<double> soundLevels(const std::vector<std::int16_t> &samples)
{
    std::vector<double> out;
    for (std::size_t at = 0; at + kPiece <= samples.size() / 2; at += kPiece) {
        std::size_t zeros = 0;
        for (std::size_t f = at; f < at + kPiece; ++f)
            zeros += samples[2 * f] == 0 && samples[2 * f + 1] == 0 ? 1 : 0;
        if (zeros < 8) // a sine crosses zero exactly a few times in 441 frames at most
            out.push_back(enginetest::levelDb(samples, at, at + kPiece));
    }
    return out;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

class DeemphasisAtTheSink : public testing::TestWithParam<enginetest::LevelRow>
{
};

TEST_P(DeemphasisAtTheSink, AFlaggedToneArrivesAsMuchBelowTheSameToneUnflagged)
{
    const enginetest::LevelRow &row = GetParam();
    if (const std::string missing = testkit::missingSoundTools(); !missing.empty()) {
        if (std::getenv("CI"))
            FAIL() << missing << " not installed, and CI needs this test to run";
        GTEST_SKIP() << missing << " not installed (Debian: pulseaudio, pulseaudio-utils)";
    }
    testkit::TempFolder dir("vinora-pulse", "/tmp");
    const testkit::PulseServer server(dir.path(), "test");
    std::mutex mutex;
    std::vector<std::int16_t> recorded;
    const testkit::MonitorRecorder recorder(server, [&](std::span<const std::int16_t> samples) {
        const std::lock_guard lock(mutex);
        recorded.insert(recorded.end(), samples.begin(), samples.end());
    });

    const enginetest::PlacedDisc placed = enginetest::placeDisc(
        enginetest::sineDisc(row.hertz, {false, true}), row.source, dir.path());
    const std::string source = placed.opened;
    cdaudio::CdAudioDevice device([source] { return cdaudio::openDisc(source); },
                                  cdaudio::makeCubebOutput());
    device.open();
    device.play(cdaudio::packTimeCode(1, 0, 0, 0));
    ASSERT_EQ(device.mode(), cdaudio::Mode::Playing);

    // Both tracks, two seconds each. A drive read that lags behind under load leaves a gap of
    // silence at the sink and moves what follows, so the levels are the medians of the first and
    // the last third of the stretches of sound, whose track is beyond doubt.
    constexpr std::size_t kTracks = 2 * 2 * cdaudio::kSampleRate;
    std::vector<double> levels;
    ASSERT_TRUE(testkit::waitUntil(
        [&] {
            std::vector<std::int16_t> heard;
            {
                const std::lock_guard lock(mutex);
                heard = recorded;
            }
            levels = soundLevels(heard);
            return levels.size() * kPiece >= kTracks - 4 * kPiece;
        },
        30s))
        << "the server received no audio";
    device.close();

    const std::size_t third = levels.size() / 3;
    const double unflagged = median({levels.begin(), levels.begin() + third});
    const double flagged = median({levels.end() - third, levels.end()});
    EXPECT_NEAR(flagged - unflagged, row.expectedDb, row.tolerance);
    RecordProperty("flagged_minus_unflagged_dB", std::to_string(flagged - unflagged));
    EXPECT_NEAR(unflagged, 20 * std::log10(16384.0 / 32768.0 / std::sqrt(2.0)), 0.05)
        << "the unflagged track arrives at its own level";
}

INSTANTIATE_TEST_SUITE_P(Sources, DeemphasisAtTheSink,
                         testing::ValuesIn(enginetest::levelRows({Source::Cue, Source::Toc,
                                                                  Source::Drive})),
                         [](const auto &row) { return row.param.name; });

} // namespace
