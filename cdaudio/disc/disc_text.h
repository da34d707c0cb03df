#pragma once
// Text as discs and sheets carry it, made UTF-8.

#include <string>
#include <string_view>

namespace cdaudio
{

// `bytes` as UTF-8: unchanged when they are valid UTF-8, else read as Latin-1.
std::string textAsUtf8(std::string_view bytes);

} // namespace cdaudio
