#pragma once
// Audio for a person to listen to, in place of the place-naming pattern: each track a soft bell
// struck once a second on a note of its own (the major pentatonic scale up from C4, then the
// octaves above), starting from silence and fading out over its last third of a second, so
// that no track starts or ends with a click. Pregaps are silent. Both channels are the same.

#include "tools/disc_image_writer.h"

#include <cstdint>
#include <span>

namespace discimage
{

// The note of the track `index` places from the first (0-based), in hertz.
double toneFrequency(int index);

// Sector `sector` of a track body `trackSectors` long (0 is INDEX 01; negative is the pregap),
// as 16-bit little-endian stereo frames.
void fillToneSector(int index, std::int32_t sector, std::int32_t trackSectors,
                    std::span<std::uint8_t, kSectorBytes> out);

} // namespace discimage
