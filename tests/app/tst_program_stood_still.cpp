// The program as a process, playing through a private PulseAudio server while it, or the
// server, stands still for a while (SIGSTOP, then SIGCONT): the place it shows (MPRIS Position,
// which is the time the window shows) is the place the sink plays, recorded from its monitor.

#include "program_session.h"

#include "support/child_process.h"
#include "support/files.h"
#include "support/offline_settings.h"
#include "support/pulse_server.h"
#include "support/scoped_env.h"
#include "support/session_bus.h"
#include "support/temp_folder.h"
#include "support/wait.h"
#include "tools/disc_image_writer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string program = VINORA_PROGRAM;

using testkit::outputOf;

// MPRIS Position in seconds, or nothing while the program is not on the bus.
std::optional<double> shownSeconds()
{
    const std::string out =
        outputOf({"gdbus", "call", "--session", "-d", "org.mpris.MediaPlayer2.vinora", "-o",
                  "/org/mpris/MediaPlayer2", "-m", "org.freedesktop.DBus.Properties.Get",
                  "org.mpris.MediaPlayer2.Player", "Position"});
    const auto at = out.find("int64 ");
    if (at == std::string::npos)
        return std::nullopt;
    return std::stod(out.substr(at + 6)) / 1e6;
}

// The disc place (lba * 588 + frame) frame `i` of `samples` came from; nothing for silence.
std::optional<std::int64_t> placeAt(const std::vector<std::int16_t> &samples, std::size_t i)
{
    const auto l = static_cast<std::uint16_t>(samples[2 * i]);
    const auto r = static_cast<std::uint16_t>(samples[2 * i + 1]);
    const std::array<std::uint8_t, 4> bytes{std::uint8_t(l & 0xFF), std::uint8_t(l >> 8),
                                            std::uint8_t(r & 0xFF), std::uint8_t(r >> 8)};
    const auto place = discimage::decodeFrame(bytes);
    if (!place)
        return std::nullopt;
    return std::int64_t{place->lba} * discimage::kFramesPerSector + place->frame;
}

// The last frame of the disc the sink played, in seconds from sector 0.
std::optional<double> heardSeconds(const std::vector<std::int16_t> &samples)
{
    for (std::size_t i = samples.size() / 2; i-- > 0;) {
        if (const auto place = placeAt(samples, i))
            return static_cast<double>(*place) / 44100.0;
    }
    return std::nullopt;
}

// Empty when every frame of the disc the sink played follows the one before (silence between
// them aside); else where one did not.
std::string firstJump(const std::vector<std::int16_t> &samples)
{
    std::optional<std::int64_t> last;
    for (std::size_t i = 0; i < samples.size() / 2; ++i) {
        const auto place = placeAt(samples, i);
        if (!place)
            continue;
        if (last && *place != *last + 1)
            return "frame " + std::to_string(*place) + " after frame " + std::to_string(*last);
        last = place;
    }
    return {};
}

struct StillRow {
    const char *name;
    bool server; // the sound server stands still, else the program
    std::chrono::milliseconds still;
};

class StoodStill : public testing::TestWithParam<StillRow>
{
};

TEST_P(StoodStill, ThePlaceShownIsThePlaceHeard)
{
    const StillRow &row = GetParam();
    VINORA_NEED_DESKTOP_TOOLS();
    programtest::DesktopSession session("vinora-still");
    const testkit::TempFolder &folder = session.folder;
    // The disc in a folder of its own: the engine watches it, and nothing else changes there.
    std::filesystem::create_directories(folder / "disc");
    const auto image = discimage::writeDiscImage(discimage::audioDisc({40 * 75}), {},
                                                 folder / "disc" / "disc.cue");
    // Off the network, with a cache of its own: the disc has no titles.
    testkit::writeFile(std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "vinor1qx.INI",
                       std::string(testkit::kNoLookup) + "[Device]\nDrive=" + image.sheet.string() +
                           "\n");
    const testkit::ScopedEnv cache("XDG_CACHE_HOME", (folder / "cache").string());
    testkit::Recording recording;
    testkit::MonitorRecorder recorder(session.sound, recording.sink());
    testkit::ChildProcess vinora({program}, -1, (folder / "vinora.log").string());

    ASSERT_TRUE(testkit::waitUntil([] { return shownSeconds().has_value(); }, 30s))
        << testkit::readFile(folder / "vinora.log");
    outputOf({"playerctl", "-p", "vinora", "play"});
    ASSERT_TRUE(testkit::waitUntil(
        [&] {
            const auto heard = heardSeconds(recording.samples());
            return heard && *heard > 3.0;
        },
        30s, 20ms))
        << "the play never reached the sink";

    testkit::ChildProcess &still = row.server ? session.sound.process() : vinora;
    still.signal(SIGSTOP);
    std::this_thread::sleep_for(row.still);
    still.signal(SIGCONT);

    // For ten seconds after, each place shown against the place the sink plays meanwhile.
    double worst = 0;
    std::string where;
    const auto until = Clock::now() + 10s;
    while (Clock::now() < until) {
        const std::optional<double> before = heardSeconds(recording.samples());
        const std::optional<double> shown = shownSeconds();
        const std::optional<double> after = heardSeconds(recording.samples());
        ASSERT_TRUE(shown) << "the program left the bus";
        ASSERT_TRUE(before && after);
        const double off = *shown < *before  ? *before - *shown
                           : *shown > *after ? *shown - *after
                                             : 0;
        if (off > worst) {
            worst = off;
            where = "shown " + std::to_string(*shown) + " s while the sink played " +
                    std::to_string(*before) + " to " + std::to_string(*after) + " s";
        }
        std::this_thread::sleep_for(200ms);
    }
    std::printf("at most %.3f s off\n", worst);
    EXPECT_EQ(firstJump(recording.samples()), "") << "a frame lost or heard twice";
    EXPECT_LT(worst, 0.25) << where;
}

INSTANTIATE_TEST_SUITE_P(Stills, StoodStill,
                         testing::Values(StillRow{"ProgramTenSeconds", false, 10s},
                                         StillRow{"ServerOneAndAHalfSeconds", true, 1500ms}),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
