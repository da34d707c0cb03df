#pragma once
// Nero images (.nrg), checked before libcdio sees them.
//
// libcdio 2.1's NRG driver trusts the chunk chain at the end of the file: a damaged chain
// trips its assertions (abort(), or a crash once its log handler returns) and an image of more
// than 68 tracks overflows the 4096 bytes it allows the chain. It also gives every track
// the first track's kind (audio or data), ignores the first track's number, and misplaces audio
// behind 2048-byte data sectors. This reads the chain strictly and yields what libcdio gets
// wrong; anything it cannot vouch for is refused.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace cdaudio
{

struct NrgCuePoint {
    int number = 0;
    bool audio = true;
    bool preemphasis = false; // the control bits of the track's first cue point
    std::int32_t index0 = 0;
    std::int32_t index1 = 0;
};

struct NrgLayout {
    std::vector<NrgCuePoint> tracks;
    std::int32_t leadout = 0;
};

// Reads the chain from the end of `file`; throws DiscError naming `name`.
NrgLayout readNrgLayout(std::FILE *file, const std::string &name);

// The same from `tail`, the last bytes of a file of `fileSize` bytes.
NrgLayout parseNrgLayout(const std::vector<std::uint8_t> &tail, std::uint64_t fileSize,
                         const std::string &name);

} // namespace cdaudio
