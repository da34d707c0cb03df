#include "cdaudio/disc/disc_cdio_text.h"

#include "cdaudio/disc/disc_text.h"

#include <cdio/cdtext.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace cdaudio
{

namespace
{

std::string field(const cdtext_t *text, cdtext_field_t key, int track)
{
    const char *value = cdtext_get_const(text, key, static_cast<track_t>(track));
    return value ? textAsUtf8(value) : std::string();
}

TitleFields fields(const cdtext_t *text, int track)
{
    return {field(text, CDTEXT_FIELD_TITLE, track), field(text, CDTEXT_FIELD_PERFORMER, track)};
}

constexpr std::size_t kPackBytes = 18;
constexpr std::size_t kTextBytes = 12;
constexpr int kTitlePack = 0x80;
constexpr int kPerformerPack = 0x81;

// The strings of one pack type by track: a type's text runs on from pack to pack, each string
// ended by a zero byte; a pack names the track its first character belongs to and how many
// characters of that string came before it. The disc's string (track 0) is followed by the
// first track's. A lone tab repeats the previous track's string.
std::map<int, std::string> packStrings(const std::uint8_t *packs, std::size_t size, int type,
                                       int firstTrack)
{
    std::map<int, std::string> strings;
    std::string current;
    int track = 0;
    for (std::size_t at = 0; at + kPackBytes <= size; at += kPackBytes) {
        const std::uint8_t *pack = packs + at;
        const bool block0 = (pack[3] & 0x70) == 0;
        const bool doubleByte = (pack[3] & 0x80) != 0;
        if (pack[0] != type || !block0 || doubleByte)
            continue;
        const int charPosition = pack[3] & 0x0F;
        if (charPosition == 0 || pack[1] != track)
            current.clear();
        track = pack[1] & 0x7F;
        for (std::size_t i = 0; i < kTextBytes; ++i) {
            const char c = static_cast<char>(pack[4 + i]);
            if (c != '\0') {
                current += c;
                continue;
            }
            if (current == "\t")
                current = strings.count(track - 1) ? strings[track - 1] : std::string();
            if (!current.empty())
                strings[track] = current;
            current.clear();
            track = track == 0 ? firstTrack : track + 1;
        }
    }
    return strings;
}

} // namespace

DiscTitles titlesFromPacks(const std::uint8_t *packs, std::size_t size, const Toc &toc)
{
    const int first = toc.tracks.empty() ? 1 : toc.tracks.front().number;
    const std::map<int, std::string> titles = packStrings(packs, size, kTitlePack, first);
    const std::map<int, std::string> performers = packStrings(packs, size, kPerformerPack, first);
    const auto at = [](const std::map<int, std::string> &strings, int track) {
        const auto found = strings.find(track);
        return found == strings.end() ? std::string() : textAsUtf8(found->second);
    };
    DiscTitles out;
    out.disc = {at(titles, 0), at(performers, 0)};
    for (const TocTrack &track : toc.tracks)
        out.tracks.push_back({at(titles, track.number), at(performers, track.number)});
    if (out.empty())
        return {};
    return out;
}

DiscTitles driveTitles(CdIo_t *cdio, const Toc &toc)
{
    std::uint8_t *raw = cdio_get_cdtext_raw(cdio);
    if (!raw)
        return {};
    // The drive's header: the length of what follows it, counting two reserved bytes.
    const std::size_t length = static_cast<std::size_t>(raw[0] << 8 | raw[1]);
    const std::size_t size = length > 2 ? length - 2 : 0;
    DiscTitles titles = titlesFromPacks(raw + 4, size, toc);
    cdio_free(raw);
    return titles;
}

DiscTitles cdioTitles(CdIo_t *cdio, const Toc &toc)
{
    DiscTitles titles;
    const cdtext_t *text = cdio_get_cdtext(cdio);
    if (!text)
        return titles;
    titles.disc = fields(text, 0);
    for (const TocTrack &track : toc.tracks)
        titles.tracks.push_back(fields(text, track.number));
    if (titles.empty())
        return {};
    return titles;
}

} // namespace cdaudio
