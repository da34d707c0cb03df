// The program as a process looking a disc's names up through its helper, against the stand-in
// web service, on a private session bus and PulseAudio server: the player's own maps never
// show a network or TLS library (before, during and after the lookup; the helper's do), the
// names and the cover reach MPRIS as they did, the helper found beside the program is gone
// once done; a helper killed mid-lookup costs the player nothing but one line, and a player
// that quits mid-lookup leaves no helper behind.

#include "program_session.h"

#include "support/child_process.h"
#include "support/files.h"
#include "support/process_view.h"
#include "support/pulse_server.h"
#include "support/release_fixtures.h"
#include "support/scoped_env.h"
#include "support/session_bus.h"
#include "support/temp_folder.h"
#include "support/wait.h"
#include "support/web_stand_in.h"
#include "tools/disc_image_writer.h"

#include "cdaudio/disc/disc.h"
#include "discnames/disc_id.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

namespace
{

using namespace std::chrono_literals;
using testkit::outputOf;

const std::string program = VINORA_PROGRAM;

std::string playerctl(const std::vector<std::string> &words)
{
    std::vector<std::string> argv{"playerctl", "-p", "vinora"};
    argv.insert(argv.end(), words.begin(), words.end());
    std::string out = outputOf(argv);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

std::string joined(const std::vector<std::string> &files)
{
    std::string all;
    for (const auto &file : files)
        all += file + ' ';
    return all;
}

enum class Midway { Nothing, HelperKilled, PlayerQuits };

struct NamesRow {
    const char *name;
    Midway midway;
};

class ProgramNames : public testing::TestWithParam<NamesRow>
{
};

TEST_P(ProgramNames, ThePlayerCarriesNoNetwork)
{
    const NamesRow &row = GetParam();
    VINORA_NEED_DESKTOP_TOOLS();
    programtest::DesktopSession session("vinora-names");
    const testkit::TempFolder &folder = session.folder;
    // The helper as the program finds it, beside itself, not the one the tests name.
    const testkit::ScopedEnv helper("VINORA_NAMES_HELPER", std::nullopt);
    std::filesystem::create_directories(folder / "disc");
    const auto image = discimage::writeDiscImage(discimage::audioDisc({30 * 75, 20 * 75}), {},
                                                 folder / "disc" / "untitled.cue");
    const auto id = discnames::discIdOf(cdaudio::openDisc(image.sheet.string())->readToc());
    ASSERT_TRUE(id);
    testkit::WebStandIn server;
    const testkit::FixtureRelease release{"11111111-2222-4333-8444-555555555555",
                                          "Looked Up",
                                          "Band",
                                          "Official",
                                          "2001",
                                          {testkit::fixtureMedium({id->id}, "Song", id->sectors)}};
    testkit::serveRelease(server, id->id, release);
    // The answer waits, so that the lookup is seen under way.
    testkit::WebStandIn::Answer slow =
        testkit::WebStandIn::json(testkit::releasesAnswer({release}, id->id));
    slow.delay = 3s;
    server.on(testkit::discIdPath(id->id), slow);
    testkit::writeFile(std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "vinor1qx.INI",
                       "[Device]\nDrive=" + image.sheet.string() + "\n[Lookup]\nServer=" +
                           server.root() + "\nCoverArt=" + server.root() + "\n");
    const testkit::ScopedEnv cache("XDG_CACHE_HOME", (folder / "cache").string());
    testkit::ChildProcess vinora({program}, -1, (folder / "vinora.log").string());
    const auto log = [&] {
        return testkit::readFile(folder / "vinora.log");
    };

    ASSERT_TRUE(testkit::waitUntil([] { return !playerctl({"status"}).empty(); }, 30s)) << log();
    EXPECT_EQ(joined(testkit::networkLibraries(vinora.pid())), "") << "before the lookup";
    std::vector<pid_t> helpers;
    ASSERT_TRUE(testkit::waitUntil(
        [&] {
            helpers = testkit::childrenNamed(vinora.pid(), "vinora-names");
            return !helpers.empty();
        },
        15s))
        << log();
    ASSERT_EQ(helpers.size(), 1u);
    const pid_t lookup = helpers[0];
    ASSERT_TRUE(testkit::waitUntil([&] { return !server.requests().empty(); }, 15s));
    EXPECT_EQ(joined(testkit::networkLibraries(vinora.pid())), "") << "during the lookup";
    // The check sees them where they are: in the helper.
    EXPECT_NE(joined(testkit::networkLibraries(lookup)).find("libQt6Network"), std::string::npos);

    switch (row.midway) {
    case Midway::Nothing: {
        const std::string cover =
            "file://" + (folder / "cache" / "vinora" / (id->id + ".png")).string();
        EXPECT_TRUE(testkit::waitUntil(
            [&] {
                return playerctl({"metadata", "--format",
                                  "{{ xesam:title }}|{{ xesam:album }}|{{ mpris:artUrl }}"}) ==
                       "Song 1|Looked Up|" + cover;
            },
            20s))
            << playerctl({"metadata"});
        EXPECT_TRUE(testkit::waitUntil([&] { return !testkit::processRuns(lookup); }, 10s));
        break;
    }
    case Midway::HelperKilled:
        ::kill(lookup, SIGKILL);
        EXPECT_TRUE(testkit::waitUntil([&] { return !testkit::processRuns(lookup); }, 5s));
        EXPECT_TRUE(testkit::waitUntil(
            [&] { return log().find("ended by signal 9") != std::string::npos; }, 5s))
            << log();
        EXPECT_EQ(playerctl({"metadata", "xesam:title"}), "Track 1");
        break;
    case Midway::PlayerQuits:
        outputOf({"gdbus", "call", "--session", "-d", "org.mpris.MediaPlayer2.vinora", "-o",
                  "/org/mpris/MediaPlayer2", "-m", "org.mpris.MediaPlayer2.Quit"});
        EXPECT_TRUE(testkit::waitUntil([&] { return vinora.exited(); }, 10s)) << log();
        EXPECT_FALSE(testkit::processRuns(lookup)) << "a helper left behind";
        return;
    }
    // The player plays on, with nothing of the network mapped after the lookup either.
    playerctl({"play"});
    EXPECT_TRUE(testkit::waitUntil([] { return playerctl({"status"}) == "Playing"; }, 10s));
    EXPECT_EQ(joined(testkit::networkLibraries(vinora.pid())), "") << "after the lookup";
    EXPECT_TRUE(testkit::childrenNamed(vinora.pid(), "vinora-names").empty());
}

INSTANTIATE_TEST_SUITE_P(Lookups, ProgramNames,
                         testing::Values(NamesRow{"NamesAndCover", Midway::Nothing},
                                         NamesRow{"HelperKilled", Midway::HelperKilled},
                                         NamesRow{"PlayerQuits", Midway::PlayerQuits}),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
