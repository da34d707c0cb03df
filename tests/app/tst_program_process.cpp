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
#include <optional>
#include <sstream>
#include <string>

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
    const ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
    const ScopedEnv config("XDG_CONFIG_HOME", folder.path().string());
    const ScopedEnv cache("XDG_CACHE_HOME", (folder / "cache").string());
    // No sound server: the start-up plays nothing.
    const ScopedEnv pulse("PULSE_SERVER", "unix:" + (folder / "no-server").string());
    ChildProcess vinora({program}, -1, (folder / "stderr").string());

    // The handlers go in once the window exists; a signal before that would end the
    // program the default way.
    ASSERT_TRUE(testkit::waitUntil(
        [&] { return vinora.exited() || testkit::catchesSignal(vinora.pid(), number); },
        std::chrono::seconds(30)))
        << testkit::readFile(folder / "stderr");
    ASSERT_FALSE(vinora.exited()) << testkit::readFile(folder / "stderr");
    vinora.signal(number);

    const auto status = statusAfterExit(vinora);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == number)
        << "status " << *status << "\n"
        << testkit::readFile(folder / "stderr");
    // The place it opened at (no place stored) and the stay-on-top choice, written at close.
    EXPECT_EQ(testkit::readFile(folder / "vinor1qx.INI"), before + "Left=100\nTop=100\n");
}

INSTANTIATE_TEST_SUITE_P(Signals, SessionSignal,
                         testing::Values(SignalRow{"Term", SIGTERM}, SignalRow{"Int", SIGINT},
                                         SignalRow{"Hup", SIGHUP}),
                         test_tables::rowName<SignalRow>);

} // namespace
