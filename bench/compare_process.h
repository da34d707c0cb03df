#pragma once
// What the comparison needs of the programs it runs, beyond starting and ending them
// (support/child_process.h does that): their CPU time while they run, their resource use
// once they have ended, and their output read line by line as it comes.

#include "support/child_process.h"

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace compare
{

using testkit::ChildProcess;
using testkit::connectUnixSocket;
using testkit::Pipe;

// A running process's CPU time, all its threads (also those that have ended) together.
struct CpuSample {
    std::int64_t at = 0;    // monotonic nanoseconds
    std::int64_t cpuNs = 0; // user + system, from the process's CPU-time clock (nanoseconds)
    long userTicks = 0;     // /proc/PID/stat, clock ticks: only to split user from system
    long systemTicks = 0;
};

struct CpuSpan {
    double wallSeconds = 0;
    double cpuSeconds = 0; // user + system
    double userSeconds = 0;
    double systemSeconds = 0;
    // CPU seconds per minute of wall time (which is audio time while playing).
    double perMinute() const { return wallSeconds > 0 ? cpuSeconds * 60 / wallSeconds : 0; }
};
// The user and system shares are the ticks' shares of the precise total.
CpuSpan cpuBetween(const CpuSample &from, const CpuSample &to);

class ProcessCpu
{
public:
    // Throws std::runtime_error when the process has no CPU clock (it has ended).
    explicit ProcessCpu(pid_t pid);
    CpuSample sample() const;

private:
    pid_t m_pid;
    int m_clock;
};

// A child's whole-life resource use, as wait4() gives it.
struct ExitUsage {
    double userSeconds = 0;
    double systemSeconds = 0;
    long maxRssKiB = 0;
    int status = 0; // as waitpid() gives it
};
// Waits up to `timeout` for the child to end and reads its usage without reaping it, so that
// its ChildProcess still reaps it. Nothing when it is still running.
std::optional<ExitUsage> waitForExit(pid_t pid, std::chrono::milliseconds timeout);

// Reads text from a file descriptor on a thread of its own and keeps it as lines, each with
// the time it arrived. Owns the descriptor.
class LineReader
{
public:
    struct Line {
        std::int64_t at = 0; // monotonic nanoseconds
        std::string text;
    };
    explicit LineReader(int fd);
    ~LineReader(); // shuts the descriptor down and joins the thread
    LineReader(const LineReader &) = delete;
    LineReader &operator=(const LineReader &) = delete;

    // The first line not yet taken by waitFor() that `matches`, once it has come; lines before
    // it are passed over. Nothing when none came within `timeout` or the writer has gone.
    std::optional<Line> waitFor(const std::function<bool(const std::string &)> &matches,
                                std::chrono::milliseconds timeout);
    std::optional<Line> waitForPrefix(const std::string &prefix, std::chrono::milliseconds timeout);
    std::vector<Line> lines() const;

private:
    void run();

    int m_fd;
    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<Line> m_lines;
    std::size_t m_taken = 0;
    bool m_ended = false;
    std::thread m_thread; // last: starts once everything above exists
};

// The words of a line, split at spaces.
std::vector<std::string> words(const std::string &line);

} // namespace compare
