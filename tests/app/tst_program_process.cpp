// The program as a process: how it ends when the session or the terminal ends it, when there is
// no graphical session to show a window in, and what it says of a settings value it reads
// otherwise than as written.

#include "platform/row_name.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/offline_settings.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "support/wait.h"
#include "support/web_stand_in.h"
#include "tools/disc_image_writer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

namespace
{

using testkit::ChildProcess;
using testkit::ScopedEnv;
using testkit::TempFolder;

const std::string program = VINORA_PROGRAM;

std::optional<int> statusAfterExit(ChildProcess &child)
{
    testkit::waitUntil([&] { return child.exited(); }, std::chrono::seconds(30));
    return child.waitStatus();
}

struct NoSessionRow {
    const char *name;
    std::optional<std::string> platform;
};

class NoGraphicalSession : public testing::TestWithParam<NoSessionRow>
{
};

TEST_P(NoGraphicalSession, OneLineAndStatusOne)
{
    TempFolder folder;
    const ScopedEnv display("DISPLAY", std::nullopt);
    const ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    const ScopedEnv platform("QT_QPA_PLATFORM", GetParam().platform);
    ChildProcess vinora({program}, -1, (folder / "stderr").string());

    const auto status = statusAfterExit(vinora);
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    EXPECT_EQ(testkit::readFile(folder / "stderr"),
              "vinora: Vinora needs a graphical session (neither DISPLAY nor WAYLAND_DISPLAY is "
              "set)\n");
}

INSTANTIATE_TEST_SUITE_P(Platforms, NoGraphicalSession,
                         testing::Values(NoSessionRow{"NoneChosen", std::nullopt},
                                         NoSessionRow{"Xcb", "xcb"},
                                         NoSessionRow{"WaylandThenXcb", "wayland;xcb"}),
                         test_tables::rowName<NoSessionRow>);

struct SignalRow {
    const char *name;
    int number;
};

class SessionSignal : public testing::TestWithParam<SignalRow>
{
};

// What a run of the program here has: the offscreen platform, its settings folder `config`, a
// cache of its own and no sound server (the start-up plays nothing).
struct RunEnvironment {
    RunEnvironment(const TempFolder &folder, const std::filesystem::path &config)
        : platform("QT_QPA_PLATFORM", "offscreen"), settings("XDG_CONFIG_HOME", config.string()),
          cache("XDG_CACHE_HOME", (folder / "cache").string()),
          pulse("PULSE_SERVER", "unix:" + (folder / "no-server").string())
    {
    }
    ScopedEnv platform;
    ScopedEnv settings;
    ScopedEnv cache;
    ScopedEnv pulse;
};

// The lines of `text` that hold `part`.
std::vector<std::string> linesWith(const std::string &text, const std::string &part)
{
    std::istringstream lines(text);
    std::vector<std::string> found;
    for (std::string line; std::getline(lines, line);) {
        if (line.find(part) != std::string::npos)
            found.push_back(line);
    }
    return found;
}

// Waits until the program has its handler for signal `number`: the handlers go in once the
// window exists, and a signal before that would end the program the default way.
testing::AssertionResult catches(ChildProcess &vinora, int number, const std::filesystem::path &log)
{
    const bool answered = testkit::waitUntil(
        [&] { return vinora.exited() || testkit::catchesSignal(vinora.pid(), number); },
        std::chrono::seconds(30));
    if (!answered || vinora.exited())
        return testing::AssertionFailure() << "no handler for the signal\n"
                                           << testkit::readFile(log);
    return testing::AssertionSuccess();
}

TEST_P(SessionSignal, ClosesTheWindowAsExitDoesThenEnds)
{
    const int number = GetParam().number;
    TempFolder folder;
    const auto image = discimage::writeDiscImage(discimage::audioDisc({20 * 75, 15 * 75}), {},
                                                 folder / "disc.cue");
    const std::string before = std::string(testkit::kNoLookup) +
                               "[Device]\nDrive=" + image.sheet.string() +
                               "\n\n; mine\n[Form]\nOntop=0\n";
    testkit::writeFile(folder / "vinor1qx.INI", before);
    const RunEnvironment environment(folder, folder.path());
    ChildProcess vinora({program}, -1, (folder / "stderr").string());
    ASSERT_TRUE(catches(vinora, number, folder / "stderr"));
    vinora.signal(number);

    const auto status = statusAfterExit(vinora);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == number)
        << "status " << *status << "\n"
        << testkit::readFile(folder / "stderr");
    // The place it opened at (no place stored) and the stay-on-top choice, written at close.
    EXPECT_EQ(testkit::readFile(folder / "vinor1qx.INI"), before + "Left=100\nTop=100\n");
}

