#include "cdaudio/disc/disc_toc_file.h"

#include "cdaudio/disc/disc_units.h"

#include <cctype>
#include <charconv>

namespace cdaudio
{

namespace
{

constexpr std::int64_t kFramesPerSector = kSampleFramesPerSector;

std::string upper(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::optional<std::int64_t> wholeNumber(std::string_view word)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size() || value < 0 ||
        value > (std::int64_t{1} << 40))
        return std::nullopt;
    return value;
}

// MM:SS:FF in sectors.
std::optional<std::int64_t> msf(std::string_view word)
{
    std::int64_t parts[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const std::size_t colon = i < 2 ? word.find(':') : word.size();
        if (colon == std::string_view::npos)
            return std::nullopt;
        const auto part = wholeNumber(word.substr(0, colon));
        if (!part)
            return std::nullopt;
        parts[i] = *part;
        word.remove_prefix(i < 2 ? colon + 1 : word.size());
    }
    if (parts[0] > 99 || parts[1] > 59 || parts[2] > 74)
        return std::nullopt;
    return (parts[0] * 60 + parts[1]) * kSectorsPerSecond + parts[2];
}

bool looksLikeLength(const TocToken &token)
{
    return token.kind == TocToken::Word && !token.text.empty() &&
           std::isdigit(static_cast<unsigned char>(token.text.front()));
}

// The bytes a sector of `mode` takes in a file; 0 for a mode that is none of cdrdao's.
int blockOf(const std::string &mode)
{
    if (mode == "AUDIO" || mode == "MODE1_RAW" || mode == "MODE2_RAW")
        return kBytesPerSector;
    if (mode == "MODE1" || mode == "MODE2_FORM1")
        return 2048;
    if (mode == "MODE2" || mode == "MODE2_FORM_MIX")
        return 2336;
    if (mode == "MODE2_FORM2")
        return 2324;
    return 0;
}

class Parser
{
public:
    explicit Parser(std::string_view text) : m_lexer(text) {}

    TocFile run()
    {
        while (true) {
            const TocToken token = m_lexer.next();
            if (token.kind == TocToken::End)
                break;
            if (token.kind != TocToken::Word)
                throw TocError(token.line, "a '" +
                                               std::string(token.kind == TocToken::Open    ? "{"
                                                           : token.kind == TocToken::Close ? "}"
                                                                                           : "\"") +
                                               "' stands where a keyword belongs");
            statement(upper(token.text), token.line);
        }
        if (m_file.tracks.empty())
            throw TocError(m_lexer.line(), "it lists no tracks");
        for (const TocFileTrack &track : m_file.tracks) {
            if (track.pieces.empty())
                throw TocError(track.line, "a TRACK holds no data (no FILE, SILENCE or ZERO)");
        }
        return std::move(m_file);
    }

private:
    TocFileTrack &track(const std::string &keyword, int line)
    {
        if (m_file.tracks.empty())
            throw TocError(line, keyword + " comes before the first TRACK");
        return m_file.tracks.back();
    }

    std::string string(const std::string &keyword)
    {
        const TocToken token = m_lexer.next();
        if (token.kind != TocToken::String)
            throw TocError(token.line, keyword + " needs a quoted text");
        return token.text;
    }

    // A length or place: MM:SS:FF, or for audio a sample count; in frames.
    std::int64_t length(const std::string &keyword, bool audio)
    {
        const TocToken token = m_lexer.next();
        if (token.kind == TocToken::Word) {
            if (const auto sectors = msf(token.text))
                return *sectors * kFramesPerSector;
            const auto samples = wholeNumber(token.text);
            if (samples && audio)
                return *samples;
            if (samples && *samples % kFramesPerSector == 0)
                return *samples;
        }
        throw TocError(token.line, keyword + " needs a time as MM:SS:FF" +
                                       (audio ? " or a number of samples" : " (whole sectors)"));
    }

    std::int64_t msfAfter(const std::string &keyword)
    {
        const TocToken token = m_lexer.next();
        const auto sectors = token.kind == TocToken::Word ? msf(token.text) : std::nullopt;
        if (!sectors)
            throw TocError(token.line, keyword + " needs a time as MM:SS:FF");
        return *sectors * kFramesPerSector;
    }

    void statement(const std::string &keyword, int line)
    {
        if (keyword == "CD_DA" || keyword == "CD_ROM" || keyword == "CD_ROM_XA" ||
            keyword == "CD_I") {
            return;
        }
        if (keyword == "CATALOG") {
            string(keyword);
        } else if (keyword == "CD_TEXT") {
            readTocCdText(m_lexer, m_file.tracks.empty() ? m_file.text : m_file.tracks.back().text);
        } else if (keyword == "TRACK") {
            newTrack(line);
        } else if (keyword == "NO") {
            const TocToken flag = m_lexer.next();
            const std::string word = flag.kind == TocToken::Word ? upper(flag.text) : "";
            if (word == "PRE_EMPHASIS")
                track(keyword, line).preemphasis = false;
            else if (word == "COPY")
                track(keyword, line);
            else
                throw TocError(flag.line, "NO needs COPY or PRE_EMPHASIS after it");
        } else if (keyword == "PRE_EMPHASIS") {
            track(keyword, line).preemphasis = true;
        } else if (keyword == "COPY" || keyword == "TWO_CHANNEL_AUDIO" ||
                   keyword == "FOUR_CHANNEL_AUDIO") {
            track(keyword, line);
        } else if (keyword == "ISRC") {
            track(keyword, line);
            string(keyword);
        } else {
            trackData(keyword, line);
        }
    }

