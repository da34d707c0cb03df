#include "tools/disc_image_tones.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace discimage
{

namespace
{

constexpr double kRate = 44100.0;
constexpr double kPeak = 0.3 * 32767.0; // the loudest a bell gets: soft, and never clipped
constexpr double kFadeSeconds = 1.0 / 3.0;

// Frame `frame` of the sector: `value` rounded, on both channels, little-endian.
void putFrame(std::span<std::uint8_t, kSectorBytes> out, int frame, double value)
{
    const auto bits = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(value)));
    for (int channel = 0; channel < 2; ++channel) {
        const auto at = static_cast<std::size_t>(frame * 4 + channel * 2);
        out[at] = static_cast<std::uint8_t>(bits);
        out[at + 1] = static_cast<std::uint8_t>(bits >> 8);
    }
}

} // namespace

double toneFrequency(int index)
{
    // C, D, E, G, A: no two notes of the scale clash.
    constexpr double kScale[] = {261.63, 293.66, 329.63, 392.00, 440.00};
    const int octave = index / 5 % 3;
    return kScale[index % 5] * static_cast<double>(1 << octave);
}

void fillToneSector(int index, std::int32_t sector, std::int32_t trackSectors,
                    std::span<std::uint8_t, kSectorBytes> out)
{
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    if (sector < 0)
        return;
    const double f = toneFrequency(index);
    const double length = trackSectors * kFramesPerSector / kRate;
    for (int i = 0; i < kFramesPerSector; ++i) {
        const double t = (static_cast<double>(sector) * kFramesPerSector + i) / kRate;
        const double sinceStrike = std::fmod(t, 1.0);
        // A quick swell from zero, then a slow decay until the next strike.
        const double strike = (1.0 - std::exp(-sinceStrike / 0.01)) * std::exp(-2.5 * sinceStrike);
        const double fade = std::clamp((length - t) / kFadeSeconds, 0.0, 1.0);
        const double phase = 2.0 * std::numbers::pi * f * t;
        const double wave =
            std::sin(phase) + 0.3 * std::sin(2.0 * phase) + 0.1 * std::sin(3.0 * phase);
        putFrame(out, i, kPeak * strike * fade * wave / 1.4);
    }
}

void fillSineSector(double hertz, std::int32_t lba, std::span<std::uint8_t, kSectorBytes> out)
{
    for (int i = 0; i < kFramesPerSector; ++i) {
        const double frame = static_cast<double>(std::int64_t{lba} * kFramesPerSector + i);
        putFrame(out, i, kSineAmplitude * std::sin(2.0 * std::numbers::pi * hertz * frame / kRate));
    }
}

} // namespace discimage
