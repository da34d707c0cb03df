#pragma once
// A child process the test starts and ends itself, by its pid (fork and exec, no shell). It
// is killed when the test process ends, however that happens. With the pipe its output goes
// into and the socket a child listens on.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace testkit
{

// The full path of `program` on PATH (a name with a '/' is taken as it is), or nothing.
std::optional<std::string> findOnPath(const std::string &program);

class ChildProcess
{
public:
    // Starts `argv` (argv[0] looked up on PATH) in this process's environment, its standard
    // output going to `stdoutFd` (-1: /dev/null) and its standard error to the file `logPath`.
    // Throws std::runtime_error when it cannot start.
    ChildProcess(const std::vector<std::string> &argv, int stdoutFd, const std::string &logPath);
    // Ends the child as stop() does.
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    pid_t pid() const { return m_pid; }
    // True once the child has ended (it is reaped then).
    bool exited();
    // How it ended, as waitpid(2) reports it (WIFEXITED, WTERMSIG, ...); nothing while it runs.
    std::optional<int> waitStatus();
    void signal(int number);
    // SIGTERM, then SIGKILL if it has not ended within five seconds; reaps it.
    void stop();

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
    int m_status = 0;
};

// A pipe whose write end goes to a child (ChildProcess's stdoutFd); both ends close on exec.
// Throws std::runtime_error when the system has no pipe to give.
struct Pipe {
    Pipe();
    ~Pipe();
    Pipe(const Pipe &) = delete;
    Pipe &operator=(const Pipe &) = delete;
    // Once the child has its copy: the child's end is then the only writer.
    void closeWriteEnd();
    int readEnd = -1;
    int writeEnd = -1;
};

// What `argv` writes to its standard output, once it has ended (given ten seconds).
std::string outputOf(const std::vector<std::string> &argv);

// True when process `pid` has a handler of its own for signal `number` (the caught mask of
// /proc/<pid>/status): a program that installs them can then be signalled.
bool catchesSignal(pid_t pid, int number);

// A connected stream socket to the Unix socket at `path`, closed on exec; -1 when nothing
// listens there.
int connectUnixSocket(const std::string &path);

} // namespace testkit
