// The program as a process: how it ends when the session or the terminal ends it, and when
// there is no graphical session to show a window in.

#include "platform/row_name.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/offline_settings.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "support/wait.h"
#include "tools/disc_image_writer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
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
    std::istringstream said(testkit::readFile(folder / "stderr"));
    std::vector<std::string> writes;
    for (std::string line; std::getline(said, line);) {
        if (line.find("Unable to write") != std::string::npos)
            writes.push_back(line);
    }
    EXPECT_EQ(writes, std::vector<std::string>{"vinora: Unable to write to " +
                                               (folder / "config/vinor1qx.INI").string() + "."});
}

INSTANTIATE_TEST_SUITE_P(Signals, SessionSignal,
                         testing::Values(SignalRow{"Term", SIGTERM}, SignalRow{"Int", SIGINT},
                                         SignalRow{"Hup", SIGHUP}),
                         test_tables::rowName<SignalRow>);

} // namespace