// A close that a signal asked for waits for nobody. The settings cannot be written (a file
// stands where their folder should be, which stops root too): the failed write is said in one
// line on standard error instead of in a box, and the program ends by the signal at once. The
// five seconds allowed are far more than the close takes, and far less than forever.
TEST_P(SessionSignal, AFailedWriteIsSaidAndWaitsForNobody)
{
    const int number = GetParam().number;
    TempFolder folder;
    // Titles of its own, so the disc is never looked up: no settings file can say Online=0 here.
    discimage::DiscSpec spec = discimage::audioDisc({20 * 75, 15 * 75});
    spec.titles = {"Album", "Band"};
    const auto image = discimage::writeDiscImage(spec, {}, folder / "disc.cue");
    testkit::writeFile(folder / "config", "not a folder\n");
    const RunEnvironment environment(folder, folder / "config");
    ChildProcess vinora({program, image.sheet.string()}, -1, (folder / "stderr").string());
    ASSERT_TRUE(catches(vinora, number, folder / "stderr"));

    vinora.signal(number);
    ASSERT_TRUE(testkit::waitUntil([&] { return vinora.exited(); }, std::chrono::seconds(5)))
        << "still running 5 s after the signal\n"
        << testkit::readFile(folder / "stderr");
    const auto status = vinora.waitStatus();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == number) << "status " << *status;
    EXPECT_EQ(linesWith(testkit::readFile(folder / "stderr"), "Unable to write"),
              std::vector<std::string>{"vinora: Unable to write to " +
                                       (folder / "config/vinor1qx.INI").string() + "."});
}

INSTANTIATE_TEST_SUITE_P(Signals, SessionSignal,
                         testing::Values(SignalRow{"Term", SIGTERM}, SignalRow{"Int", SIGINT},
                                         SignalRow{"Hup", SIGHUP}),
                         test_tables::rowName<SignalRow>);

struct SettingRow {
    const char *name;
    const char *lines; // after [Lookup]'s Server and CoverArt, which name the stand-in
    bool asks;         // the disc is looked up
    const char *said;  // the line on standard error after "vinora: <file>: "; empty for none
};

class MisreadSetting : public testing::TestWithParam<SettingRow>
{
};

// A value the program reads otherwise than as written is said once, in one line naming the key
// and the value, and an Online that is not plainly on keeps the disc's ID off the network.
TEST_P(MisreadSetting, IsSaidInOneLine)
{
    const SettingRow &row = GetParam();
    TempFolder folder;
    const auto image = discimage::writeDiscImage(discimage::audioDisc({20 * 75, 15 * 75}), {},
                                                 folder / "disc.cue");
    testkit::WebStandIn server; // knows no disc
    const std::string settings = (folder / "vinor1qx.INI").string();
    testkit::writeFile(settings, "[Device]\nDrive=" + image.sheet.string() +
                                     "\n[Lookup]\nServer=" + server.root() +
                                     "\nCoverArt=" + server.root() + "\n" + row.lines);
    const RunEnvironment environment(folder, folder.path());
    ChildProcess vinora({program}, -1, (folder / "stderr").string());
    ASSERT_TRUE(catches(vinora, SIGTERM, folder / "stderr"));
    if (row.asks) {
        EXPECT_TRUE(testkit::waitUntil([&] { return !server.requests().empty(); },
                                       std::chrono::seconds(30)));
    } else {
        // Past the first frame, after which a lookup would have begun.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        EXPECT_EQ(server.requests().size(), 0u);
    }
    vinora.signal(SIGTERM);
    ASSERT_TRUE(statusAfterExit(vinora));
    const std::vector<std::string> said =
        linesWith(testkit::readFile(folder / "stderr"), "vinora: " + settings + ": ");
    if (*row.said == '\0')
        EXPECT_EQ(said, std::vector<std::string>{});
    else
        EXPECT_EQ(said, std::vector<std::string>{"vinora: " + settings + ": " + row.said});
}

INSTANTIATE_TEST_SUITE_P(
    Values, MisreadSetting,
    testing::Values(
        SettingRow{"OnlineOn", "Online=on\n", true, ""},
        SettingRow{"OnlineWithAComment",
                   "Online=0   ; no lookups at all (the cache still answers)\n", false,
                   "[Lookup] Online=\"0   ; no lookups at all (the cache still answers)\" is "
                   "not on or off; lookups are off"},
        SettingRow{"OnlineUnknown", "Online=disabled\n", false,
                   "[Lookup] Online=\"disabled\" is not on or off; lookups are off"},
        SettingRow{"DeemphasisUnknown", "[Playback]\nDeemphasis=sometimes\n", true,
                   "[Playback] Deemphasis=\"sometimes\" is not auto, on or off; de-emphasis "
                   "is auto"}),
    test_tables::rowName<SettingRow>);

} // namespace
