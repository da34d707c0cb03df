#pragma once
// The units of CD audio, owned by the disc layer and used by every layer above it: sectors,
// sample frames, the sample rate, and places and lengths in the device's track/minute/second/frame
// time format.
//
// A CD-DA frame (sector) is 1/75 s: 2352 bytes, 588 stereo 16-bit frames at 44.1 kHz.
// TimeCode, a place on the disc: byte 0 (least significant) track, byte 1 minutes,
// byte 2 seconds, byte 3 frames; minutes and seconds count from the track's start (index 1).
// MsfCode, a length: byte 0 minutes, byte 1 seconds, byte 2 frames.
//
// The two are distinct types over the same 32-bit value, so that a length cannot be given
// where a place is meant, nor compared with one: neither converts to the other or to or from
// a number by itself. packTimeCode()/packMsfCode() make them from their fields; explicit
// construction from raw() and raw() give the 32-bit value itself where a format needs it.
// The zero value of each (the default) is what a device with no disc answers.

#include <cstdint>
#include <type_traits>

namespace cdaudio
{

// A 32-bit value packed as `Kind` says; codes of different kinds do not mix.
template <typename Kind> class PackedCode
{
public:
    constexpr PackedCode() = default;
    constexpr explicit PackedCode(std::uint32_t raw) : m_raw(raw) {}
    constexpr std::uint32_t raw() const { return m_raw; }
    friend constexpr bool operator==(const PackedCode &, const PackedCode &) = default;

private:
    std::uint32_t m_raw = 0;
};

struct TimeCodeKind;
struct MsfCodeKind;
using TimeCode = PackedCode<TimeCodeKind>;
using MsfCode = PackedCode<MsfCodeKind>;

static_assert(sizeof(TimeCode) == 4 && sizeof(MsfCode) == 4);
static_assert(std::is_trivially_copyable_v<TimeCode> && std::is_standard_layout_v<TimeCode>);
static_assert(std::is_trivially_copyable_v<MsfCode> && std::is_standard_layout_v<MsfCode>);

inline constexpr int kSectorsPerSecond = 75;
inline constexpr int kBytesPerSector = 2352;
inline constexpr int kSampleFramesPerSector = 588;
inline constexpr int kSampleRate = 44100;
inline constexpr int kChannels = 2;
inline constexpr int kBytesPerFrame = kChannels * 2; // a 16-bit sample per channel
static_assert(kBytesPerSector == kSampleFramesPerSector * kBytesPerFrame);

struct Tmsf {
    std::uint8_t track = 0;
    std::uint8_t minutes = 0;
    std::uint8_t seconds = 0;
    std::uint8_t frames = 0;
    friend bool operator==(const Tmsf &, const Tmsf &) = default;
};

struct Msf {
    std::uint8_t minutes = 0;
    std::uint8_t seconds = 0;
    std::uint8_t frames = 0;
    friend bool operator==(const Msf &, const Msf &) = default;
};

// Each field is taken as 8 bits, as the format holds them.
constexpr TimeCode packTimeCode(unsigned track, unsigned minutes, unsigned seconds, unsigned frames)
{
    return TimeCode{(track & 0xFFu) | (minutes & 0xFFu) << 8 | (seconds & 0xFFu) << 16 |
                    (frames & 0xFFu) << 24};
}
constexpr TimeCode packTimeCode(const Tmsf &t)
{
    return packTimeCode(t.track, t.minutes, t.seconds, t.frames);
}
constexpr Tmsf unpackTimeCode(TimeCode code)
{
    const std::uint32_t v = code.raw();
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}
constexpr MsfCode packMsfCode(unsigned minutes, unsigned seconds, unsigned frames)
{
    return MsfCode{(minutes & 0xFFu) | (seconds & 0xFFu) << 8 | (frames & 0xFFu) << 16};
}
constexpr MsfCode packMsfCode(const Msf &m)
{
    return packMsfCode(m.minutes, m.seconds, m.frames);
}
constexpr Msf unpackMsfCode(MsfCode code)
{
    const std::uint32_t v = code.raw();
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16)};
}

