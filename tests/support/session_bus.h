#pragma once
// A private D-Bus session bus: dbus-daemon started and ended by the test itself, by its pid, on
// a socket of its own, so that clients and programs the test starts meet there and nowhere else.

#include "support/child_process.h"

#include <filesystem>
#include <memory>
#include <string>

namespace testkit
{

class SessionBus
{
public:
    // Starts the daemon (its log in `folder`) and returns once it takes clients. Throws
    // std::runtime_error when dbus-daemon is missing or does not come up.
    explicit SessionBus(const std::filesystem::path &folder);
    ~SessionBus();
    SessionBus(const SessionBus &) = delete;
    SessionBus &operator=(const SessionBus &) = delete;

    // For DBUS_SESSION_BUS_ADDRESS.
    const std::string &address() const { return m_address; }

private:
    std::unique_ptr<ChildProcess> m_daemon;
    std::string m_address;
};

} // namespace testkit
