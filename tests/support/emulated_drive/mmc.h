#pragma once
// The vocabulary of the MMC commands the emulated drive answers: the sense codes it fails them
// with and the byte order of their fields. Opcodes are <linux/cdrom.h>'s GPCMD_* names.
//
// Units: CDB and answer fields are big-endian; a place as MSF counts from 00:00:00, which is
// LBA -150 (the 2-second pregap of the first track).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace emulated_drive
{

// MODE SENSE(6), which <linux/cdrom.h> has no GPCMD_* name for.
constexpr std::uint8_t kModeSense6 = 0x1A;

// Why a command failed: sense key, additional sense code and its qualifier (SPC, annex D), and
// the block it failed at (the INFORMATION field, marked valid), -1 for none.
struct Sense {
    int key = 0, asc = 0, ascq = 0;
    std::int64_t information = -1;
};

namespace sense
{
// Key 2, NOT READY.
constexpr Sense kBecomingReady{2, 0x04, 0x01};
constexpr Sense kNoDiscTrayClosed{2, 0x3A, 0x01};
constexpr Sense kNoDiscTrayOpen{2, 0x3A, 0x02};
// Key 3, MEDIUM ERROR: L-EC uncorrectable, what a scratch gives.
constexpr Sense kUncorrectableRead{3, 0x11, 0x05};
// Key 5, ILLEGAL REQUEST.
constexpr Sense kInvalidOpcode{5, 0x20, 0x00};
constexpr Sense kLbaOutOfRange{5, 0x21, 0x00};
constexpr Sense kInvalidFieldInCdb{5, 0x24, 0x00};
constexpr Sense kRemovalPrevented{5, 0x53, 0x02};
constexpr Sense kIllegalModeForTrack{5, 0x64, 0x00};
// Key 6, UNIT ATTENTION: not ready to ready change, the medium may have changed.
constexpr Sense kMediumMayHaveChanged{6, 0x28, 0x00};
} // namespace sense

// One MMC command as its handler sees it.
struct MmcCall {
    const std::uint8_t *cdb = nullptr;
    std::uint8_t *out = nullptr; // the answer: `size` bytes, zeroed
    unsigned size = 0;
    Sense sense;      // why it failed
    std::string note; // added to its line in the log

    // Gives `data` as the answer, cut to the size the caller allowed (which may be none, with
    // no buffer).
    void answer(const std::uint8_t *data, std::size_t bytes) const
    {
        if (const std::size_t n = std::min<std::size_t>(size, bytes); n > 0)
            std::memcpy(out, data, n);
    }
};

inline void put32(std::uint8_t *p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

// Fixed-format sense data (response code 0x70), as REQUEST SENSE and CHECK CONDITION give it.
constexpr unsigned kSenseDataSize = 18;
inline void putSenseData(std::uint8_t *p, const Sense &s)
{
    p[0] = 0x70;
    if (s.information >= 0) {
        p[0] |= 0x80; // VALID
        put32(p + 3, static_cast<std::uint32_t>(s.information));
    }
    p[2] = static_cast<std::uint8_t>(s.key);
    p[7] = kSenseDataSize - 8; // additional length
    p[12] = static_cast<std::uint8_t>(s.asc);
    p[13] = static_cast<std::uint8_t>(s.ascq);
}

inline void put16(std::uint8_t *p, unsigned v)
{
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}

// Minute, second, frame of `lba` into p[0..2].
inline void putMsf(std::uint8_t *p, std::int32_t lba)
{
    constexpr std::int32_t kMsfOffset = 150;
    const std::int32_t a = lba + kMsfOffset;
    p[0] = static_cast<std::uint8_t>(a / (60 * 75));
    p[1] = static_cast<std::uint8_t>(a / 75 % 60);
    p[2] = static_cast<std::uint8_t>(a % 75);
}

} // namespace emulated_drive
