#include "disc_test_support.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace disctest
{

namespace fs = std::filesystem;

std::string patternMismatch(const std::vector<std::uint8_t> &bytes, std::int32_t lba, int count,
                            const std::vector<std::int32_t> &silent)
{
    if (bytes.size() < static_cast<std::size_t>(count) * discimage::kSectorBytes)
        return "buffer too small";
    for (int s = 0; s < count; ++s) {
        const std::int32_t place = lba + s;
        const std::uint8_t *sector =
            bytes.data() + static_cast<std::size_t>(s) * discimage::kSectorBytes;
        const bool quiet = std::find(silent.begin(), silent.end(), place) != silent.end();
        for (int f = 0; f < discimage::kFramesPerSector; ++f) {
            const std::uint8_t *got = sector + f * 4;
            const auto want =
                quiet ? std::array<std::uint8_t, 4>{} : discimage::expectedFrame(place, f);
            if (std::equal(want.begin(), want.end(), got))
                continue;
            std::string what = "sector " + std::to_string(place) + " frame " + std::to_string(f);
            const auto decoded = discimage::decodeFrame(std::span<const std::uint8_t, 4>(got, 4));
            if (decoded)
                return what + " holds place " + std::to_string(decoded->lba) + ":" +
                       std::to_string(decoded->frame);
            return what + (allZero(got, 4) ? " is silent" : " holds no audio of the pattern");
        }
    }
    return {};
}

Read readSectors(cdaudio::Disc &disc, std::int32_t lba, int count)
{
    Read read;
    read.bytes.assign(static_cast<std::size_t>(count) * discimage::kSectorBytes, 0xEE);
    read.result = disc.readAudio(lba, count, read.bytes);
    return read;
}

bool allZero(const std::uint8_t *bytes, std::size_t size)
{
    return std::all_of(bytes, bytes + size, [](std::uint8_t b) { return b == 0; });
}

std::vector<bool> preemphasisFlags(const cdaudio::Toc &toc)
{
    std::vector<bool> out;
    for (const cdaudio::TocTrack &track : toc.tracks)
        out.push_back(track.preemphasis);
    return out;
}

std::string utf16Bytes(const std::u16string &text, bool bigEndian)
{
    std::string out;
    for (const char16_t unit : text) {
        const auto high = static_cast<char>(unit >> 8);
        const auto low = static_cast<char>(unit & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    return out;
}

void resizeFile(const fs::path &path, std::uintmax_t size)
{
    fs::resize_file(path, size);
}

} // namespace disctest
