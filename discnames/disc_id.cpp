#include "discnames/disc_id.h"

#include <discid/discid.h>

#include <array>
#include <memory>

namespace discnames
{

namespace
{

constexpr std::int32_t kLeadIn = 150;

// libdiscid's handle (its DiscId, not ours).
struct HandleFree {
    void operator()(::DiscId *d) const { discid_free(d); }
};
using Handle = std::unique_ptr<::DiscId, HandleFree>;

} // namespace

std::optional<DiscId> discIdOf(const cdaudio::Toc &toc)
{
    const std::vector<cdaudio::TocTrack> &tracks = toc.tracks;
    std::size_t end = tracks.size(); // one past the last covered track
    while (end > 0 && !tracks[end - 1].audio)
        --end;
    if (end == 0 || tracks.size() > 99)
        return std::nullopt;
    const cdaudio::TocTrack &last = tracks[end - 1];
    // Followed by data: the audio session's lead-out is where the disc layer ends its last
    // track (disc.h).
    const std::int32_t leadout = end < tracks.size() ? last.start + last.sectors : toc.leadout;

    DiscId result;
    result.count = end;
    std::array<int, 100> offsets{};
    offsets[0] = leadout + kLeadIn;
    int previous = -1;
    for (std::size_t i = 0; i < end; ++i) {
        const int number = tracks[i].number;
        if (number < 1 || number > 99 || number <= previous || tracks[i].start < 0 ||
            tracks[i].start >= leadout)
            return std::nullopt;
        if (previous >= 0 && number != previous + 1)
            return std::nullopt; // a disc numbers its tracks without holes
        offsets[static_cast<std::size_t>(number)] = tracks[i].start + kLeadIn;
        const std::int32_t next = i + 1 < end ? tracks[i + 1].start : leadout;
        result.sectors.push_back(next - tracks[i].start);
        previous = number;
    }

    const Handle handle(discid_new());
    ::DiscId *d = handle.get();
    if (!d)
        return std::nullopt;
    if (!discid_put(d, tracks.front().number, tracks[end - 1].number, offsets.data()))
        return std::nullopt;
    result.id = discid_get_id(d);
    result.toc = discid_get_toc_string(d);
    for (char &c : result.toc) {
        if (c == ' ')
            c = '+';
    }
    return result;
}

} // namespace discnames
