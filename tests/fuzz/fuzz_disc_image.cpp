// Fuzzes disc images: the input becomes a cue sheet beside a small .bin and is opened with
// openDisc(), its table of contents read and a few sectors of every track read back. The same
// bytes also go through the Nero chain check (.toc files have a target of their own,
// fuzz_toc_file). Any crash, hang, leak or exception other than DiscError is a bug.

#include "cdaudio/disc/disc.h"
#include "cdaudio/disc/disc_nrg.h"
#include "cdaudio/disc/disc_units.h"
#include "fuzz_folder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

constexpr int kBinSectors = 40;

// One folder per process, with disc.bin (and a copy under another name) holding sectors of
// changing samples, as a ripped disc would.
struct Folder {
    Folder()
    {
        path = fuzzkit::processFolder("vinora-fuzz-disc-");
        std::vector<char> bin(static_cast<std::size_t>(kBinSectors) * cdaudio::kBytesPerSector);
        for (std::size_t i = 0; i < bin.size(); ++i)
            bin[i] = static_cast<char>(i * 7 + i / 2352);
        for (const char *file : {"disc.bin", "Other Name.bin"}) {
            std::ofstream out(path / file, std::ios::binary);
            out.write(bin.data(), static_cast<std::streamsize>(bin.size()));
        }
    }
    fs::path path;
};

const fs::path &folder()
{
    static const Folder folder;
    return folder.path;
}

void write(const fs::path &path, const std::uint8_t *data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
}

// Opens, reads the TOC and a few sectors of each track, and checks what the contract promises.
void exercise(const fs::path &image)
{
    try {
        const std::unique_ptr<cdaudio::Disc> disc = cdaudio::openDisc(image.string());
        const cdaudio::Toc toc = disc->readToc();
        if (toc.tracks.empty() || toc.leadout <= 0)
            std::abort();
        std::vector<std::uint8_t> buffer(4 * static_cast<std::size_t>(cdaudio::kBytesPerSector));
        for (const cdaudio::TocTrack &track : toc.tracks) {
            for (const std::int32_t lba : {track.start, track.start + track.sectors - 2}) {
                const cdaudio::ReadResult r = disc->readAudio(lba, 4, buffer);
                if (r.sectors < 0 || r.sectors > 4 || r.badSectors < 0 ||
                    r.badSectors > r.sectors || lba + r.sectors > toc.leadout)
                    std::abort();
            }
        }
        disc->readAudio(toc.leadout, 4, buffer);
        disc->mediaState();
        disc->mediaChanged();
    } catch (const cdaudio::DiscError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const fs::path &dir = folder();
    write(dir / "disc.cue", data, size);
    exercise(dir / "disc.cue");

    try {
        cdaudio::parseNrgLayout(std::vector<std::uint8_t>(data, data + size), size, "fuzz.nrg");
    } catch (const cdaudio::DiscError &) {
    }
    return 0;
}
