// The disc layer's pieces on their own: the NRG chain check, the Enhanced CD
// session gap, the cue line scan and the split of reads into audio and silence.

#include "cdaudio/disc/disc_cue_scan.h"
#include "cdaudio/disc/disc_nrg.h"
#include "cdaudio/disc/disc_read.h"
#include "cdaudio/disc/disc_toc.h"
#include "cdaudio/disc/disc_units.h"
#include "disc_test_support.h"
#include "tools/disc_image_nrg.h"

#include <gtest/gtest.h>

using namespace cdaudio;
using disctest::discErrorOf;

namespace
{

// --- Nero chunk chains -----------------------------------------------------------------

std::vector<discimage::NrgTrack> nrgTracks(int count, bool lastIsData = false)
{
    std::vector<discimage::NrgTrack> tracks;
    for (int i = 0; i < count; ++i) {
        discimage::NrgTrack t;
        t.number = i + 1;
        t.audio = !(lastIsData && i == count - 1);
        // Tracks after the first have a pregap of two sectors: i = 1 gives index0 98 and index1
        // 100. The first track's pregap begins at -150, where disc time begins.
        t.index0Lba = i == 0 ? -150 : i * 100 - 2;
        t.index1Lba = i * 100;
        // The image file begins at place -150, so place p lies at byte (150 + p) x 2352: place 98
        // is at 248 x 2352 = 583296.
        t.index0Offset = i == 0 ? 0 : static_cast<std::uint64_t>(150 + i * 100 - 2) * 2352;
        t.index1Offset = static_cast<std::uint64_t>(150 + i * 100) * 2352;
        // Equal to index0Offset of the next track, so the tracks lie end to end. The last one
        // stops two sectors short of a full hundred, hence lead-outs such as 298 for three tracks.
        t.endOffset = static_cast<std::uint64_t>(150 + (i + 1) * 100 - 2) * 2352;
        tracks.push_back(t);
    }
    return tracks;
}

// An image's tail: `pad` bytes of sectors, then the chain for `tracks`.
struct NrgTail {
    std::vector<std::uint8_t> bytes;
    // Size of the whole image file, not of `bytes`, which hold only its end.
    std::uint64_t size = 0;
};
NrgTail nrgTail(const std::vector<discimage::NrgTrack> &tracks, std::int32_t leadout)
{
    // The chain starts where the last track ends, so `tracks` must not be empty. Only 64 bytes of
    // sectors are kept in front of it, which saves building the whole image.
    const std::uint64_t chain = tracks.back().endOffset;
    NrgTail tail;
    tail.bytes.assign(64, 0);
    const std::vector<std::uint8_t> trailer = discimage::nrgTrailer(tracks, leadout, chain);
    tail.bytes.insert(tail.bytes.end(), trailer.begin(), trailer.end());
    tail.size = chain + trailer.size();
    return tail;
}

TEST(NrgChain, YieldsNumbersKindsAndPlaces)
{
    const NrgTail tail = nrgTail(nrgTracks(3, true), 298);
    const NrgLayout layout = parseNrgLayout(tail.bytes, tail.size, "t.nrg");
    ASSERT_EQ(layout.tracks.size(), 3u);
    EXPECT_EQ(layout.leadout, 298);
    EXPECT_EQ(layout.tracks[1].number, 2);
    EXPECT_EQ(layout.tracks[1].index0, 98);
    EXPECT_EQ(layout.tracks[1].index1, 100);
    EXPECT_TRUE(layout.tracks[1].audio);
    EXPECT_FALSE(layout.tracks[2].audio);
}

TEST(NrgChain, DamageIsRefused)
{
    const NrgTail good = nrgTail(nrgTracks(2), 198);
    const auto refusal = [](NrgTail tail) {
        return discErrorOf([&] { parseNrgLayout(tail.bytes, tail.size, "t.nrg"); });
    };
    const auto find = [&](const std::vector<std::uint8_t> &bytes, const char *tag) {
        return static_cast<std::size_t>(std::search(bytes.begin(), bytes.end(), tag, tag + 4) -
                                        bytes.begin());
    };
    // The untouched image must pass, or the refusals below would prove nothing about the damage
    // done.
    ASSERT_EQ(refusal(good), "");

    NrgTail tail = good;
    // After the four-letter tag come four length bytes, highest first, so +7 is the lowest. A cue
    // point takes 8 bytes, and a length raised by 3 is no multiple of 8.
    tail.bytes[find(tail.bytes, "CUEX") + 7] += 3; // a size that is no whole number of points
    EXPECT_NE(refusal(tail).find("cue points are damaged"), std::string::npos);

    tail = good;
    tail.bytes[find(tail.bytes, "DAOX") + 7] = 0xFF; // runs past the footer
    EXPECT_NE(refusal(tail).find("past the end"), std::string::npos);

    tail = good;
    const std::size_t daox = find(tail.bytes, "DAOX");
    // Past the 8 bytes of chunk header and 22 that precede the track entries, the first entry
    // holds its sector size at offset 12, as two bytes: 08 00 is 2048.
    tail.bytes[daox + 8 + 22 + 12] = 0x08; // 2048-byte sectors
    tail.bytes[daox + 8 + 22 + 13] = 0x00;
    EXPECT_NE(refusal(tail).find("not 2352 bytes"), std::string::npos);

    tail = good;
    // Skips the chunk header and the first point to reach the second byte of the second point. In
    // BCD each half must be 0 to 9, and A is not.
    tail.bytes[find(tail.bytes, "CUEX") + 8 + 8 + 1] = 0x1A; // no BCD number
    EXPECT_NE(refusal(tail).find("damaged"), std::string::npos);

    tail = good;
    // The chain offset here is 348 x 2352 = 818496, hex C7D40. Flipping 40 in its lowest byte
    // gives 818432, the start of the 64 zero bytes, where there is no chunk.
    tail.bytes[tail.bytes.size() - 1] ^= 0x40; // the footer points elsewhere
    EXPECT_NE(refusal(tail), "");

    tail = good;
    tail.bytes.resize(tail.bytes.size() - 1);
    // The size shrinks along with the bytes, so the two still agree and the cut footer is the only
    // damage.
    tail.size -= 1;
    EXPECT_NE(refusal(tail).find("no Nero footer"), std::string::npos);
}

TEST(NrgChain, TooManyTracksForLibcdioIsRefused)
{
    // libcdio 2.1 asserts on a chain of more than 4096 bytes.
    const NrgTail tail = nrgTail(nrgTracks(80), 7998);
    // If the trailer ever became more compact, the case could slip under the limit and test
    // nothing.
    ASSERT_GT(tail.bytes.size(), 4096u);
    EXPECT_NE(discErrorOf([&] { parseNrgLayout(tail.bytes, tail.size, "t.nrg"); }).find("too long"),
              std::string::npos);
}

// --- Enhanced CD ------------------------------------------------------------------------

struct GapRow {
    const char *name;
    Toc toc;
    std::int32_t lastSession;
    std::vector<std::int32_t> sectors;
};

class SessionGap : public ::testing::TestWithParam<GapRow>
{
};

TEST_P(SessionGap, TrimsOnlyTheAudioBeforeASecondSessionsData)
{
    Toc toc = GetParam().toc;
    // Lengths come first: the rows give them as 0, and the trim can only shorten lengths already
    // worked out.
    fillTrackLengths(toc);
    trimSessionGap(toc, GetParam().lastSession);
    std::vector<std::int32_t> sectors;
    for (const TocTrack &t : toc.tracks)
        sectors.push_back(t.sectors);
    EXPECT_EQ(sectors, GetParam().sectors);
}

// In the first row track 2 runs from 20000 to 51400, which is 31400 sectors, and the trim takes
// off 11400. In the last row the audio track has only 1000 sectors, less than that gap, and keeps
// them instead of going below zero. The rows between expect the plain distances from start to
// start.
INSTANTIATE_TEST_SUITE_P(
    Parts, SessionGap,
    ::testing::Values(GapRow{"enhanced_cd",
                             Toc{{{1, 0, 0, true}, {2, 20000, 0, true}, {3, 51400, 0, false}},
                                 60000},
                             51400,
                             {20000, 20000, 8600}},
                      GapRow{"single_session",
                             Toc{{{1, 0, 0, true}, {2, 20000, 0, false}}, 30000},
                             0,
                             {20000, 10000}},
                      GapRow{"mixed_mode_is_left_alone",
                             Toc{{{1, 0, 0, false}, {2, 20000, 0, true}}, 30000},
                             20000,
                             {20000, 10000}},
                      GapRow{"audio_second_session_is_left_alone",
                             Toc{{{1, 0, 0, true}, {2, 20000, 0, true}}, 30000},
                             20000,
                             {20000, 10000}},
                      GapRow{"gap_longer_than_the_track",
                             Toc{{{1, 0, 0, true}, {2, 1000, 0, false}}, 30000},
                             1000,
                             {1000, 29000}}),
    disctest::RowName());

// --- cue sheets ----------------------------------------------------------------------------

TEST(CueScan, FollowsFilesAcrossATrack)
{
    const CueScan scan = scanCueSheet("\xEF\xBB\xBFREM COMMENT \"x\"\r\n"
                                      "FILE \"Disc One\\01.bin\" binary\r\n"
                                      "  TRACK 04 AUDIO\r\n    INDEX 01 00:00:00\r\n"
                                      "  TRACK 05 AUDIO\r\n    PREGAP 00:00:10\r\n"
                                      "    INDEX 00 03:00:00\r\n"
                                      "FILE 02.bin MOTOROLA\r\n    INDEX 01 00:00:00\r\n");
    ASSERT_EQ(scan.files.size(), 2u);
    EXPECT_EQ(scan.files[0].name, "Disc One\\01.bin");
    EXPECT_EQ(scan.files[0].type, "BINARY");
    EXPECT_EQ(scan.files[1].name, "02.bin");
    EXPECT_EQ(scan.files[1].type, "MOTOROLA");
    ASSERT_EQ(scan.tracks.size(), 2u);
    EXPECT_EQ(scan.tracks[0].number, 4);
    EXPECT_EQ(scan.tracks[0].fileAtIndex0, -1);
    EXPECT_EQ(scan.tracks[0].fileAtIndex1, 0);
    EXPECT_EQ(scan.tracks[1].number, 5);
    EXPECT_TRUE(scan.tracks[1].pregapLine);
    EXPECT_EQ(scan.tracks[1].fileAtTrack, 0);
    EXPECT_EQ(scan.tracks[1].fileAtIndex0, 0);
    // INDEX 00 of track 5 comes before the second FILE line and INDEX 01 after it, so its pregap
    // ends one file and its audio begins the next.
    EXPECT_EQ(scan.tracks[1].fileAtIndex1, 1);
}

// --- reads -----------------------------------------------------------------------------

TEST(AudioRuns, DataAndSessionGapsStaySilentAndUnread)
{
    // Audio 0..99, a trimmed gap 100..149, data 150..199.
    Toc toc{{{1, 10, 90, true}, {2, 150, 50, false}}, 200};
    std::vector<std::pair<std::int32_t, int>> calls;
    const AudioReader reader = [&](std::int32_t lba, int count, std::uint8_t *out) {
        calls.emplace_back(lba, count);
        std::fill(out, out + static_cast<std::ptrdiff_t>(count) * kBytesPerSector, 0x11);
        // Only the run that starts at 0 returns 1, which has to turn up as the second number of
        // the result.
        return lba == 0 ? 1 : 0;
    };
    std::vector<std::uint8_t> out(300 * kBytesPerSector, 0xEE);
    // Asks for 300 sectors with the lead-out at 200, so 200 are delivered. The silent ones count
    // as read, although the reader is called for just 100.
    const ReadResult result = readAudioRuns(toc, 0, 300, out, reader);
    EXPECT_EQ(result, (ReadResult{200, 1}));
    // The sectors before the first track belong to it.
    EXPECT_EQ(calls, (std::vector<std::pair<std::int32_t, int>>{{0, 10}, {10, 90}}));
    EXPECT_EQ(out[99 * kBytesPerSector], 0x11);
    EXPECT_TRUE(disctest::allZero(out.data() + 100 * kBytesPerSector, 100 * kBytesPerSector));
    EXPECT_EQ(out[200 * kBytesPerSector], 0xEE);
}

} // namespace
