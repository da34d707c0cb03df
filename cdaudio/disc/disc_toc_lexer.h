#pragma once
// The words of a cdrdao table of contents (.toc): bare words, quoted strings with their escapes
// undone, braces, and the line each starts on. `//` starts a comment to the end of the line;
// commas separate as spaces do (CD_TEXT's binary blocks are written "{ 0, 1, 2 }").

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace cdaudio
{

struct TocToken {
    enum Kind { Word, String, Open, Close, End } kind = End;
    std::string text; // a word as written, or a string's bytes with its escapes undone
    int line = 1;
};

// What is wrong with a table of contents, and the line it is on.
class TocError : public std::runtime_error
{
public:
    TocError(int at, const std::string &why) : std::runtime_error(why), line(at) {}
    int line;
};

class TocLexer
{
public:
    explicit TocLexer(std::string_view text) : m_text(text) {}

    // Throws TocError.
    TocToken next();
    TocToken peek();
    int line() const { return m_line; }

private:
    void skip();
    std::string string();

    std::string_view m_text;
    std::size_t m_at = 0;
    int m_line = 1;
};

} // namespace cdaudio