// A count of sectors as minutes/seconds/frames (minutes saturate at 255, the field's limit).
constexpr Msf msfFromSectors(long sectors)
{
    if (sectors < 0)
        sectors = 0;
    long minutes = sectors / (60 * kSectorsPerSecond);
    if (minutes > 255)
        minutes = 255;
    return {static_cast<std::uint8_t>(minutes),
            static_cast<std::uint8_t>(sectors / kSectorsPerSecond % 60),
            static_cast<std::uint8_t>(sectors % kSectorsPerSecond)};
}

// Sector addresses and frame places. A SectorAddress is a sector of the disc as libcdio's LSN
// counts it (disc.h: sector 0 is 00:02:00 MSF). A FramePlace is a place on the disc to the
// sample frame: its sector's address × 588 plus the frame within that sector. Neither is made
// from a number, turned into one or into the other by itself, nor compared with the other:
// placeOf() and sectorOf() are the one conversion between them; explicit construction and
// raw() give the number where a format needs it (the LBA, the frame count). The distance
// between two of a kind is a plain count (sectors, frames), and a place moved by a count is a
// place again.

// A place counted in units of `Kind` from sector 0; places of different kinds do not mix.
template <typename Kind, typename Count> class CountedPlace
{
public:
    constexpr CountedPlace() = default;
    constexpr explicit CountedPlace(Count raw) : m_raw(raw) {}
    constexpr Count raw() const { return m_raw; }
    friend constexpr CountedPlace operator+(CountedPlace p, Count count)
    {
        return CountedPlace{p.m_raw + count};
    }
    friend constexpr CountedPlace operator-(CountedPlace p, Count count)
    {
        return CountedPlace{p.m_raw - count};
    }
    friend constexpr Count operator-(CountedPlace a, CountedPlace b) { return a.m_raw - b.m_raw; }
    constexpr CountedPlace &operator+=(Count count)
    {
        m_raw += count;
        return *this;
    }
    // Spelled out rather than <=>: Qt's moc cannot read the standard <compare> header.
    friend constexpr bool operator==(CountedPlace a, CountedPlace b) { return a.m_raw == b.m_raw; }
    friend constexpr bool operator<(CountedPlace a, CountedPlace b) { return a.m_raw < b.m_raw; }
    friend constexpr bool operator<=(CountedPlace a, CountedPlace b) { return a.m_raw <= b.m_raw; }
    friend constexpr bool operator>(CountedPlace a, CountedPlace b) { return a.m_raw > b.m_raw; }
    friend constexpr bool operator>=(CountedPlace a, CountedPlace b) { return a.m_raw >= b.m_raw; }

private:
    Count m_raw = 0;
};

struct SectorAddressKind;
struct FramePlaceKind;
using SectorAddress = CountedPlace<SectorAddressKind, std::int32_t>;
using FramePlace = CountedPlace<FramePlaceKind, std::int64_t>;

static_assert(std::is_trivially_copyable_v<SectorAddress> && sizeof(SectorAddress) == 4);
static_assert(std::is_trivially_copyable_v<FramePlace> && sizeof(FramePlace) == 8);

// The place of the sector's first frame, or of the frame `frame` frames into it.
constexpr FramePlace placeOf(SectorAddress sector, std::int64_t frame = 0)
{
    return FramePlace{std::int64_t{sector.raw()} * kSampleFramesPerSector + frame};
}
// The sector that holds the frame at `place`.
constexpr SectorAddress sectorOf(FramePlace place)
{
    const std::int64_t f = place.raw();
    const std::int64_t sector =
        (f >= 0 ? f : f - (kSampleFramesPerSector - 1)) / kSampleFramesPerSector;
    return SectorAddress{static_cast<std::int32_t>(sector)};
}
// The first sector that begins at or after `place`: the end of the sectors a stretch that ends
// there needs.
constexpr SectorAddress sectorFrom(FramePlace place)
{
    return sectorOf(place + (kSampleFramesPerSector - 1));
}

} // namespace cdaudio
