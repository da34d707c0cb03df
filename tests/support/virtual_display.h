#pragma once
// An X server of the test's own (Xvfb), for a real window on the xcb platform: started and
// ended by the test, killed with it when the test crashes.

#include "support/child_process.h"

#include <filesystem>
#include <memory>
#include <string>

namespace testkit
{

class VirtualDisplay
{
public:
    // Starts Xvfb with one 1024x768 screen, logging to `logPath`, and returns once it takes
    // clients. Throws std::runtime_error, with the log, when it does not come up.
    explicit VirtualDisplay(const std::filesystem::path &logPath);

    // What DISPLAY names it by: ":N".
    const std::string &name() const { return m_name; }

private:
    std::unique_ptr<ChildProcess> m_server;
    std::string m_name;
};

} // namespace testkit
