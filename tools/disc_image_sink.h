#pragma once
// What the generator's writers of each format share: sectors written to a file in order, the
// tone a track holds instead of the pattern, and the names and times the sheets give.

#include "tools/disc_image_writer.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace discimage
{

enum class SectorForm {
    Audio,          // little-endian samples
    AudioBigEndian, // as cdrdao keeps raw audio
    Data,           // a raw 2352-byte Mode 1 sector
    DataUser,       // its 2048 bytes of user data alone (a .toc's TRACK MODE1 DATAFILE)
};

// The tone a track's audio sectors hold in place of the pattern: a bell, or a sine.
struct Tone {
    int index = 0;
    std::int32_t start = 0; // INDEX 01
    std::int32_t sectors = 0;
    double sineHz = 0;
};

std::optional<Tone> toneOf(const WriteOptions &options, std::size_t index, const TrackLayout &place,
                           const TrackSpec &track);

// Writes sectors of the disc, in order, to one file.
class SectorSink
{
public:
    explicit SectorSink(const std::filesystem::path &path);

    void write(std::int32_t from, std::int32_t count, SectorForm form,
               const std::optional<Tone> &tone = std::nullopt);
    void writeBytes(const std::uint8_t *data, std::size_t size);
    void writeSilence(std::int32_t count);
    std::uint64_t written() const { return m_written; }
    void close();

private:
    std::filesystem::path m_path;
    std::ofstream m_out;
    std::uint64_t m_written = 0;
};

// MM:SS:FF of a count of sectors.
std::string msfText(std::int32_t sectors);
void writeText(const std::filesystem::path &path, const std::string &text);
// The data file beside `sheet`: options.dataName, or the sheet's name with `extension`.
std::filesystem::path dataPath(const std::filesystem::path &sheet, const WriteOptions &options,
                               const char *extension = ".bin");
// Two digits.
std::string trackNumberText(int number);
bool anyTitles(const DiscSpec &spec);
// `text` in double quotes, as it stands.
std::string quoted(const std::string &text);

} // namespace discimage
