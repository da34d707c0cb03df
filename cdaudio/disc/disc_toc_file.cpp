#include "cdaudio/disc/disc_toc_file.h"

#include "cdaudio/disc/disc.h"
#include "cdaudio/disc/disc_units.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <stdexcept>

namespace cdaudio
{

namespace fs = std::filesystem;

namespace
{

struct Token {
    enum Kind { Word, String, Block, End } kind = End;
    std::string_view text; // a word, or a string without its quotes
    std::size_t begin = 0; // of the whole token in the source, quotes included
    std::size_t end = 0;
};

class Lexer
{
public:
    explicit Lexer(std::string_view text) : m_text(text) {}

    Token next()
    {
        skip();
        Token token;
        token.begin = m_at;
        if (m_at >= m_text.size())
            return token;
        const char c = m_text[m_at];
        if (c == '"') {
            ++m_at;
            const std::size_t start = m_at;
            while (m_at < m_text.size() && m_text[m_at] != '"')
                m_at += m_text[m_at] == '\\' ? 2 : 1;
            if (m_at >= m_text.size())
                throw std::invalid_argument("a string is not closed");
            token = {Token::String, m_text.substr(start, m_at - start), token.begin, ++m_at};
        } else if (c == '{') {
            skipBlock();
            token = {Token::Block, {}, token.begin, m_at};
        } else {
            const std::size_t start = m_at;
            while (m_at < m_text.size() &&
                   !std::isspace(static_cast<unsigned char>(m_text[m_at])) && m_text[m_at] != '"' &&
                   m_text[m_at] != '{' && m_text[m_at] != '}' && m_text.substr(m_at, 2) != "//")
                ++m_at;
            if (m_at == start)
                throw std::invalid_argument("a stray '}'");
            token = {Token::Word, m_text.substr(start, m_at - start), start, m_at};
        }
        return token;
    }

    Token peek()
    {
        const std::size_t at = m_at;
        const Token token = next();
        m_at = at;
        return token;
    }

private:
    void skip()
    {
        while (m_at < m_text.size()) {
            if (std::isspace(static_cast<unsigned char>(m_text[m_at]))) {
                ++m_at;
            } else if (m_text.substr(m_at, 2) == "//") {
                const std::size_t newline = m_text.find('\n', m_at);
                m_at = newline == std::string_view::npos ? m_text.size() : newline + 1;
            } else {
                break;
            }
        }
    }

