#include "support/virtual_display.h"

#include "support/files.h"

#include <poll.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace testkit
{

VirtualDisplay::VirtualDisplay(const std::filesystem::path &logPath)
{
    Pipe pipe;
    // -displayfd: Xvfb picks a free display and writes its number once it accepts clients.
    m_server = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0",
                                 "1024x768x24"},
        pipe.writeEnd, logPath.string());
    pipe.closeWriteEnd();
    std::string number;
    char c = 0;
    pollfd ready{pipe.readEnd, POLLIN, 0};
    while (::poll(&ready, 1, 20'000) == 1 && ::read(pipe.readEnd, &c, 1) == 1 && c != '\n')
        number += c;
    if (number.empty())
        throw std::runtime_error("Xvfb did not start: " + readFile(logPath));
    m_name = ":" + number;
}

} // namespace testkit
