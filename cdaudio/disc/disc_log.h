#pragma once
// libcdio's messages, kept away from the terminal and from exit().
//
// libcdio 2.1's own log handler prints every warning and calls exit(1) on an error message
// (abort() on an assertion). installCdioLogHandler() replaces it, process-wide, with one that
// only remembers the last warning or error of the calling thread, so that a failed open can
// say why. Call it before any other libcdio function; openDisc() does.

#include <string>

namespace cdaudio
{

void installCdioLogHandler();

// The last warning or error libcdio reported on this thread since the last call (then
// forgotten), or an empty text.
std::string takeCdioMessage();

// `what`, followed by libcdio's last message when it had one: "what (message)".
std::string withCdioMessage(const std::string &what);

} // namespace cdaudio
