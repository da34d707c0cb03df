/*
 * Answers questions about a process by parsing the text files Linux keeps under /proc.
 * childrenNamed() and processRuns() share statOf(), which reads one stat line, while
 * networkLibraries() goes through the memory map. Nothing is cached between calls, and a process
 * that has gone gives a false or empty result.
 */
#include "support/process_view.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testkit
{

namespace
{

struct Stat {
    std::string comm;
    char state = '?';
    pid_t parent = 0;
};

// /proc/<pid>/stat: "pid (comm) state ppid ..."; comm may hold spaces and parentheses.
bool statOf(pid_t pid, Stat &stat)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return false;
    const auto open = line.find('(');
    // The last ')' ends the name, as the name may hold one itself: "12 (a) b) S 1" gives comm "a)
    // b", state S and parent 1.
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return false;
    stat.comm = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 1));
    rest >> stat.state >> stat.parent;
    return static_cast<bool>(rest);
}

} // namespace

std::vector<std::string> networkLibraries(pid_t pid)
{
    static const std::array<const char *, 7> kinds = {"libssl",
                                                      "libcrypto",
                                                      "libQt6Network",
                                                      "libgnutls",
                                                      "libqopensslbackend",
                                                      "libqgnutlsbackend",
                                                      "libqcertonlybackend"};
    std::vector<std::string> found;
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(in, line);) {
        const auto slash = line.find('/');
        if (slash == std::string::npos)
            continue;
        const std::string file = line.substr(slash);
        const std::string name = std::filesystem::path(file).filename().string();
        // A prefix test, so that versioned names such as libssl.so.3 match.
        const bool network = std::any_of(
            kinds.begin(), kinds.end(), [&](const char *kind) { return name.rfind(kind, 0) == 0; });
        // One library is usually mapped in several pieces with a line for each, hence the search
        // for its path.
        if (network && std::find(found.begin(), found.end(), file) == found.end())
            found.push_back(file);
    }
    return found;
}

std::vector<pid_t> childrenNamed(pid_t parent, const std::string &name)
{
    std::vector<pid_t> children;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string digits = entry.path().filename().string();
        // Skips entries such as /proc/self, on which std::stol would throw.
        if (digits.empty() || !std::all_of(digits.begin(), digits.end(), ::isdigit))
            continue;
        const auto pid = static_cast<pid_t>(std::stol(digits));
        Stat stat;
        // A process may end between the listing and this read; statOf() then fails and it is left
        // out. Linux cuts comm to 15 bytes, so a longer `name` finds nothing.
        if (statOf(pid, stat) && stat.parent == parent && stat.comm == name)
            children.push_back(pid);
    }
    return children;
}

bool processRuns(pid_t pid)
{
    Stat stat;
    // An exited process keeps its stat file until it is reaped, so a readable file alone does not
    // prove it runs.
    return statOf(pid, stat) && stat.state != 'Z';
}

} // namespace testkit
