/*
 * Generates a disc's sectors by their address and appends them to one file, in the form the image
 * format wants. SectorSink fills a buffer, converts each sector in place and passes it to
 * writeBytes(), which counts what was written; a failed write throws. The free functions settle
 * the tone, file names and times that go with it.
 */
#include "tools/disc_image_sink.h"

#include "tools/disc_image_tones.h"

#include <cstdio>
#include <stdexcept>

namespace discimage
{

namespace fs = std::filesystem;

namespace
{

// Sectors written per call; large enough that a 74-minute image is a few thousand writes.
constexpr int kChunkSectors = 64;
constexpr int kUserBytes = 2048;

void fillTone(const Tone &tone, std::int32_t lba, std::span<std::uint8_t, kSectorBytes> out)
{
    // A bell is placed relative to INDEX 01, so sectors of a stored pregap get a negative place. A
    // sine takes the disc address itself and leaves the pregap silent.
    if (tone.sineHz <= 0)
        fillToneSector(tone.index, lba - tone.start, tone.sectors, out);
    else if (lba < tone.start)
        std::fill(out.begin(), out.end(), std::uint8_t{0});
    else
        fillSineSector(tone.sineHz, lba, out);
}

} // namespace

std::string msfText(std::int32_t sectors)
{
    char text[16];
    // A minute is 60 * 75 = 4500 sectors, so 15010 gives 03:20:10. No lead-in offset is added.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", sectors / (60 * 75), sectors / 75 % 60,
                  sectors % 75);
    return text;
}

std::optional<Tone> toneOf(const WriteOptions &options, std::size_t index, const TrackLayout &place,
                           const TrackSpec &track)
{
    // A track with a sine of its own gets it even when tones are off; otherwise no tone means the
    // pattern.
    if (!options.tones && track.sineHz <= 0)
        return std::nullopt;
    return Tone{static_cast<int>(index), place.start, track.sectors, track.sineHz};
}

void writeText(const fs::path &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    // Closing flushes the buffer, so the check below also sees errors that come only then, such as
    // a full disk.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

fs::path dataPath(const fs::path &sheet, const WriteOptions &options, const char *extension)
{
    if (!options.dataName.empty())
        return sheet.parent_path() / options.dataName;
    // Works on a copy, as replace_extension() changes the path it is called on.
    return fs::path(sheet).replace_extension(extension);
}

std::string trackNumberText(int number)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02d", number);
    return text;
}

SectorSink::SectorSink(const fs::path &path) : m_path(path), m_out(path, std::ios::binary)
{
    if (!m_out)
        throw std::runtime_error("cannot create " + path.string());
}

void SectorSink::write(std::int32_t from, std::int32_t count, SectorForm form,
                       const std::optional<Tone> &tone)
{
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(kChunkSectors) * kSectorBytes);
    while (count > 0) {
        const int n = count < kChunkSectors ? count : kChunkSectors;
        // Both the bytes filled so far and the place of the next sector in the buffer.
        std::size_t bytes = 0;
        for (int i = 0; i < n; ++i) {
            std::span<std::uint8_t, kSectorBytes> sector(chunk.data() + bytes, kSectorBytes);
            bytes += kSectorBytes;
            if (form == SectorForm::Data || form == SectorForm::DataUser) {
                fillDataSector(from + i, sector);
                if (form == SectorForm::DataUser) {
                    // A cooked Mode 1 sector: its 2048 bytes of user data alone.
                    std::copy(sector.begin() + 16, sector.begin() + 16 + kUserBytes,
                              sector.begin());
                    // Takes back the 304 bytes that are not user data, so the next sector
                    // overwrites them: the second one starts at 2048, not 2352.
                    bytes -= kSectorBytes - kUserBytes;
                }
                continue;
            }
            if (tone)
                fillTone(*tone, from + i, sector);
            else
                fillAudioSector(from + i, sector);
            if (form == SectorForm::AudioBigEndian) {
                for (std::size_t b = 0; b < sector.size(); b += 2)
                    std::swap(sector[b], sector[b + 1]);
            }
        }
        writeBytes(chunk.data(), bytes);
        from += n;
        count -= n;
    }
}

void SectorSink::writeBytes(const std::uint8_t *data, std::size_t size)
{
    m_out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    if (!m_out)
        throw std::runtime_error("cannot write " + m_path.string());
    m_written += size;
}

void SectorSink::writeSilence(std::int32_t count)
{
    const std::vector<std::uint8_t> zeros(kSectorBytes, 0);
    for (std::int32_t i = 0; i < count; ++i)
        writeBytes(zeros.data(), zeros.size());
}

void SectorSink::close()
{
    // Call this after the last write: the destructor would close the file too, but without
    // reporting a failed flush.
    m_out.close();
    if (!m_out)
        throw std::runtime_error("cannot write " + m_path.string());
}

} // namespace discimage
