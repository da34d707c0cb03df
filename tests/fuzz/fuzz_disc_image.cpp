// Fuzzes disc images: the input becomes a cue sheet beside a small .bin and is opened with
// openDisc(), its table of contents read and a few sectors of every track read back. The same
// bytes also go through the .toc check (and, when it lets them pass, libcdio's cdrdao reader)
// and the Nero chain check. Any crash, hang, leak or exception other than DiscError is a bug.

#include "cdaudio/disc/disc.h"
#include "cdaudio/disc/disc_nrg.h"
#include "cdaudio/disc/disc_toc_file.h"
#include "cdaudio/disc/disc_units.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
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
// changing samples, as a ripped disc would. libFuzzer ends without running destructors, so a
// run clears the folders of runs that have ended instead.
struct Folder {
    Folder()
    {
        const fs::path temp = fs::temp_directory_path();
        const std::string prefix = "vinora-fuzz-disc-";
        std::error_code error;
        for (const fs::directory_entry &entry : fs::directory_iterator(temp, error)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) != 0)
                continue;
            const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
            if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
                fs::remove_all(entry.path(), error);
        }
        path = temp / (prefix + std::to_string(::getpid()));
        fs::create_directories(path, error);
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

    const std::string text(reinterpret_cast<const char *>(data), size);
    bool tocPasses = false;
    try {
        cdaudio::scanTocFile(text, dir / "disc.toc");
        tocPasses = true;
    } catch (const cdaudio::DiscError &) {
    }
    if (tocPasses) {
        write(dir / "disc.toc", data, size);
        exercise(dir / "disc.toc");
    }

    try {
        cdaudio::parseNrgLayout(std::vector<std::uint8_t>(data, data + size), size, "fuzz.nrg");
    } catch (const cdaudio::DiscError &) {
    }
    return 0;
}
