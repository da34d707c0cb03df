// The names helper's confinement, in a child process of the test: no new privileges, and where
// the kernel has Landlock, writes only inside the cache folder and reads only of the system's
// files, not of the user's (the test runs as root, which Landlock binds too). Skipped, with
// the reason, where the kernel has no Landlock.

#include "nameshelper/sandbox.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>

namespace
{

// What the confined child tries, and whether the kernel is to let it.
struct Attempt {
    const char *what;
    // Compared with the character the child reports for this attempt: '1' when the call went
    // through, '0' when it was refused.
    bool allowed;
};

// The mode 0600 matters only when `flags` holds O_CREAT. Such an open leaves an empty file behind,
// which the rename step in the child relies on.
bool openWorks(const std::string &path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// The child's exit code when confine() reports anything but Landlock, so the parent can tell that
// case from a normal 0.
constexpr int kNoLandlock = 77;

TEST(NamesSandbox, WritesOnlyInTheCacheReadsOnlyTheSystem)
{
    testkit::TempFolder folder("vinora-sandbox", "/tmp");
    const std::string cache = (folder / "cache").string();
    const std::string outside = (folder / "elsewhere").string();
    ::mkdir(cache.c_str(), 0700);
    ::mkdir(outside.c_str(), 0700);
    // Both files exist before the fork, so a refused open of "private" can't be down to a missing
    // file, and there is something in the cache to remove. Each temporary stream closes, and so
    // flushes, at the end of its statement.
    std::ofstream(outside + "/private") << "the user's own";
    std::ofstream(cache + "/old.json") << "{}";

    // The order is shared with the child: entry i is judged by character i + 1 of its results,
    // character 0 being the no-new-privileges flag. A new attempt has to go in at the same place
    // in both lists.
    const std::vector<Attempt> attempts = {
        {"write a new file in the cache", true},
        {"rename in the cache", true},
        {"remove in the cache", true},
        {"read in the cache", true},
        {"read /etc/hosts", true},
        {"read a library in /usr", true},
        {"write a new file outside the cache", false},
        {"write into a file outside the cache", false},
        {"make a folder outside the cache", false},
        {"read a file outside the cache", false},
        {"write a new file in /tmp", false},
    };
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // Confinement can't be lifted again, so only the child takes it on and the parent stays free
    // to clean up. The child makes no gtest assertions: it reports through the pipe and leaves
    // with _exit(), which skips the destructor of `folder` and the exit handlers.
    if (child == 0) {
        ::close(pipeFds[0]);
        const bool bound = nameshelper::confine(QString::fromStdString(cache)) ==
                           nameshelper::Confinement::Landlock;
        std::string results;
        results += ::prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) == 1 ? '1' : '0';
        results += openWorks(cache + "/new.json.tmp", O_WRONLY | O_CREAT) ? '1' : '0';
        results += ::rename((cache + "/new.json.tmp").c_str(), (cache + "/new.json").c_str()) == 0
                       ? '1'
                       : '0';
        results += ::unlink((cache + "/old.json").c_str()) == 0 ? '1' : '0';
        results += openWorks(cache + "/new.json", O_RDONLY) ? '1' : '0';
        results += openWorks("/etc/hosts", O_RDONLY) ? '1' : '0';
        // Where libc lies depends on the distribution, so either path will do.
        results += openWorks("/usr/lib/x86_64-linux-gnu/libc.so.6", O_RDONLY) ||
                           openWorks("/usr/lib/libc.so.6", O_RDONLY)
                       ? '1'
                       : '0';
        results += openWorks(outside + "/new", O_WRONLY | O_CREAT) ? '1' : '0';
        results += openWorks(outside + "/private", O_WRONLY) ? '1' : '0';
        results += ::mkdir((outside + "/folder").c_str(), 0700) == 0 ? '1' : '0';
        results += openWorks(outside + "/private", O_RDONLY) ? '1' : '0';
        results += openWorks("/tmp/vinora-sandbox-escape", O_WRONLY | O_CREAT) ? '1' : '0';
        (void)!::write(pipeFds[1], results.data(), results.size());
        ::_exit(bound ? 0 : kNoLandlock);
    }
    ::close(pipeFds[1]);
    char buffer[64] = {};
    // One read is enough: the child sends its 12 characters (1 flag and 11 attempts) in a single
    // write, far below the size a pipe keeps whole. With the parent's write end closed, a child
    // that dies early gives 0 bytes here instead of a wait without end.
    const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ::unlink("/tmp/vinora-sandbox-escape");
    ASSERT_EQ(got, static_cast<ssize_t>(attempts.size() + 1));
    EXPECT_EQ(buffer[0], '1') << "no new privileges";
    // The flag is checked before this skip, so no new privileges is required even on a kernel
    // without Landlock.
    if (WEXITSTATUS(status) == kNoLandlock) {
        std::printf("the kernel has no Landlock: the helper runs with no new privileges alone\n");
        GTEST_SKIP() << "the kernel has no Landlock (landlock_create_ruleset failed)";
    }
    for (std::size_t i = 0; i < attempts.size(); ++i)
        EXPECT_EQ(buffer[i + 1] == '1', attempts[i].allowed) << attempts[i].what;
}

} // namespace
