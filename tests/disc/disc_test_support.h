#pragma once
// Helpers shared by the disc tests: checks of read-back sectors against the generator's
// pattern, and reading through the Disc interface.

#include "cdaudio/disc/disc.h"
#include "tools/disc_image_writer.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace disctest
{

// Where a read of `count` sectors from `lba` first differs from the audio pattern ("" when it
// does not): e.g. "sector 13 frame 2 holds place 12:587". `silent` sectors must be all zero.
std::string patternMismatch(const std::vector<std::uint8_t> &bytes, std::int32_t lba, int count,
                            const std::vector<std::int32_t> &silent = {});

// Reads through the Disc interface into a buffer sized for `count` sectors.
struct Read {
    cdaudio::ReadResult result;
    std::vector<std::uint8_t> bytes;
};
Read readSectors(cdaudio::Disc &disc, std::int32_t lba, int count);

bool allZero(const std::uint8_t *bytes, std::size_t size);

// Each track's TocTrack::preemphasis, in disc order.
std::vector<bool> preemphasisFlags(const cdaudio::Toc &toc);

// `text` as the bytes of UTF-16 in the given byte order (a byte-order mark only if it holds one).
std::string utf16Bytes(const std::u16string &text, bool bigEndian);

void resizeFile(const std::filesystem::path &path, std::uintmax_t size);

// Names a table row's test after its `name` field.
struct RowName {
    template <typename Info> std::string operator()(const Info &row) const
    {
        return row.param.name;
    }
};

// The text of the DiscError `open` throws, or "" when it throws none.
template <typename F> std::string discErrorOf(F &&open)
{
    try {
        open();
    } catch (const cdaudio::DiscError &e) {
        return e.what();
    }
    return {};
}

} // namespace disctest
