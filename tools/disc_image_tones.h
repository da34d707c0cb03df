#pragma once
// Audio for a person to listen to, in place of the place-naming pattern: each track a soft bell
// struck once a second on a note of its own (the major pentatonic scale up from C4, then the
// octaves above), starting from silence and fading out over its last third of a second, so
// that no track starts or ends with a click. Pregaps are silent. Both channels are the same.
//
// A sine to measure levels by: a steady tone at kSineAmplitude, its phase taken from the frame's
// place on the disc, so that two neighbouring tracks of the same frequency join without a step.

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

// Half of full scale: de-emphasis only lowers it, and a test's sum of two never clips.
inline constexpr double kSineAmplitude = 16384.0;

// Audio sector `lba` holding a sine of `hertz` on both channels: frame f of the sector is
// round(kSineAmplitude * sin(2 pi hertz (lba * 588 + f) / 44100)).
void fillSineSector(double hertz, std::int32_t lba, std::span<std::uint8_t, kSectorBytes> out);

} // namespace discimage