    void newTrack(int line)
    {
        if (m_file.tracks.size() == 99)
            throw TocError(line, "it lists more than 99 tracks");
        const TocToken mode = m_lexer.next();
        const std::string name = mode.kind == TocToken::Word ? upper(mode.text) : "";
        TocFileTrack track;
        track.line = line;
        track.block = blockOf(name);
        track.audio = name == "AUDIO";
        if (track.block == 0)
            throw TocError(mode.line, "a TRACK needs a mode (AUDIO, MODE1, MODE2_FORM_MIX, ...)");
        const TocToken sub = m_lexer.peek();
        if (sub.kind == TocToken::Word && (upper(sub.text) == "RW" || upper(sub.text) == "RW_RAW"))
            throw TocError(sub.line, "track " + std::to_string(m_file.tracks.size() + 1) +
                                         " carries sub-channel data, which Vinora cannot read");
        m_file.tracks.push_back(std::move(track));
    }

    void trackData(const std::string &keyword, int line)
    {
        TocFileTrack &current = track(keyword, line);
        if (keyword == "SILENCE" || keyword == "ZERO") {
            if (keyword == "ZERO") {
                // ZERO [data mode] [sub-channel mode] length
                for (int words = 0; words < 2 && m_lexer.peek().kind == TocToken::Word &&
                                    !looksLikeLength(m_lexer.peek());
                     ++words) {
                    const std::string mode = upper(m_lexer.next().text);
                    if (mode == "RW" || mode == "RW_RAW")
                        throw TocError(line, "ZERO carries sub-channel data, which Vinora cannot "
                                             "read");
                    if (blockOf(mode) == 0)
                        throw TocError(line, "ZERO names no mode: " + mode);
                }
            }
            TocFilePiece piece;
            piece.line = line;
            piece.frames = length(keyword, current.audio);
            current.pieces.push_back(piece);
        } else if (keyword == "PREGAP") {
            if (!current.pieces.empty() || current.start || current.startAfter)
                throw TocError(line, "PREGAP must come before the track's data");
            TocFilePiece piece;
            piece.line = line;
            piece.frames = msfAfter(keyword);
            current.pieces.push_back(piece);
            current.start = *piece.frames;
            current.startLine = line;
        } else if (keyword == "FILE" || keyword == "AUDIOFILE" || keyword == "DATAFILE") {
            filePiece(current, keyword, line);
        } else if (keyword == "START") {
            if (current.start || current.startAfter)
                throw TocError(line, "a track has a second START or a PREGAP and a START");
            current.startLine = line;
            if (m_lexer.peek().kind == TocToken::Word && msf(m_lexer.peek().text))
                current.start = msfAfter(keyword);
            else
                current.startAfter = current.pieces.size();
        } else if (keyword == "INDEX") {
            current.indexes.push_back(msfAfter(keyword));
        } else if (keyword == "FIFO") {
            throw TocError(line, "FIFO reads from a pipe, which an image cannot be");
        } else {
            throw TocError(line, "Vinora does not know " + keyword);
        }
    }

    void filePiece(TocFileTrack &current, const std::string &keyword, int line)
    {
        TocFilePiece piece;
        piece.line = line;
        piece.file = string(keyword);
        if (piece.file.empty())
            throw TocError(line, keyword + " names no file");
        const bool datafile = keyword == "DATAFILE";
        if (!datafile && m_lexer.peek().kind == TocToken::Word &&
            upper(m_lexer.peek().text) == "SWAP") {
            m_lexer.next();
            piece.swap = true;
        }
        if (m_lexer.peek().kind == TocToken::Word && m_lexer.peek().text.starts_with('#')) {
            const TocToken offset = m_lexer.next();
            const auto bytes = wholeNumber(std::string_view(offset.text).substr(1));
            if (!bytes)
                throw TocError(offset.line, "a byte offset needs a number after its #");
            piece.byteOffset = static_cast<std::uint64_t>(*bytes);
        }
        if (!datafile)
            piece.start = length(keyword, current.audio);
        if (looksLikeLength(m_lexer.peek())) {
            if (datafile)
                piece.frames = dataLength(current);
            else
                piece.frames = length(keyword, current.audio);
        }
        current.pieces.push_back(piece);
    }

    // A DATAFILE's length: MM:SS:FF, or a number of bytes, whole sectors of the track's mode.
    std::int64_t dataLength(const TocFileTrack &current)
    {
        const TocToken token = m_lexer.next();
        if (const auto sectors = msf(token.text))
            return *sectors * kFramesPerSector;
        const auto bytes = wholeNumber(token.text);
        if (!bytes || *bytes % current.block != 0)
            throw TocError(token.line, "a DATAFILE's length is no whole number of sectors");
        return *bytes / current.block * kFramesPerSector;
    }

    TocLexer m_lexer;
    TocFile m_file;
};

} // namespace

TocFile parseTocFile(std::string_view text)
{
    return Parser(text).run();
}

} // namespace cdaudio
