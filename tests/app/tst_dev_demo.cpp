// `./dev.sh demo` ended by a signal (a closed terminal, timeout): Vinora ends first, closing as
// File > Exit does, so that its place still lands in the demo's settings; only then does the
// demo's folder go. The real script on a virtual display, running the binaries already built
// (VINORA_DEMO_BUILD) instead of building.

#include "platform/row_name.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/process_view.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "support/virtual_display.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;
using testkit::ChildProcess;
using testkit::ScopedEnv;
using testkit::TempFolder;

// The child of `parent` that runs `program`, if there is one. A process that ends while /proc
// is read is no child.
std::optional<pid_t> childRunning(pid_t parent, const fs::path &program)
{
    for (const pid_t child : testkit::childrenNamed(parent, program.filename().string())) {
        std::error_code error;
        const fs::path exe = "/proc/" + std::to_string(child) + "/exe";
        if (fs::equivalent(fs::read_symlink(exe, error), program, error))
            return child;
    }
    return std::nullopt;
}

// The demo's folders in `temporary`.
std::vector<fs::path> demoFolders(const fs::path &temporary)
{
    std::vector<fs::path> found;
    for (const fs::directory_entry &entry : fs::directory_iterator(temporary)) {
        if (entry.path().filename().string().rfind("vinora-demo.", 0) == 0)
            found.push_back(entry.path());
    }
    return found;
}

bool alive(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

// What happened in a folder, in order: "<name" a file renamed away (the temporary of one of
// the settings file's atomic writes), "+name" one renamed to `name`, "-name" a file removed,
// "gone" the folder itself removed. (Like events in a row are told once.)
class FolderEvents
{
public:
    explicit FolderEvents(const fs::path &folder) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            ::inotify_add_watch(m_fd, folder.c_str(),
                                IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE | IN_DELETE_SELF);
    }
    ~FolderEvents()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderEvents(const FolderEvents &) = delete;
    FolderEvents &operator=(const FolderEvents &) = delete;

    bool watching() const { return m_fd >= 0; }

    // The events so far.
    std::vector<std::string> read()
    {
        alignas(inotify_event) char buffer[16 * 1024];
        ssize_t n = 0;
        while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (char *at = buffer; at < buffer + n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(at);
                const std::string name = event->len > 0 ? event->name : "";
                if (event->mask & IN_MOVED_FROM)
                    m_events.push_back("<" + name);
                if (event->mask & IN_MOVED_TO)
                    m_events.push_back("+" + name);
                if (event->mask & IN_DELETE)
                    m_events.push_back("-" + name);
                if (event->mask & IN_DELETE_SELF)
                    m_events.push_back("gone");
                at += sizeof(inotify_event) + event->len;
            }
        }
        return m_events;
    }

private:
    int m_fd = -1;
    std::vector<std::string> m_events;
};

struct KilledAtEnd {
    pid_t pid;
    ~KilledAtEnd()
    {
        if (alive(pid))
            ::kill(pid, SIGKILL);
    }
};

struct SignalRow {
    const char *name;
    int number;
};

class DemoEndedBySignal : public testing::TestWithParam<SignalRow>
{
};

TEST_P(DemoEndedBySignal, VinoraEndsBeforeItsFolderGoes)
{
    const int number = GetParam().number;
    TempFolder folder("vinora-dev-demo");
    const fs::path temporary = folder / "tmp";
    fs::create_directory(temporary);
    const testkit::VirtualDisplay display(folder / "xvfb.log");
    const ScopedEnv displayName("DISPLAY", display.name());
    const ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    const ScopedEnv platform("QT_QPA_PLATFORM", std::nullopt);
    const ScopedEnv demoFolder("TMPDIR", temporary.string());
    const ScopedEnv built("VINORA_DEMO_BUILD", VINORA_BUILD_DIR);
    // Neither the machine's sound server nor its session bus: nothing here plays or listens.
    const ScopedEnv pulse("PULSE_SERVER", "unix:" + (folder / "no-server").string());
    const ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (folder / "no-bus").string());
    // Off the network: the demo's disc has titles of its own, and is never looked up. The cache
    // folder is the test's all the same.
    const ScopedEnv cache("XDG_CACHE_HOME", (folder / "cache").string());
    ChildProcess script({"bash", VINORA_DEV_SH, "demo"}, -1, (folder / "script.log").string());

    std::optional<pid_t> vinora;
    ASSERT_TRUE(testkit::waitUntil(
        [&] {
            vinora = childRunning(script.pid(), VINORA_PROGRAM);
            return script.exited() || (vinora && testkit::catchesSignal(*vinora, number));
        },
        std::chrono::seconds(30)))
        << testkit::readFile(folder / "script.log");
    ASSERT_FALSE(script.exited()) << testkit::readFile(folder / "script.log");
    const KilledAtEnd leftover{*vinora}; // whatever the script does, no Vinora outlives the test
    const std::vector<fs::path> demos = demoFolders(temporary);
    ASSERT_EQ(demos.size(), 1u);
    FolderEvents events(demos.front() / "config");
    ASSERT_TRUE(events.watching());

    script.signal(number);
    ASSERT_TRUE(testkit::waitUntil([&] { return script.exited(); }, std::chrono::seconds(30)));
    EXPECT_FALSE(alive(*vinora)) << "Vinora ran on after the script had ended";
    const std::optional<int> status = script.waitStatus();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 128 + number) << "status " << *status;
    // Vinora's close wrote its three keys, each by a temporary renamed over the file; the
    // folder's removal came after the last of them.
    const std::vector<std::string> seen = events.read();
    std::string order;
    for (const std::string &event : seen)
        order += event + " ";
    const auto firstRemoval = std::find_if(seen.begin(), seen.end(),
                                           [](const std::string &e) { return e.front() == '-'; });
    EXPECT_EQ(
        std::count_if(seen.begin(), firstRemoval,
                      [](const std::string &e) { return e.rfind("<.vinor1qx.INI.", 0) == 0; }),
        3)
        << order;
    EXPECT_NE(std::find(seen.begin(), firstRemoval, "+vinor1qx.INI"), firstRemoval) << order;
    EXPECT_TRUE(!seen.empty() && seen.back() == "gone") << order;
    EXPECT_TRUE(demoFolders(temporary).empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, DemoEndedBySignal,
                         testing::Values(SignalRow{"Term", SIGTERM}, SignalRow{"Hup", SIGHUP},
                                         SignalRow{"Int", SIGINT}),
                         test_tables::rowName<SignalRow>);

} // namespace
