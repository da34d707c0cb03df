#include "bench/compare_process.h"

#include "bench/monotonic_clock.h"
#include "support/files.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace compare
{

CpuSpan cpuBetween(const CpuSample &from, const CpuSample &to)
{
    CpuSpan span;
    span.wallSeconds = double(to.at - from.at) / 1e9;
    span.cpuSeconds = double(to.cpuNs - from.cpuNs) / 1e9;
    const long user = to.userTicks - from.userTicks;
    const long system = to.systemTicks - from.systemTicks;
    const double userShare = user + system > 0 ? double(user) / double(user + system) : 1;
    span.userSeconds = span.cpuSeconds * userShare;
    span.systemSeconds = span.cpuSeconds - span.userSeconds;
    return span;
}

ProcessCpu::ProcessCpu(pid_t pid) : m_pid(pid)
{
    clockid_t clock{};
    if (::clock_getcpuclockid(pid, &clock) != 0)
        throw std::runtime_error("no CPU clock for process " + std::to_string(pid));
    m_clock = static_cast<int>(clock);
}

CpuSample ProcessCpu::sample() const
{
    CpuSample s;
    timespec t{};
    ::clock_gettime(static_cast<clockid_t>(m_clock), &t);
    s.at = bench::monotonicNanoseconds();
    s.cpuNs = std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
    // Fields 14 and 15 (utime, stime) follow the command name, which ends at the last ')'.
    const std::string text = testkit::readFile("/proc/" + std::to_string(m_pid) + "/stat");
    const auto close = text.rfind(')');
    if (close != std::string::npos) {
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        for (int i = 3; i <= 13 && fields >> field; ++i) {
        }
        fields >> s.userTicks >> s.systemTicks;
    }
    return s;
}

std::optional<ExitUsage> waitForExit(pid_t pid, std::chrono::milliseconds timeout)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        siginfo_t info{};
        rusage usage{};
        // The raw waitid() takes a fifth argument, the child's rusage as wait4() fills it;
        // WNOWAIT leaves the child to be reaped by its owner.
        if (::syscall(SYS_waitid, P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT, &usage) == 0 &&
            info.si_pid == pid) {
            ExitUsage u;
            u.userSeconds = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6;
            u.systemSeconds = double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
            u.maxRssKiB = usage.ru_maxrss;
            u.status = info.si_code == CLD_EXITED ? info.si_status << 8 : info.si_status;
            return u;
        }
        if (std::chrono::steady_clock::now() >= until)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

LineReader::LineReader(int fd) : m_fd(fd), m_thread([this] { run(); }) {}

LineReader::~LineReader()
{
    // Wakes a read() in progress on a socket; a pipe's read ends when its writer has gone.
    ::shutdown(m_fd, SHUT_RDWR);
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_fd);
}

void LineReader::run()
{
    std::string pending;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n < 0)
            continue;
        const std::int64_t at = bench::monotonicNanoseconds();
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t newline = 0;
        std::lock_guard lock(m_mutex);
        while ((newline = pending.find('\n')) != std::string::npos) {
            m_lines.push_back({at, pending.substr(0, newline)});
            pending.erase(0, newline + 1);
        }
        m_arrived.notify_all();
    }
    std::lock_guard lock(m_mutex);
    m_ended = true;
    m_arrived.notify_all();
}

std::optional<LineReader::Line>
LineReader::waitFor(const std::function<bool(const std::string &)> &matches,
                    std::chrono::milliseconds timeout)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(m_mutex);
    for (;;) {
        while (m_taken < m_lines.size()) {
            const Line &line = m_lines[m_taken++];
            if (matches(line.text))
                return line;
        }
        if (m_ended)
            return std::nullopt;
        if (m_arrived.wait_until(lock, until) == std::cv_status::timeout &&
            m_taken == m_lines.size())
            return std::nullopt;
    }
}

std::optional<LineReader::Line> LineReader::waitForPrefix(const std::string &prefix,
                                                          std::chrono::milliseconds timeout)
{
    return waitFor([&](const std::string &text) { return text.rfind(prefix, 0) == 0; }, timeout);
}

std::vector<LineReader::Line> LineReader::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

std::vector<std::string> words(const std::string &line)
{
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string word;
    while (in >> word)
        out.push_back(word);
    return out;
}

} // namespace compare
