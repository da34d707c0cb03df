#include "cdaudio/disc/disc_log.h"

#include <cdio/logging.h>

#include <mutex>

namespace cdaudio
{

namespace
{

// libcdio calls its handler on the thread that made the failing call.
thread_local std::string t_lastMessage;

void keepMessage(cdio_log_level_t level, const char message[]) noexcept
{
    if (level < CDIO_LOG_WARN || message == nullptr)
        return;
    // No allocation may escape into C: a failure to copy loses the message, nothing else.
    try {
        t_lastMessage = message;
    } catch (...) {
        t_lastMessage.clear();
    }
}

} // namespace

void installCdioLogHandler()
{
    static std::once_flag once;
    std::call_once(once, [] { cdio_log_set_handler(keepMessage); });
}

std::string takeCdioMessage()
{
    std::string message;
    message.swap(t_lastMessage);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return message;
}

std::string withCdioMessage(const std::string &what)
{
    const std::string message = takeCdioMessage();
    return message.empty() ? what : what + " (" + message + ")";
}

} // namespace cdaudio
