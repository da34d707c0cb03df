#include "cdaudio/disc/disc_cdio_image.h"

#include "cdaudio/disc/disc_cdio_text.h"
#include "cdaudio/disc/disc_cdio_toc.h"
#include "cdaudio/disc/disc_file.h"
#include "cdaudio/disc/disc_handles.h"
#include "cdaudio/disc/disc_log.h"
#include "cdaudio/disc/disc_nrg.h"
#include "cdaudio/disc/disc_toc.h"
#include "cdaudio/disc/disc_units.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace cdaudio
{

namespace fs = std::filesystem;

namespace
{

// Written over the end of every sector before a read: libcdio leaves a sector it could not
// fill untouched, so a sector that still ends in these bytes was not read. Audio matching all
// 32 of them is not to be expected.
constexpr std::array<std::uint8_t, 32> kUnread = {
    0x5A, 0xC3, 0x1E, 0x97, 0x64, 0x0B, 0xF2, 0x38, 0xAD, 0x71, 0x2E, 0xD9, 0x46, 0x8C, 0xE5, 0x13,
    0x9B, 0x50, 0x27, 0xFE, 0x6A, 0xC1, 0x3D, 0x84, 0xB7, 0x02, 0x79, 0xE0, 0x4F, 0x96, 0x1C, 0xA3};

struct Range {
    std::int32_t begin = 0;
    std::int32_t end = 0;
};

class CdioImageSource final : public ImageSource
{
public:
    CdioImageSource(CdioPtr cdio, Toc toc, DiscTitles titles, std::vector<WatchedFile> files,
                    std::vector<Range> silent)
        : m_cdio(std::move(cdio)), m_toc(std::move(toc)), m_titles(std::move(titles)),
          m_files(std::move(files)), m_silent(std::move(silent))
    {
    }

    const Toc &toc() const override { return m_toc; }
    DiscTitles titles() const override { return m_titles; }

    int read(std::int32_t lba, int count, std::uint8_t *out) override
    {
        for (int i = 0; i < count; ++i)
            std::copy(kUnread.begin(), kUnread.end(), tail(out, i));
        int bad = 0;
        if (cdio_read_audio_sectors(m_cdio.get(), out, lba, static_cast<std::uint32_t>(count)) !=
            DRIVER_OP_SUCCESS) {
            // One failing sector fails the whole read: try them one by one.
            for (int i = 0; i < count; ++i) {
                std::uint8_t *sector = out + static_cast<std::size_t>(i) * kBytesPerSector;
                if (cdio_read_audio_sector(m_cdio.get(), sector, lba + i) != DRIVER_OP_SUCCESS)
                    std::copy(kUnread.begin(), kUnread.end(), tail(out, i));
            }
        }
        for (int i = 0; i < count; ++i) {
            std::uint8_t *sector = out + static_cast<std::size_t>(i) * kBytesPerSector;
            if (std::equal(kUnread.begin(), kUnread.end(), tail(out, i)) || isSilent(lba + i)) {
                bad += isSilent(lba + i) ? 0 : 1;
                std::memset(sector, 0, kBytesPerSector);
            }
        }
        return bad;
    }

    std::vector<WatchedFile> files() const override { return m_files; }

private:
    static std::uint8_t *tail(std::uint8_t *out, int sector)
    {
        return out + static_cast<std::size_t>(sector + 1) * kBytesPerSector - kUnread.size();
    }

    bool isSilent(std::int32_t lba) const
    {
        return std::any_of(m_silent.begin(), m_silent.end(),
                           [lba](const Range &r) { return lba >= r.begin && lba < r.end; });
    }

    CdioPtr m_cdio;
    Toc m_toc;
    DiscTitles m_titles;
    std::vector<WatchedFile> m_files;
    std::vector<Range> m_silent; // pregaps of data tracks, which hold data
};

CdioPtr openWithCdio(const fs::path &path, driver_id_t driver, const std::string &what)
{
    installCdioLogHandler();
    takeCdioMessage();
    CdioPtr cdio(cdio_open(path.c_str(), driver));
    if (!cdio)
        throw DiscError(withCdioMessage(what + " cannot be opened"));
    return cdio;
}

} // namespace

std::unique_ptr<ImageSource> openNrgImage(const fs::path &nrg)
{
    const std::string name = nrg.string();
    std::uint64_t size = 0;
    NrgLayout layout;
    {
        const FilePtr file = openForReading(nrg, "The Nero image");
        size = fileSize(file.get());
        layout = readNrgLayout(file.get(), name);
    }
    CdioPtr cdio = openWithCdio(nrg, DRIVER_NRG, "The Nero image " + name);
    Toc toc = readCdioToc(cdio.get(), name);
    DiscTitles titles = cdioTitles(cdio.get(), toc); // numbered as libcdio numbers them
    if (toc.tracks.size() != layout.tracks.size() || toc.leadout != layout.leadout)
        throw DiscError("The Nero image " + name +
                        " cannot be played: libcdio reads it "
                        "differently from its cue points.");
    std::vector<Range> silent;
    for (std::size_t i = 0; i < toc.tracks.size(); ++i) {
        const NrgCuePoint &point = layout.tracks[i];
        if (toc.tracks[i].start != point.index1)
            throw DiscError("The Nero image " + name + " cannot be played: libcdio places track " +
                            std::to_string(point.number) + " elsewhere.");
        // libcdio gives every track the first one's kind and numbers them from 1.
        toc.tracks[i].number = point.number;
        toc.tracks[i].audio = point.audio;
        toc.tracks[i].preemphasis = point.preemphasis;
        if (!point.audio)
            silent.push_back({std::max(0, point.index0), point.index1});
    }
    checkToc(toc, name);
    return std::make_unique<CdioImageSource>(std::move(cdio), std::move(toc), std::move(titles),
                                             std::vector<WatchedFile>{{nrg, size}},
                                             std::move(silent));
}

} // namespace cdaudio
