#include "support/session_bus.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace testkit
{

SessionBus::SessionBus(const std::filesystem::path &folder)
{
    if (!findOnPath("dbus-daemon"))
        throw std::runtime_error("dbus-daemon is not installed");
    Pipe out;
    // --print-address names the socket it listens on once it does.
    m_daemon = std::make_unique<ChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=1"},
        out.writeEnd, (folder / "dbus-daemon.log").string());
    out.closeWriteEnd();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string line;
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        pollfd ready{out.readEnd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            throw std::runtime_error("dbus-daemon gave no address");
        char buffer[256];
        const ssize_t got = ::read(out.readEnd, buffer, sizeof buffer);
        if (got <= 0)
            throw std::runtime_error("dbus-daemon ended before it gave an address");
        line.append(buffer, static_cast<std::size_t>(got));
    }
    m_address = line.substr(0, line.find('\n'));
}

SessionBus::~SessionBus() = default;

} // namespace testkit
