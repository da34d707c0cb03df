// Places and lengths: a TimeCode and an MsfCode hold the 32-bit values the format lays out, and
// the compiler keeps the two apart; so it does a sector's address and a place to the frame,
// which meet only through placeOf() and sectorOf().

#include "cdaudio/cd_device.h"
#include "cdaudio/disc/disc_units.h"
#include "support/time_code_print.h"

#include <gtest/gtest.h>

#include <bit>
#include <concepts>
#include <cstdint>
#include <optional>
#include <type_traits>

using cdaudio::CdDevice;
using cdaudio::FramePlace;
using cdaudio::MsfCode;
using cdaudio::SectorAddress;
using cdaudio::TimeCode;

// ---- What does not compile -----------------------------------------------------------------

// Neither kind turns into the other, nor into or out of a plain number, without being asked.
static_assert(!std::is_convertible_v<MsfCode, TimeCode>);
static_assert(!std::is_convertible_v<TimeCode, MsfCode>);
static_assert(!std::is_constructible_v<TimeCode, MsfCode>);
static_assert(!std::is_constructible_v<MsfCode, TimeCode>);
static_assert(!std::is_convertible_v<std::uint32_t, TimeCode>);
static_assert(!std::is_convertible_v<std::uint32_t, MsfCode>);
static_assert(!std::is_convertible_v<TimeCode, std::uint32_t>);
static_assert(!std::is_convertible_v<MsfCode, std::uint32_t>);
static_assert(std::is_constructible_v<TimeCode, std::uint32_t>, "explicitly, from raw()");

// A place is not compared with a length, nor with a number.
static_assert(!std::equality_comparable_with<TimeCode, MsfCode>);
static_assert(!std::equality_comparable_with<TimeCode, std::uint32_t>);
static_assert(!std::equality_comparable_with<MsfCode, std::uint32_t>);
static_assert(std::equality_comparable<TimeCode> && std::equality_comparable<MsfCode>);

// The device's calls take and give the kind they name.
template <typename Code>
concept SeekTarget = requires(CdDevice &device, Code code)
{
    device.seek(code);
};
template <typename Code>
concept PlayStart = requires(CdDevice &device, Code code)
{
    device.play(code);
};
template <typename Code>
concept UnpacksAsPlace = requires(Code code)
{
    cdaudio::unpackTimeCode(code);
};
template <typename Code>
concept UnpacksAsLength = requires(Code code)
{
    cdaudio::unpackMsfCode(code);
};

static_assert(SeekTarget<TimeCode> && !SeekTarget<MsfCode> && !SeekTarget<std::uint32_t>);
static_assert(PlayStart<TimeCode> && !PlayStart<MsfCode> && !PlayStart<std::uint32_t>);
static_assert(UnpacksAsPlace<TimeCode> && !UnpacksAsPlace<MsfCode>);
static_assert(UnpacksAsLength<MsfCode> && !UnpacksAsLength<TimeCode>);
static_assert(std::same_as<decltype(std::declval<CdDevice &>().trackLength(1)), MsfCode>);
static_assert(std::same_as<decltype(std::declval<CdDevice &>().length()), MsfCode>);
static_assert(std::same_as<decltype(std::declval<CdDevice &>().position()), TimeCode>);
static_assert(std::same_as<decltype(std::declval<CdDevice &>().trackStart(1)), TimeCode>);

// The same four bytes as the number each stands for.
static_assert(std::bit_cast<std::uint32_t>(cdaudio::packTimeCode(1, 2, 3, 4)) == 0x04030201u);
static_assert(std::bit_cast<std::uint32_t>(cdaudio::packMsfCode(5, 6, 7)) == 0x00070605u);