    // CD-TEXT and other brace blocks, nested, with strings inside.
    void skipBlock()
    {
        int depth = 0;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            if (c == '"') {
                next();
                continue;
            }
            ++m_at;
            if (c == '{')
                ++depth;
            else if (c == '}' && --depth == 0)
                return;
        }
        throw std::invalid_argument("a '{' block is not closed");
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

std::optional<std::int32_t> msf(std::string_view word)
{
    int parts[3] = {0, 0, 0};
    const char *p = word.data();
    const char *end = word.data() + word.size();
    for (int i = 0; i < 3; ++i) {
        const auto [next, error] = std::from_chars(p, end, parts[i]);
        if (error != std::errc() || parts[i] < 0)
            return std::nullopt;
        p = next;
        if (i < 2) {
            if (p == end || *p != ':')
                return std::nullopt;
            ++p;
        }
    }
    if (p != end || parts[1] > 59 || parts[2] > 74 || parts[0] > 99)
        return std::nullopt;
    return (parts[0] * 60 + parts[1]) * kSectorsPerSecond + parts[2];
}

bool isNumber(std::string_view word)
{
    return !word.empty() && word.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string upper(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

class Scanner
{
public:
    Scanner(std::string_view text, const fs::path &toc) : m_text(text), m_lexer(text), m_toc(toc) {}

    TocFileScan run()
    {
        while (true) {
            const Token token = m_lexer.next();
            if (token.kind == Token::End)
                break;
            if (token.kind != Token::Word)
                continue;
            statement(upper(token.text));
        }
        if (m_scan.tracks.empty())
            fail("it lists no tracks");
        for (std::size_t i = 0; i < m_scan.tracks.size(); ++i) {
            if (!m_hasFile[i])
                fail("track " + std::to_string(i + 1) + " names no FILE");
        }
        m_scan.rewritten += m_text.substr(m_copied);
        return std::move(m_scan);
    }

private:
    [[noreturn]] void fail(const std::string &why) const
    {
        throw DiscError("The table of contents " + m_toc.string() + " cannot be played: " + why +
                        ".");
    }

    TocFileTrack &current(const char *keyword)
    {
        if (m_scan.tracks.empty())
            fail(std::string(keyword) + " comes before the first TRACK");
        return m_scan.tracks.back();
    }

    std::int32_t msfAfter(const char *keyword)
    {
        const Token token = m_lexer.next();
        const auto value = token.kind == Token::Word ? msf(token.text) : std::nullopt;
        if (!value)
            fail(std::string(keyword) + " needs a time as MM:SS:FF");
        return *value;
    }

    void statement(const std::string &keyword)
    {
        if (keyword == "TRACK") {
            const Token mode = m_lexer.next();
            if (mode.kind != Token::Word)
                fail("a TRACK has no mode");
            if (m_scan.tracks.size() == 99)
                fail("it lists more than 99 tracks");
            TocFileTrack track;
            track.audio = upper(mode.text) == "AUDIO";
            m_scan.tracks.push_back(track);
            m_hasFile.push_back(false);
        } else if (keyword == "FILE" || keyword == "AUDIOFILE") {
            file();
        } else if (keyword == "START") {
            TocFileTrack &track = current("START");
            const Token next = m_lexer.peek();
            if (next.kind == Token::Word && msf(next.text)) {
                track.startOffset = msfAfter("START");
            } else {
                if (!m_hasFile.back() || track.length < 0)
                    fail("a START without a time needs a FILE of known length before it");
                track.startOffset = track.length;
            }
        } else if (keyword == "PRE_EMPHASIS") {
            current("PRE_EMPHASIS").preemphasis = true;
        } else if (keyword == "NO") {
            const Token flag = m_lexer.peek();
            if (flag.kind == Token::Word && upper(flag.text) == "PRE_EMPHASIS") {
                m_lexer.next();
                current("NO PRE_EMPHASIS").preemphasis = false;
            }
        } else if (keyword == "DATAFILE") {
            fail("it uses DATAFILE, which libcdio 2.1 places wrongly (FILE works)");
        } else if (keyword == "SWAP") {
            fail("it uses SWAP, which libcdio 2.1 does not read");
        } else if (keyword == "PREGAP" || keyword == "SILENCE" || keyword == "ZERO" ||
                   keyword == "FIFO") {
            fail("it uses " + keyword + ", which libcdio 2.1 does not place");
        }
    }

    void file()
    {
        TocFileTrack &track = current("FILE");
        const std::size_t index = m_scan.tracks.size() - 1;
        if (index > 0 && !m_hasFile[index - 1])
            fail("track " + std::to_string(index) + " names no FILE");
        if (m_hasFile[index])
            fail("track " + std::to_string(index + 1) + " is made of several files");
        m_hasFile[index] = true;
        const Token name = m_lexer.next();
        if (name.kind != Token::String)
            fail("a FILE needs a quoted file name");
        useFile(name);
        const Token start = m_lexer.next();
        if (start.kind == Token::Word && !start.text.empty() && start.text.front() == '#')
            fail("it gives a byte offset, which libcdio 2.1 does not read");
        if (start.kind == Token::Word && start.text == "0")
            track.fileStart = 0;
        else if (start.kind == Token::Word && msf(start.text))
            track.fileStart = *msf(start.text);
        else if (start.kind == Token::Word && isNumber(start.text))
            fail("it gives a sample count, which libcdio 2.1 does not read (use MM:SS:FF)");
        else
            fail("a FILE needs a start");
        const Token length = m_lexer.peek();
        if (length.kind == Token::Word && msf(length.text)) {
            track.length = msfAfter("FILE");
        } else if (length.kind == Token::Word && isNumber(length.text)) {
            fail("it gives a sample count, which libcdio 2.1 does not read (use MM:SS:FF)");
        }
        if (index > 0) {
            const TocFileTrack &before = m_scan.tracks[index - 1];
            if (before.length < 0 || before.fileStart + before.length != track.fileStart)
                fail("its tracks do not follow each other in the data file, and libcdio 2.1 "
                     "places each track at its FILE start");
        }
    }

    void useFile(const Token &name)
    {
        if (name.text.find('\\') != std::string_view::npos)
            fail("a file name holds a backslash");
        fs::path path(name.text);
        const std::string extension = upper(path.extension().string());
        if (extension == ".WAV")
            fail("it names a WAVE file, which libcdio 2.1 reads as raw samples");
        const bool relative = path.is_relative();
        if (relative)
            path = m_toc.parent_path() / path;
        path = path.lexically_normal();
        if (m_scan.dataFile.empty()) {
            m_scan.dataFile = path;
        } else if (m_scan.dataFile != path) {
            fail("it uses more than one data file, and libcdio 2.1 places each track at its "
                 "FILE start");
        }
        if (!relative)
            return;
        const std::string absolute = path.string();
        if (absolute.find('"') != std::string::npos || absolute.find('\\') != std::string::npos)
            fail("the path of its data file holds a quote or a backslash");
        m_scan.rewritten += m_text.substr(m_copied, name.begin - m_copied);
        m_scan.rewritten += '"' + absolute + '"';
        m_copied = name.end;
        m_scan.rewrote = true;
    }

    std::string_view m_text;
    Lexer m_lexer;
    fs::path m_toc;
    TocFileScan m_scan;
    std::vector<bool> m_hasFile;
    std::size_t m_copied = 0; // of m_text, into m_scan.rewritten
};

} // namespace

TocFileScan scanTocFile(std::string_view text, const fs::path &toc)
{
    try {
        return Scanner(text, toc).run();
    } catch (const std::invalid_argument &e) {
        throw DiscError("The table of contents " + toc.string() + " cannot be read: " + e.what() +
                        ".");
    }
}

} // namespace cdaudio
