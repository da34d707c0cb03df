#pragma once
// The chunk chain and footer of a Nero version 2 disc-at-once image.
//
// An NRG file is the image's sectors followed by big-endian chunks (CUEX cue points, DAOX track
// table, SINF, MTYP, END!) and a 12-byte footer "NER5" + the chain's 64-bit offset.

#include <cstdint>
#include <vector>

namespace discimage
{

struct NrgTrack {
    int number = 0;
    bool audio = true;
    bool preemphasis = false;
    std::int32_t index0Lba = 0;
    std::int32_t index1Lba = 0;
    std::uint64_t index0Offset = 0; // byte offsets in the file
    std::uint64_t index1Offset = 0;
    std::uint64_t endOffset = 0;
};

// Everything after the sectors: `chainOffset` is where the first chunk will lie.
std::vector<std::uint8_t> nrgTrailer(const std::vector<NrgTrack> &tracks, std::int32_t leadout,
                                     std::uint64_t chainOffset);

} // namespace discimage