// A sector's address and a place to the frame: neither is the other, nor a number, unless
// asked; a count moves either, a count is what lies between two of a kind, and the two kinds do
// not add up, compare or subtract.
static_assert(!std::is_convertible_v<SectorAddress, FramePlace>);
static_assert(!std::is_constructible_v<FramePlace, SectorAddress>);
static_assert(!std::is_constructible_v<SectorAddress, FramePlace>);
static_assert(!std::is_convertible_v<std::int64_t, FramePlace>);
static_assert(!std::is_convertible_v<std::int32_t, SectorAddress>);
static_assert(!std::is_convertible_v<FramePlace, std::int64_t>);
static_assert(!std::is_convertible_v<SectorAddress, std::int32_t>);
static_assert(std::is_constructible_v<FramePlace, std::int64_t>, "explicitly, from raw()");
static_assert(!std::equality_comparable_with<FramePlace, SectorAddress>);
static_assert(!std::equality_comparable_with<FramePlace, std::int64_t>);
static_assert(!std::equality_comparable_with<SectorAddress, std::int32_t>);
static_assert(std::totally_ordered<FramePlace> && std::totally_ordered<SectorAddress>);

template <typename A, typename B>
concept Adds = requires(A a, B b)
{
    a + b;
};
template <typename A, typename B>
concept Subtracts = requires(A a, B b)
{
    a - b;
};
static_assert(std::same_as<decltype(FramePlace{} + std::int64_t{1}), FramePlace>);
static_assert(std::same_as<decltype(FramePlace{} - FramePlace{}), std::int64_t>);
static_assert(std::same_as<decltype(SectorAddress{} + 1), SectorAddress>);
static_assert(std::same_as<decltype(SectorAddress{} - SectorAddress{}), std::int32_t>);
static_assert(!Adds<FramePlace, FramePlace> && !Adds<SectorAddress, SectorAddress>);
static_assert(!Adds<FramePlace, SectorAddress> && !Adds<SectorAddress, FramePlace>);
static_assert(!Subtracts<FramePlace, SectorAddress> && !Subtracts<SectorAddress, FramePlace>);

// ---- Packing -------------------------------------------------------------------------------

