/*
 * Cuts a read into runs that are wholly audio or wholly not, so the reader is called for audio
 * alone. The reads clamp through sectorsToRead() first, which yields zero for an empty table, so
 * runAt() always has a track to look at.
 */
#include "cdaudio/disc/disc_read.h"

#include "cdaudio/disc/disc_units.h"

#include <algorithm>
#include <cstring>

namespace cdaudio
{

namespace
{

struct Run {
    std::int32_t end = 0;
    bool audio = false;
};

// Needs a non-empty table sorted by start, since the search is binary and its result is
// dereferenced.
Run runAt(const Toc &toc, std::int32_t lba)
{
    const auto &tracks = toc.tracks;
    const auto next =
        std::upper_bound(tracks.begin(), tracks.end(), lba,
                         [](std::int32_t v, const TocTrack &t) { return v < t.start; });
    if (next == tracks.begin())
        return {next->start, next->audio};
    const TocTrack &track = *(next - 1);
    const std::int32_t trackEnd = track.start + track.sectors;
    if (lba < trackEnd)
        return {trackEnd, track.audio};
    // With a track of 50 sectors at 100 and the next at 200, sector 160 gives a silent run ending
    // at 200.
    return {next == tracks.end() ? toc.leadout : next->start, false};
}

} // namespace

std::int32_t audioRunEnd(const Toc &toc, std::int32_t lba)
{
    if (toc.tracks.empty())
        return lba;
    const Run run = runAt(toc, lba);
    return run.audio ? run.end : lba;
}

int sectorsToRead(const Toc &toc, std::int32_t lba, int count, std::size_t bytes)
{
    const std::int64_t fits = static_cast<std::int64_t>(bytes / kBytesPerSector);
    if (toc.tracks.empty() || lba < 0 || lba >= toc.leadout || count <= 0)
        return 0;
    // With the lead-out at 1000, 27 sectors from 990 become 10 if `out` has room.
    return static_cast<int>(std::min({std::int64_t{count}, fits, std::int64_t{toc.leadout} - lba}));
}

ReadResult readNothing(const Toc &toc, std::int32_t lba, int count, std::span<std::uint8_t> out)
{
    const int n = sectorsToRead(toc, lba, count, out.size());
    std::memset(out.data(), 0, static_cast<std::size_t>(n) * kBytesPerSector);
    return {n, n};
}

ReadResult readAudioRuns(const Toc &toc, std::int32_t lba, int count, std::span<std::uint8_t> out,
                         const AudioReader &reader)
{
    const int n = sectorsToRead(toc, lba, count, out.size());
    ReadResult result{n, 0};
    int done = 0;
    while (done < n) {
        const std::int32_t at = lba + done;
        const Run run = runAt(toc, at);
        // For a sector before the lead-out the run ends beyond `at`, so each pass advances.
        const int length = static_cast<int>(std::min<std::int64_t>(n - done, run.end - at));
        std::uint8_t *to = out.data() + static_cast<std::size_t>(done) * kBytesPerSector;
        // Silenced non-audio sectors do not count as bad.
        if (run.audio)
            result.badSectors += reader(at, length, to);
        else
            std::memset(to, 0, static_cast<std::size_t>(length) * kBytesPerSector);
        done += length;
    }
    return result;
}

} // namespace cdaudio
