/*
 * Cuts a .toc's text into tokens on demand. The lexer keeps a view of the text, a position and a
 * line count, so the text must outlive it. next() passes separators and comments, then reads one
 * string, brace or word; each step over a newline counts it, so that errors name the right line.
 */
#include "cdaudio/disc/disc_toc_lexer.h"

namespace cdaudio
{

namespace
{

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == ',';
}

// Needs `at` inside the text. Quotes, braces and comments end a word without a space, so TITLE"x"
// is two tokens; a single slash stays in the word.
bool endsWord(std::string_view text, std::size_t at)
{
    const char c = text[at];
    return isSpace(c) || c == '"' || c == '{' || c == '}' || text.substr(at, 2) == "//";
}

} // namespace

void TocLexer::skip()
{
    while (m_at < m_text.size()) {
        if (isSpace(m_text[m_at])) {
            m_line += m_text[m_at] == '\n' ? 1 : 0;
            ++m_at;
        } else if (m_text.substr(m_at, 2) == "//") {
            const std::size_t newline = m_text.find('\n', m_at);
            // Stops on the newline, not past it, so that the next round counts the line.
            m_at = newline == std::string_view::npos ? m_text.size() : newline;
        } else {
            break;
        }
    }
}

// After the opening quote: the bytes up to the closing one. \ooo is the byte with that octal
// value (cdrdao writes every byte outside printable ASCII so); any other escaped character
// stands for itself, so \" is a quote and \\ a backslash.
std::string TocLexer::string()
{
    // Kept because m_line moves on inside the string; the error names the line it opened on.
    const int line = m_line;
    std::string out;
    while (m_at < m_text.size() && m_text[m_at] != '"') {
        char c = m_text[m_at++];
        if (c == '\n')
            ++m_line;
        if (c == '\\' && m_at < m_text.size()) {
            int value = 0;
            int digits = 0;
            while (digits < 3 && m_at < m_text.size() && m_text[m_at] >= '0' &&
                   m_text[m_at] <= '7') {
                value = value * 8 + (m_text[m_at++] - '0');
                ++digits;
            }
            if (digits > 0) {
                // Three octal digits reach 511, so the mask keeps the low byte: \101 gives 65,
                // \777 gives 255.
                c = static_cast<char>(value & 0xFF);
            } else {
                c = m_text[m_at++];
                if (c == '\n')
                    ++m_line;
            }
        }
        out += c;
    }
    if (m_at >= m_text.size())
        throw TocError(line, "a string is not closed");
    ++m_at;
    return out;
}

TocToken TocLexer::next()
{
    skip();
    TocToken token;
    token.line = m_line;
    if (m_at >= m_text.size())
        return token;
    const char c = m_text[m_at];
    if (c == '"') {
        ++m_at;
        token.kind = TocToken::String;
        token.text = string();
    } else if (c == '{' || c == '}') {
        ++m_at;
        token.kind = c == '{' ? TocToken::Open : TocToken::Close;
    } else {
        const std::size_t start = m_at;
        while (m_at < m_text.size() && !endsWord(m_text, m_at))
            ++m_at;
        token.kind = TocToken::Word;
        token.text = std::string(m_text.substr(start, m_at - start));
    }
    return token;
}

TocToken TocLexer::peek()
{
    // Position and line are all that next() changes, so restoring both undoes it.
    const std::size_t at = m_at;
    const int line = m_line;
    TocToken token = next();
    m_at = at;
    m_line = line;
    return token;
}

} // namespace cdaudio
