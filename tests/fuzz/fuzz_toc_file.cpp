// Fuzzes the .toc reader: the input is a table of contents beside a raw audio file, a WAVE file
// and a data file of a few sectors each. It is parsed alone, then opened with openDisc(), its
// table of contents and titles read and a few sectors of every track read back. Any crash,
// hang, leak or exception other than DiscError is a bug, as is a TOC the contract forbids.

#include "cdaudio/disc/disc.h"
#include "cdaudio/disc/disc_toc_file.h"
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

constexpr int kSectors = 40;

void put(const fs::path &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// One folder per process with a.bin, a.wav and d.iso.
struct Folder {
    Folder()
    {
        path = fuzzkit::processFolder("vinora-fuzz-toc-");
        std::string samples(static_cast<std::size_t>(kSectors) * cdaudio::kBytesPerSector, '\0');
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<char>(i * 7 + i / 2352);
        put(path / "a.bin", samples);
        const auto le = [](std::uint32_t v) {
            return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                               static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
        };
        const auto size = static_cast<std::uint32_t>(samples.size());
        put(path / "a.wav", "RIFF" + le(36 + size) + "WAVEfmt " + le(16) +
                                std::string("\1\0\2\0", 4) + le(44100) + le(176400) +
                                std::string("\4\0\20\0", 4) + "data" + le(size) + samples);
        put(path / "d.iso", std::string(static_cast<std::size_t>(kSectors) * 2048, 'D'));
    }
    fs::path path;
};

const fs::path &folder()
{
    static const Folder made;
    return made.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const std::string text(reinterpret_cast<const char *>(data), size);
    try {
        cdaudio::parseTocFile(text);
    } catch (const cdaudio::TocError &e) {
        if (e.line < 1)
            std::abort();
    }
    const fs::path toc = folder() / "disc.toc";
    put(toc, text);
    try {
        const std::unique_ptr<cdaudio::Disc> disc = cdaudio::openDisc(toc.string());
        const cdaudio::Toc read = disc->readToc();
        if (read.tracks.empty() || read.tracks.size() > 99 || read.leadout <= 0)
            std::abort();
        const cdaudio::DiscTitles titles = disc->readTitles();
        if (!titles.tracks.empty() && titles.tracks.size() != read.tracks.size())
            std::abort();
        std::vector<std::uint8_t> buffer(4 * static_cast<std::size_t>(cdaudio::kBytesPerSector));
        for (const cdaudio::TocTrack &track : read.tracks) {
            for (const std::int32_t lba : {track.start, track.start + track.sectors - 2}) {
                const cdaudio::ReadResult r = disc->readAudio(lba, 4, buffer);
                if (r.sectors < 0 || r.sectors > 4 || r.badSectors < 0 ||
                    r.badSectors > r.sectors || lba + r.sectors > read.leadout)
                    std::abort();
            }
        }
    } catch (const cdaudio::DiscError &) {
    }
    return 0;
}