namespace
{

struct TimeCodeRow {
    const char *name;
    unsigned track, minutes, seconds, frames;
    std::uint32_t raw;
    cdaudio::Tmsf fields; // what unpacking gives back
};

class TimeCodePacking : public ::testing::TestWithParam<TimeCodeRow>
{
};

TEST_P(TimeCodePacking, TrackMinutesSecondsFramesFromTheLowByteUp)
{
    const TimeCodeRow &row = GetParam();
    const TimeCode code = cdaudio::packTimeCode(row.track, row.minutes, row.seconds, row.frames);
    EXPECT_EQ(code.raw(), row.raw);
    EXPECT_EQ(code, TimeCode{row.raw});
    EXPECT_EQ(cdaudio::unpackTimeCode(code), row.fields);
    EXPECT_EQ(cdaudio::packTimeCode(row.fields), code);
}

INSTANTIATE_TEST_SUITE_P(
    Places, TimeCodePacking,
    ::testing::Values(
        TimeCodeRow{"StartOfTheDisc", 1, 0, 0, 0, 1u, {1, 0, 0, 0}},
        TimeCodeRow{
            "EachFieldItsByte", 0x12, 0x34, 0x56, 0x78, 0x78563412u, {0x12, 0x34, 0x56, 0x78}},
        TimeCodeRow{"LastFrameOfASecond", 5, 1, 59, 74, 0x4A3B0105u, {5, 1, 59, 74}},
        TimeCodeRow{"FieldsHeldTo8Bits",
                    0x101,
                    0x1FF,
                    0x200,
                    0x1AB,
                    0xAB00FF01u,
                    {0x01, 0xFF, 0x00, 0xAB}}),
    [](const auto &row) { return std::string(row.param.name); });

struct MsfCodeRow {
    const char *name;
    unsigned minutes, seconds, frames;
    std::uint32_t raw;
    cdaudio::Msf fields;
};

class MsfCodePacking : public ::testing::TestWithParam<MsfCodeRow>
{
};

TEST_P(MsfCodePacking, MinutesSecondsFramesFromTheLowByteUpAndTheTopByteClear)
{
    const MsfCodeRow &row = GetParam();
    const MsfCode code = cdaudio::packMsfCode(row.minutes, row.seconds, row.frames);
    EXPECT_EQ(code.raw(), row.raw);
    EXPECT_EQ(code, MsfCode{row.raw});
    EXPECT_EQ(cdaudio::unpackMsfCode(code), row.fields);
    EXPECT_EQ(cdaudio::packMsfCode(row.fields), code);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, MsfCodePacking,
    ::testing::Values(
        MsfCodeRow{"Nothing", 0, 0, 0, 0u, {0, 0, 0}},
        MsfCodeRow{"EachFieldItsByte", 0x12, 0x34, 0x56, 0x563412u, {0x12, 0x34, 0x56}},
        MsfCodeRow{"FieldsHeldTo8Bits", 0x14A, 0x13B, 0x100, 0x003B4Au, {0x4A, 0x3B, 0x00}}),
    [](const auto &row) { return std::string(row.param.name); });

// The same fields packed as a place and as a length are different numbers: the place has the
// track in its low byte.
TEST(TimeCodeKinds, TheSameClockIsAnotherNumberAsAPlaceAndAsALength)
{
    const TimeCode place = cdaudio::packTimeCode(1, 2, 3, 4);
    const MsfCode length = cdaudio::packMsfCode(2, 3, 4);
    EXPECT_NE(place.raw(), length.raw());
    EXPECT_EQ(place.raw() >> 8, length.raw());
}

// ---- Sectors and frame places -----------------------------------------------------------

struct PlaceRow {
    const char *name;
    std::int64_t frames;
    std::int32_t holding; // the sector that holds the frame
    std::int32_t from;    // the first sector that begins at or after it
};

class SectorsAndPlaces : public ::testing::TestWithParam<PlaceRow>
{
};

TEST_P(SectorsAndPlaces, MeetThrough588FramesASector)
{
    const PlaceRow &row = GetParam();
    const FramePlace place{row.frames};
    EXPECT_EQ(cdaudio::sectorOf(place).raw(), row.holding);
    EXPECT_EQ(cdaudio::sectorFrom(place).raw(), row.from);
    const SectorAddress sector = cdaudio::sectorOf(place);
    EXPECT_EQ(cdaudio::placeOf(sector, place - cdaudio::placeOf(sector)), place);
    EXPECT_GE(place - cdaudio::placeOf(sector), 0);
    EXPECT_LT(place - cdaudio::placeOf(sector), cdaudio::kSampleFramesPerSector);
}

INSTANTIATE_TEST_SUITE_P(
    Places, SectorsAndPlaces,
    ::testing::Values(PlaceRow{"StartOfSectorZero", 0, 0, 0}, PlaceRow{"SecondFrame", 1, 0, 1},
                      PlaceRow{"LastFrameOfASector", 587, 0, 1},
                      PlaceRow{"StartOfTheNext", 588, 1, 1},
                      PlaceRow{"IntoATrack", 150 * 588 + 123, 150, 151},
                      PlaceRow{"PastTheLongestDisc", 450000LL * 588 + 1, 450000, 450001},
                      PlaceRow{"LastFrameBeforeSectorZero", -1, -1, 0},
                      PlaceRow{"PregapStart", -150 * 588, -150, -150}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(TimeCodeKinds, TheDefaultIsZeroAsADeviceWithNoDiscAnswers)
{
    EXPECT_EQ(TimeCode{}.raw(), 0u);
    EXPECT_EQ(MsfCode{}.raw(), 0u);
    EXPECT_EQ(cdaudio::unpackTimeCode(TimeCode{}), cdaudio::Tmsf{});
}

} // namespace
