#pragma once
// The text of an INI file as lines, read and edited in place: an edit changes the bytes of the
// one key it sets and leaves every other byte of the text as it stands.
//
// - A line ends at "\n", "\r\n" or a lone "\r". A UTF-8 signature at the start is not part of
//   the first line.
// - A line whose first non-blank character is '[' opens a section, named by the text up to the
//   first ']' with blanks trimmed; whatever follows the ']' is ignored. Without a ']' the line
//   opens a section that no name matches.
// - A line whose first non-blank character is ';' or '#' is a comment. Any other line with a
//   '=' is a key: its name is the text before the first '=' and its value the text after it,
//   both with blanks (spaces, tabs) trimmed. A key with an empty name, a line with no '=' and
//   a key before the first section belong to no section. Other bytes (a NUL, say) are text.
// - Names compare without regard to case (ASCII letters). A section may be given more than
//   once and a key more than once in it: the first key line in file order, in any section of
//   that name, is the one read and the one changed.
// Pure functions on strings; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ini
{

// The value of `key` in `section`, nullopt when no such key is given.
std::optional<std::string> value(std::string_view text, std::string_view section,
                                 std::string_view key);

// The key names of `section` in file order, each name once (its first spelling).
std::vector<std::string> keys(std::string_view text, std::string_view section);

// Whether the names and the value can be stored so that they read back as given: no line
// breaks or NUL anywhere, a key name not empty, without '=' and not starting with '[', ';'
// or '#', a section name without ']', names without blanks around them, the value without
// blanks around it.
bool storable(std::string_view section, std::string_view key, std::string_view value);

// `text` with `key` in `section` set to `value` (which must be storable):
// - a key that is given keeps its line, its own spelling and the blanks before its value;
//   only the value changes;
// - a new key goes on a line of its own after the last key of the first section of that name
//   (after its header when it has none);
// - a new section goes at the end of the text, its header and the key on lines of their own.
// New lines end as the text's first line does ("\n" in a text without one); a last line
// without a line end gets one when a line is added after it.
std::string withValue(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value);

} // namespace platform::ini
