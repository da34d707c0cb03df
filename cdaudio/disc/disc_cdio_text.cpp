#include "cdaudio/disc/disc_cdio_text.h"

#include "cdaudio/disc/disc_text.h"

#include <cdio/cdtext.h>

#include <optional>
#include <string>
#include <string_view>

namespace cdaudio
{

namespace
{

// The bytes whose Latin-1 reading is `utf8`; nothing when it holds a character past U+00FF.
std::optional<std::string> latin1Bytes(std::string_view utf8)
{
    std::string out;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        if (lead < 0x80) {
            out += utf8[at++];
        } else if ((lead == 0xC2 || lead == 0xC3) && at + 1 < utf8.size()) {
            const auto next = static_cast<unsigned char>(utf8[at + 1]);
            out += static_cast<char>((lead & 0x03u) << 6 | (next & 0x3Fu));
            at += 2;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

std::string field(const cdtext_t *text, cdtext_field_t key, int track, bool fromLatin1)
{
    const char *value = cdtext_get_const(text, key, static_cast<track_t>(track));
    if (!value)
        return {};
    const std::string_view given(value);
    if (fromLatin1) {
        if (const auto bytes = latin1Bytes(given))
            return textAsUtf8(*bytes);
    }
    return textAsUtf8(given);
}

TitleFields fields(const cdtext_t *text, int track, bool fromLatin1)
{
    return {field(text, CDTEXT_FIELD_TITLE, track, fromLatin1),
            field(text, CDTEXT_FIELD_PERFORMER, track, fromLatin1)};
}

} // namespace

DiscTitles cdioTitles(CdIo_t *cdio, const Toc &toc, bool fromLatin1)
{
    DiscTitles titles;
    const cdtext_t *text = cdio_get_cdtext(cdio);
    if (!text)
        return titles;
    titles.disc = fields(text, 0, fromLatin1);
    for (const TocTrack &track : toc.tracks)
        titles.tracks.push_back(fields(text, track.number, fromLatin1));
    if (titles.empty())
        return {};
    return titles;
}

} // namespace cdaudio
