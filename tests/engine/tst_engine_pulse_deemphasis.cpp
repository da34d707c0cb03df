// At the sink of a real PulseAudio server the test starts on its own (a null sink, a private
// runtime folder): a 10 kHz sine on a track flagged for pre-emphasis arrives 7.6 dB below the
// same sine on the unflagged track before it.

#include "cdaudio/cd_audio_device.h"
#include "cdaudio/cubeb_output.h"
#include "engine/deemphasis_disc.h"
#include "support/pulse_server.h"
#include "support/temp_folder.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace
{

using namespace std::chrono_literals;

TEST(DeemphasisAtTheSink, AFlaggedTenKilohertzToneArrivesSevenPointSixDecibelsDown)
{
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

    const auto image = discimage::writeDiscImage(enginetest::sineDisc(10000, {false, true}), {},
                                                 dir.path() / "disc.cue");
    cdaudio::CdAudioDevice device(
        [sheet = image.sheet.string()] { return cdaudio::openDisc(sheet); },
        cdaudio::makeCubebOutput());
    device.open();
    device.play(cdaudio::packTimeCode(1, 0, 0, 0));
    ASSERT_EQ(device.mode(), cdaudio::Mode::Playing);

    // Both tracks, two seconds each, from the first frame of the sine on.
    constexpr std::size_t kTrack = 2 * cdaudio::kSampleRate;
    std::vector<std::int16_t> heard;
    std::size_t first = 0;
    ASSERT_TRUE(testkit::waitUntil(
        [&] {
            {
                const std::lock_guard lock(mutex);
                heard = recorded;
            }
            first = 0;
            while (2 * first < heard.size() && heard[2 * first] == 0)
                ++first;
            return heard.size() / 2 >= first + 2 * kTrack;
        },
        30s))
        << "the server received no audio";
    device.close();

    const double unflagged = enginetest::levelDb(heard, first + kTrack / 4, first + kTrack * 3 / 4);
    const double flagged =
        enginetest::levelDb(heard, first + kTrack + kTrack / 4, first + kTrack + kTrack * 3 / 4);
    EXPECT_NEAR(flagged - unflagged, -7.60, 0.2);
    RecordProperty("flagged_minus_unflagged_dB", std::to_string(flagged - unflagged));
    EXPECT_NEAR(unflagged, 20 * std::log10(16384.0 / 32768.0 / std::sqrt(2.0)), 0.05)
        << "the unflagged track arrives at its own level";
}

} // namespace
