#include "support/child_process.h"

#include "support/wait.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char **environ;

namespace testkit
{

std::optional<std::string> findOnPath(const std::string &program)
{
    if (program.find('/') != std::string::npos)
        return ::access(program.c_str(), X_OK) == 0 ? std::optional(program) : std::nullopt;
    const char *path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string dir = rest.substr(0, colon);
        rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

ChildProcess::ChildProcess(const std::vector<std::string> &argv, int stdoutFd,
                           const std::string &logPath)
{
    // Everything the child needs is made before fork(): after it, only async-signal-safe calls.
    const auto program = findOnPath(argv.at(0));
    if (!program)
        throw std::runtime_error("cannot find " + argv[0]);
    std::vector<char *> args;
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    const pid_t parent = ::getpid();

    m_pid = ::fork();
    if (m_pid < 0)
        throw std::runtime_error(std::string("fork failed: ") + std::strerror(errno));
    if (m_pid == 0) {
        // A test that crashes or is killed takes its server with it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = stdoutFd >= 0 ? stdoutFd : ::open("/dev/null", O_WRONLY);
        const int err = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, STDIN_FILENO) < 0 ||
            ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0)
            ::_exit(127);
        ::execve(program->c_str(), args.data(), environ);
        ::_exit(127);
    }
}

ChildProcess::~ChildProcess()
{
    stop();
}

bool ChildProcess::exited()
{
    if (m_reaped)
        return true;
    if (::waitpid(m_pid, &m_status, WNOHANG) == m_pid)
        m_reaped = true;
    return m_reaped;
}

std::optional<int> ChildProcess::waitStatus()
{
    return exited() ? std::optional(m_status) : std::nullopt;
}

void ChildProcess::signal(int number)
{
    if (!m_reaped)
        ::kill(m_pid, number);
}

void ChildProcess::stop()
{
    if (m_pid <= 0 || exited())
        return;
    ::kill(m_pid, SIGTERM);
    ::kill(m_pid, SIGCONT); // a stopped child acts on the SIGTERM only once it runs
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!exited() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!exited()) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &m_status, 0);
        m_reaped = true;
    }
}

Pipe::Pipe()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe2 failed: ") + std::strerror(errno));
    readEnd = fds[0];
    writeEnd = fds[1];
}

Pipe::~Pipe()
{
    closeWriteEnd();
    if (readEnd >= 0)
        ::close(readEnd);
}

void Pipe::closeWriteEnd()
{
    if (writeEnd >= 0)
        ::close(writeEnd);
    writeEnd = -1;
}

bool catchesSignal(pid_t pid, int number)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (number - 1)) & 1;
    }
    return false;
}

int connectUnixSocket(const std::string &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        return fd;
    ::close(fd);
    return -1;
}

std::string outputOf(const std::vector<std::string> &argv)
{
    Pipe pipe;
    ChildProcess child(argv, pipe.writeEnd, "/dev/null");
    pipe.closeWriteEnd();
    std::string out;
    std::array<char, 512> buffer{};
    for (ssize_t n; (n = ::read(pipe.readEnd, buffer.data(), buffer.size())) > 0;)
        out.append(buffer.data(), static_cast<std::size_t>(n));
    waitUntil([&] { return child.exited(); }, std::chrono::seconds(10));
    return out;
}

} // namespace testkit
