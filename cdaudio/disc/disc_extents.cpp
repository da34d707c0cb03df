/*
 * Serves sector reads from a list of extents, each a stretch of a file or of silence. A read
 * starts with silence, copies in whatever the overlapping extents hold, and then blanks and counts
 * the sectors that came up short. Extents are matched in sample frames, while failures are tracked
 * by sector, because one sector may draw on several extents. The lists are fixed at construction,
 * and the binary search relies on the extents being in order.
 */
#include "cdaudio/disc/disc_extents.h"

#include "cdaudio/disc/disc_units.h"

#include <algorithm>
#include <cstring>

namespace cdaudio
{

namespace
{

class ExtentSource final : public ImageSource
{
public:
    ExtentSource(Toc toc, DiscTitles titles, std::vector<ImageFile> files,
                 std::vector<Extent> extents, std::vector<WatchedFile> watched)
        : m_toc(std::move(toc)), m_titles(std::move(titles)), m_files(std::move(files)),
          m_extents(std::move(extents)), m_watched(std::move(watched))
    {
    }

    const Toc &toc() const override { return m_toc; }
    DiscTitles titles() const override { return m_titles; }
    std::vector<WatchedFile> files() const override { return m_watched; }

    int read(std::int32_t lba, int count, std::uint8_t *out) override
    {
        std::memset(out, 0, static_cast<std::size_t>(count) * kBytesPerSector);
        const std::int64_t first = std::int64_t{lba} * kSampleFramesPerSector;
        const std::int64_t end = first + std::int64_t{count} * kSampleFramesPerSector;
        std::vector<bool> bad(static_cast<std::size_t>(count), false);
        auto at = std::upper_bound(m_extents.begin(), m_extents.end(), first,
                                   [](std::int64_t v, const Extent &e) { return v < e.frame; });
        // upper_bound finds the first extent that starts after the read does; the one before it
        // may cover the read's first frame.
        if (at != m_extents.begin())
            --at;
        for (; at != m_extents.end() && at->frame < end; ++at) {
            const std::int64_t from = std::max(first, at->frame);
            const std::int64_t to = std::min(end, at->frame + at->frames);
            // Silent extents need no work, as the buffer is already zero.
            if (to <= from || at->file < 0)
                continue;
            const ImageFile &file = m_files[static_cast<std::size_t>(at->file)];
            std::uint8_t *into = out + (from - first) * kBytesPerFrame;
            const auto bytes = static_cast<std::size_t>(to - from) * kBytesPerFrame;
            // For a read that begins 588 frames into an extent, the offset moves on by 588 * 4 =
            // 2352 bytes.
            const std::uint64_t offset =
                at->offset + static_cast<std::uint64_t>(from - at->frame) * kBytesPerFrame;
            // Rounded down to whole frames: 10 bytes read count as 8, so half a frame is treated
            // as missing.
            const std::size_t got =
                readAt(file.file.get(), offset, into, bytes) / kBytesPerFrame * kBytesPerFrame;
            if (file.swap) {
                for (std::size_t i = 0; i + 1 < got; i += 2)
                    std::swap(into[i], into[i + 1]);
            }
            if (got == bytes)
                continue;
            // The sectors the missing frames fall in are silent and bad, wholly.
            const std::int64_t missing = from + static_cast<std::int64_t>(got / kBytesPerFrame);
            for (std::int64_t f = missing; f < to; f += kSampleFramesPerSector)
                bad[static_cast<std::size_t>((f - first) / kSampleFramesPerSector)] = true;
            // Steps of a sector can jump past the last one. With first 0, missing 580 and to 1180,
            // the loop marks sectors 0 and 1 (frames 580 and 1168), and this line marks sector 2
            // (frame 1179).
            bad[static_cast<std::size_t>((to - 1 - first) / kSampleFramesPerSector)] = true;
        }
        int badSectors = 0;
        for (std::size_t s = 0; s < bad.size(); ++s) {
            if (!bad[s])
                continue;
            // Clears the whole sector, also samples that another extent filled, so a bad sector is
            // never partly sound.
            std::memset(out + s * kBytesPerSector, 0, kBytesPerSector);
            ++badSectors;
        }
        return badSectors;
    }

private:
    Toc m_toc;
    DiscTitles m_titles;
    std::vector<ImageFile> m_files;
    std::vector<Extent> m_extents;
    std::vector<WatchedFile> m_watched;
};

} // namespace

std::unique_ptr<ImageSource> makeExtentSource(Toc toc, DiscTitles titles,
                                              std::vector<ImageFile> files,
                                              std::vector<Extent> extents,
                                              std::vector<WatchedFile> watched)
{
    return std::make_unique<ExtentSource>(std::move(toc), std::move(titles), std::move(files),
                                          std::move(extents), std::move(watched));
}

} // namespace cdaudio
