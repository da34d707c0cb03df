#pragma once
// Where on a generated disc image (tools/disc_image_writer.h) a heard stereo frame was read
// from: the two samples as an output hands them, put back into the four little-endian bytes the
// disc holds, then decoded. Header only; its callers link vinora_discimage.

#include "tools/disc_image_writer.h"

#include <array>
#include <cstdint>
#include <optional>

namespace testkit
{

// Nothing for silence, nor for bytes that are not a generated audio frame (a data sector's).
inline std::optional<discimage::FramePlace> heardFrame(std::int16_t left, std::int16_t right)
{
    const auto l = static_cast<std::uint16_t>(left);
    const auto r = static_cast<std::uint16_t>(right);
    const std::array<std::uint8_t, 4> bytes{std::uint8_t(l & 0xFF), std::uint8_t(l >> 8),
                                            std::uint8_t(r & 0xFF), std::uint8_t(r >> 8)};
    return discimage::decodeFrame(bytes);
}

} // namespace testkit
