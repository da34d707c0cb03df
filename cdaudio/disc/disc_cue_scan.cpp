/*
 * Walks the text of a cue sheet line by line and gathers what each line gives into a CueScan. The
 * take functions eat words from the front of the current line, so the order of their calls is the
 * order of the fields. Two things carry over between lines: the index of the latest FILE, and the
 * last track entry, which later INDEX, PREGAP, TITLE and PERFORMER lines fill in. A bad time or an
 * unknown word does not stop the scan; it is noted in the result for the caller to judge.
 */
#include "cdaudio/disc/disc_cue_scan.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace cdaudio
{

namespace
{

bool isSpace(char c)
{
    // The carriage return counts as space, so a sheet with CRLF line ends leaves none on its last
    // word.
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view skipSpace(std::string_view s)
{
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    return s;
}

// Takes the next word, or a quoted string without its quotes.
std::string_view takeWord(std::string_view &s)
{
    s = skipSpace(s);
    std::string_view word;
    if (!s.empty() && s.front() == '"') {
        const std::size_t close = s.find('"', 1);
        // Without a closing quote the string runs to the end of the line and nothing is left after
        // it.
        const std::size_t end = close == std::string_view::npos ? s.size() : close;
        word = s.substr(1, end - 1);
        s.remove_prefix(close == std::string_view::npos ? s.size() : close + 1);
        return word;
    }
    std::size_t end = 0;
    while (end < s.size() && !isSpace(s[end]))
        ++end;
    word = s.substr(0, end);
    s.remove_prefix(end);
    return word;
}

// A quoted string without its quotes, or the rest of the line without the spaces around it.
std::string_view takeText(std::string_view &s)
{
    s = skipSpace(s);
    if (!s.empty() && s.front() == '"')
        return takeWord(s);
    std::string_view text = s;
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    s = {};
    return text;
}

std::string upper(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

int number(std::string_view word)
{
    int value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The whole word must be a number: 12x, an empty word and a value too large for an int all
    // give -1.
    return error == std::errc() && end == word.data() + word.size() ? value : -1;
}

// False for mm:ss:ff with seconds or frames out of range; other shapes are libcue's to judge.
bool timeInRange(std::string_view word)
{
    const std::size_t first = word.find(':');
    const std::size_t second = first == std::string_view::npos ? first : word.find(':', first + 1);
    if (second == std::string_view::npos)
        return true;
    const int seconds = number(word.substr(first + 1, second - first - 1));
    const int frames = number(word.substr(second + 1));
    // For 02:10:80 the seconds are 10 and the frames 80, so it is out of range. A field that is no
    // number came back as -1 and passes here.
    return seconds < 60 && frames < 75;
}

void noteTime(CueScan &scan, std::string_view word)
{
    if (scan.badTime.empty() && !timeInRange(word))
        scan.badTime = std::string(word);
}

// The commands of a cue sheet, CD-Text's included, as libcue reads them.
bool isCueCommand(const std::string &keyword)
{
    static constexpr std::string_view kCommands[] = {
        "ARRANGER",  "CATALOG",   "CDTEXTFILE", "COMPOSER",  "DISC_ID",    "FILE",
        "FLAGS",     "GENRE",     "INDEX",      "ISRC",      "MESSAGE",    "PERFORMER",
        "POSTGAP",   "PREGAP",    "REM",        "SIZE_INFO", "SONGWRITER", "TITLE",
        "TOC_INFO1", "TOC_INFO2", "TRACK",      "UPC_EAN"};
    // A blank line gives an empty keyword and must not count as strange.
    return keyword.empty() ||
           std::find(std::begin(kCommands), std::end(kCommands), keyword) != std::end(kCommands);
}

} // namespace

CueScan scanCueSheet(std::string_view text)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    CueScan scan;
    int file = -1;
    int lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        // A last line without a newline takes all that remains, which ends the loop.
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);

        const std::string keyword = upper(takeWord(line));
        if (scan.strangeLine == 0 && !isCueCommand(keyword))
            scan.strangeLine = lineNumber;
        if (keyword == "FILE") {
            CueScanFile entry;
            // Copied, since the views point into the caller's text and the result may outlive it.
            entry.name = std::string(takeWord(line));
            entry.type = upper(takeWord(line));
            scan.files.push_back(std::move(entry));
            file = static_cast<int>(scan.files.size()) - 1;
        } else if (keyword == "TRACK") {
            CueScanTrack track;
            track.number = std::max(0, number(takeWord(line)));
            // With FILE a, TRACK 02, INDEX 00, FILE b, INDEX 01, the track gets files 0, 0 and 1:
            // each field takes the FILE in force at its own line.
            track.fileAtTrack = file;
            scan.tracks.push_back(track);
        } else if (keyword == "INDEX" && !scan.tracks.empty()) {
            // Indexes from 02 up have their time checked, but their file is not kept.
            const int index = number(takeWord(line));
            noteTime(scan, takeWord(line));
            if (index == 0)
                scan.tracks.back().fileAtIndex0 = file;
            else if (index == 1)
                scan.tracks.back().fileAtIndex1 = file;
        } else if (keyword == "PREGAP" && !scan.tracks.empty()) {
            scan.tracks.back().pregapLine = true;
            noteTime(scan, takeWord(line));
        } else if (keyword == "POSTGAP") {
            noteTime(scan, takeWord(line));
        } else if (keyword == "TITLE" || keyword == "PERFORMER") {
            std::string &field = scan.tracks.empty()
                                     ? (keyword == "TITLE" ? scan.title : scan.performer)
                                     : (keyword == "TITLE" ? scan.tracks.back().title
                                                           : scan.tracks.back().performer);
            field = std::string(takeText(line));
        }
    }
    return scan;
}

} // namespace cdaudio
