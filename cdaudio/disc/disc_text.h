#pragma once
// Text as discs and sheets carry it, made UTF-8.

#include <optional>
#include <string>
#include <string_view>

namespace cdaudio
{

// `bytes` as UTF-8: unchanged when they are valid UTF-8, else read as Latin-1.
std::string textAsUtf8(std::string_view bytes);

// A text file's bytes, made UTF-8 when a UTF-16 byte-order mark opens them (FF FE little-endian,
// FE FF big-endian): decoded, the mark dropped, a surrogate without its other half read as
// U+FFFD. Other bytes come back as they are (a UTF-8 text, its signature and all). nullopt when
// a UTF-16 text ends in half a code unit.
std::optional<std::string> textFileAsUtf8(std::string_view bytes);

} // namespace cdaudio
