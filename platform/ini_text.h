#pragma once
// The text of an INI file, scanned as it streams by for one section and key: what the key
// holds, the section's key names, and where a write of the key changes the text. A scan keeps
// only its answers, never the text, so a file of any size is read in the same little memory.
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
//
// Units: offsets and sizes count bytes from the start of the text.
// Threads: none of its own; a Scanner is used by one thread at a time.
// Lifecycle: feed() the text in order, in pieces of any size, then finish() once; the answers
// hold from then on (value() and edit() also as soon as found() says so).
// Failures: none; any bytes are a text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ini
{

// Where a write changes the text: the bytes [from, to) give way to `insert`.
struct Edit {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    std::string insert;
};

class Scanner
{
public:
    // Looks for `key` in `section`; keeps at most `maxValueLength` bytes of its value. With
    // `listKeys`, also gathers the names of the section's keys.
    Scanner(std::string_view section, std::string_view key, std::size_t maxValueLength,
            bool listKeys = false);

    void feed(std::string_view bytes);
    void finish();

    // Whether the key's line has been seen; a reader may stop feeding then.
    bool found() const { return m_found; }
    // The key's value, cut to maxValueLength; empty when not found.
    const std::string &value() const { return m_value; }
    // The key names of the section in file order, each name once (its first spelling).
    const std::vector<std::string> &keys() const { return m_keys; }
    // How the text changes when the key is set to `value` (which must be storable):
    // - a key that is given keeps its line, its own spelling and the blanks before its value;
    //   only the value changes;
    // - a new key goes on a line of its own after the last key of the first section of that
    //   name (after its header when it has none);
    // - a new section goes at the end of the text, its header and the key on lines of their own.
    // New lines end as the text's first line does ("\n" in a text without one); a last line
    // without a line end gets one when a line is added after it.
    Edit edit(std::string_view value) const;

private:
    // The first bytes of a text that streams by, blanks around it trimmed, kept to `cap` bytes.
    class TrimmedPrefix
    {
    public:
        explicit TrimmedPrefix(std::size_t cap = 0) : m_cap(cap) {}
        void add(char c);
        bool empty() const { return !m_started; }
        const std::string &text() const { return m_kept; }

    private:
        std::size_t m_cap = 0;
        bool m_started = false;
        std::string m_kept;
        std::string m_blanks; // blanks after the kept text, as far as the cap
    };

    enum class State { LineStart, Rest, SectionName, KeyName, Value };
    enum class Kind { Other, NamedSection, UnnamedSection, Key };

    void holdSignature(char c);
    void endSignature();
    void take(char c);
    void endLine(std::uint64_t contentEnd, std::uint64_t next, std::string_view lineEnd);

    std::string m_section;
    std::string m_key;
    std::size_t m_maxValueLength = 0;
    bool m_listKeys = false;

    // Where the text stands.
    std::uint64_t m_offset = 0;  // of the next byte
    std::size_t m_signature = 0; // bytes of a UTF-8 signature held back at the start
    bool m_signatureDone = false;
    bool m_lineOpen = false; // bytes of a line are in
    bool m_carriageReturn = false;
    std::uint64_t m_contentEnd = 0; // of the line a carriage return ended

    // The line being read.
    State m_state = State::LineStart;
    Kind m_kind = Kind::Other;
    TrimmedPrefix m_name;
    bool m_valueStarted = false;
    std::uint64_t m_valueBegin = 0;
    bool m_takingValue = false; // the line is the key looked for

    // The answers.
    bool m_inSection = false;
    bool m_sectionSeen = false;   // the first section of the name has begun
    bool m_insertClosed = false;  // and has ended
    std::uint64_t m_insertAt = 0; // after its last key, or its header
    std::string m_lineEnd;        // the first line's line end
    bool m_lastLineEnded = true;  // the text's last line has a line end
    bool m_anyLine = false;
    bool m_found = false;
    std::uint64_t m_foundFrom = 0; // the value's bytes
    std::uint64_t m_foundTo = 0;
    TrimmedPrefix m_valuePrefix;
    std::string m_value;
    std::vector<std::string> m_keys;
};

// Whether the names and the value can be stored so that they read back as given: no line
// breaks or NUL anywhere, a key name not empty, without '=' and not starting with '[', ';'
// or '#', a section name without ']', names without blanks around them, the value without
// blanks around it.
bool storable(std::string_view section, std::string_view key, std::string_view value);

} // namespace platform::ini
