// The generator itself: the pattern names every place, layouts follow what was asked for, output is
// deterministic and impossible discs are refused.

#include "disc_test_support.h"
#include "support/files.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace discimage;

namespace
{

TEST(DiscPattern, EveryPlaceDecodesToItself)
{
    // The list takes in sector 111 because its frame 268 is frame 111 x 588 + 268 = 65536 of the
    // disc, the first count that no longer fits in 16 bits. 333000 sectors are 74 minutes at 75 a
    // second.
    const std::int32_t places[] = {0, 1, 111, 112, 4500, 333000 - 1, kMaxSectors - 1};
    for (const std::int32_t lba : places) {
        for (const int frame : {0, 1, 293, 587}) {
            const auto bytes = expectedFrame(lba, frame);
            const auto decoded = decodeFrame(bytes);
            ASSERT_TRUE(decoded) << lba << ":" << frame;
            EXPECT_EQ(*decoded, (FramePlace{lba, frame}));
        }
    }
}

TEST(DiscPattern, SilenceAndDataAreNotAudio)
{
    // All-zero bytes must not decode to a place, or a reader that hands out silence instead of
    // audio would seem to deliver the pattern.
    const std::array<std::uint8_t, 4> silence{};
    EXPECT_FALSE(decodeFrame(silence));
    std::array<std::uint8_t, kSectorBytes> data{};
    // Data is checked in the same four-byte steps as audio, so f = 587 covers bytes 2348 to 2351,
    // the end of the sector.
    fillDataSector(20, data);
    for (int f = 0; f < kFramesPerSector; ++f)
        EXPECT_FALSE(decodeFrame(std::span<const std::uint8_t, 4>(data.data() + f * 4, 4))) << f;
}

TEST(DiscPattern, NeighbouringFramesDiffer)
{
    // A read off by one frame or one sector must show.
    EXPECT_NE(expectedFrame(10, 0), expectedFrame(10, 1));
    EXPECT_NE(expectedFrame(10, 587), expectedFrame(11, 587));
    // Places 2^16 frames apart share their left channel; the right one tells them apart.
    EXPECT_NE(expectedFrame(0, 0), expectedFrame(111, 268));
}

// One disc and the layout worked out for it by hand. A track in `spec` is written as length,
// pregap, audio; one in `tracks` as number, index0, start, sectors, audio.
struct LayoutRow {
    const char *name;
    DiscSpec spec;
    std::vector<TrackLayout> tracks;
    std::int32_t leadout;
};

class Layout : public ::testing::TestWithParam<LayoutRow>
{
};

TEST_P(Layout, PlacesTracksAsAPlayerReportsThem)
{
    const DiscLayout layout = layoutOf(GetParam().spec);
    // The loop indexes both lists by the same i, so unequal lengths must stop the test here.
    ASSERT_EQ(layout.tracks.size(), GetParam().tracks.size());
    for (std::size_t i = 0; i < layout.tracks.size(); ++i) {
        const TrackLayout &got = layout.tracks[i];
        const TrackLayout &want = GetParam().tracks[i];
        EXPECT_EQ(got.number, want.number) << i;
        EXPECT_EQ(got.index0, want.index0) << i;
        EXPECT_EQ(got.start, want.start) << i;
        // A track's length runs from its own start to the start of the next track, or to the
        // lead-out for the last. It includes the following pregap and not its own.
        EXPECT_EQ(got.sectors, want.sectors) << i;
        EXPECT_EQ(got.audio, want.audio) << i;
    }
    EXPECT_EQ(layout.leadout, GetParam().leadout);
}

// In the pregap row track 2 has index0 at 100 and starts 10 later at 110, so track 1 is reported
// with 110 sectors. Track 3 follows at 110 + 50 = 160, starts at 165, and 165 + 70 gives the
// lead-out at 235. A pregap on the first track has no track before it to count to: the track keeps
// its 100 sectors, starts at 30, and the lead-out moves to 130.
INSTANTIATE_TEST_SUITE_P(
    Writer, Layout,
    ::testing::Values(
        LayoutRow{"plain",
                  audioDisc({180, 240, 300}),
                  {{1, 0, 0, 180, true}, {2, 180, 180, 240, true}, {3, 420, 420, 300, true}},
                  720},
        LayoutRow{"pregaps_count_to_the_track_before",
                  DiscSpec{{{100, 0, true}, {50, 10, true}, {70, 5, true}}, 1},
                  {{1, 0, 0, 110, true}, {2, 100, 110, 55, true}, {3, 160, 165, 70, true}},
                  235},
        LayoutRow{
            "first_track_pregap", DiscSpec{{{100, 30, true}}, 1}, {{1, 0, 30, 100, true}}, 130},
        LayoutRow{"numbered_from_7",
                  audioDisc({10, 20}, 7),
                  {{7, 0, 0, 10, true}, {8, 10, 10, 20, true}},
                  30}),
    disctest::RowName());

TEST(DiscWriter, RefusesDiscsNoCdHolds)
{
    EXPECT_THROW(layoutOf(DiscSpec{}), std::invalid_argument);
    EXPECT_THROW(layoutOf(audioDisc({0})), std::invalid_argument);
    // Two tracks counted from 99 would need a track 100, and a CD has only two digits for the
    // number.
    EXPECT_THROW(layoutOf(audioDisc({10, 10}, 99)), std::invalid_argument);
    // The limit is on the sum of the tracks, here one sector too many.
    EXPECT_THROW(layoutOf(audioDisc({kMaxSectors, 1})), std::invalid_argument);
    // The accepted side of the limit: tracks 1 to 99 use up the numbers, and one sector each is
    // enough.
    EXPECT_NO_THROW(layoutOf(audioDisc(std::vector<std::int32_t>(99, 1))));
}

TEST(DiscWriter, TocCannotNumberFromAnythingButOne)
{
    testkit::TempFolder dir;
    WriteOptions options;
    options.format = Format::Toc;
    // The TRACK lines of a .toc carry no number, as the expected sheets further down show, so a
    // disc starting at 2 could not be told from one starting at 1.
    EXPECT_THROW(writeDiscImage(audioDisc({10}, 2), options, dir / "x.toc"), std::invalid_argument);
}

TEST(DiscWriter, SameSpecWritesSameBytes)
{
    testkit::TempFolder dir;
    DiscSpec spec{{{30, 0, false}, {40, 7, true}, {25, 3, true}}, 1};
    for (const Format format : {Format::Cue, Format::Toc, Format::Nrg}) {
        WriteOptions options;
        options.format = format;
        // Both writes go to one path, because a sheet can name its data file and another path
        // would then change its text.
        const WrittenImage a = writeDiscImage(spec, options, dir / "a.img");
        // Read back before the second write replaces the files. Where no data file is listed, the
        // path in `sheet` is read in its place.
        const std::string first = testkit::readFile(a.dataFiles.empty() ? a.sheet : a.dataFiles[0]);
        const std::string sheet = testkit::readFile(a.sheet);
        const WrittenImage b = writeDiscImage(spec, options, dir / "a.img");
        EXPECT_EQ(testkit::readFile(b.dataFiles.empty() ? b.sheet : b.dataFiles[0]), first);
        EXPECT_EQ(testkit::readFile(b.sheet), sheet);
        // Two empty files would also compare equal.
        EXPECT_FALSE(first.empty());
    }
}

TEST(DiscWriter, CueDataHoldsThePatternAtEveryPlace)
{
    testkit::TempFolder dir;
    const WrittenImage image =
        writeDiscImage(DiscSpec{{{20, 0, true}, {15, 4, true}}, 1}, {}, dir / "d.cue");
    const std::string data = testkit::readFile(image.dataFiles.at(0));
    // 20 sectors, the 4 of the second pregap, then 15. The pregap is in the file as real sectors,
    // so byte n x 2352 of the file belongs to disc place n.
    ASSERT_EQ(data.size(), 39u * kSectorBytes);
    std::vector<std::uint8_t> bytes(data.begin(), data.end());
    EXPECT_EQ(disctest::patternMismatch(bytes, 0, 39), "");
}

TEST(DiscWriter, FilePerTrackSplitsAtEachTracksPregap)
{
    testkit::TempFolder dir;
    WriteOptions options;
    options.filePerTrack = true;
    // Numbering from 3 makes the second file track 4, so its name shows that files take the
    // track's number and not their position.
    const WrittenImage image = writeDiscImage(
        DiscSpec{{{20, 0, true}, {15, 4, true}, {9, 2, true}}, 3}, options, dir / "album.cue");
    ASSERT_EQ(image.dataFiles.size(), 3u);
    EXPECT_EQ(image.dataFiles[1].filename(), "album-04.bin");
    EXPECT_EQ(std::filesystem::file_size(image.dataFiles[0]), 20u * kSectorBytes);
    // A file holds its own track's pregap before the track itself: 4 + 15 = 19 sectors here and 2
    // + 9 = 11 below.
    EXPECT_EQ(std::filesystem::file_size(image.dataFiles[1]), 19u * kSectorBytes);
    EXPECT_EQ(std::filesystem::file_size(image.dataFiles[2]), 11u * kSectorBytes);
    const std::string second = testkit::readFile(image.dataFiles[1]);
    // The second file starts with the pregap of track 4, at disc place 20.
    EXPECT_EQ(disctest::patternMismatch({second.begin(), second.end()}, 20, 19), "");
}

// Titles land where cue sheets and cdrdao put them: disc fields before the first FILE, track
// fields right after their TRACK line, bytes as given (here a Latin-1 "é").
TEST(DiscWriterTitles, CueSheetCarriesDiscAndTrackFields)
{
    testkit::TempFolder dir;
    DiscSpec spec = audioDisc({10, 20});
    spec.titles = {"Caf\xE9", "Band"};
    // An empty field writes no line: track 2 gets a TITLE and no PERFORMER.
    spec.tracks[1].titles = {"Two", ""};
    writeDiscImage(spec, {}, dir / "t.cue");
    // Track 2 begins after 10 sectors, which is frame 10 of second 0 at 75 frames a second, hence
    // 00:00:10. Without pregaps there is no INDEX 00.
    EXPECT_EQ(testkit::readFile(dir / "t.cue"), "TITLE \"Caf\xE9\"\n"
                                                "PERFORMER \"Band\"\n"
                                                "FILE \"t.bin\" BINARY\n"
                                                "  TRACK 01 AUDIO\n"
                                                "    INDEX 01 00:00:00\n"
                                                "  TRACK 02 AUDIO\n"
                                                "    TITLE \"Two\"\n"
                                                "    INDEX 01 00:00:10\n");
}

// The disc's CD_TEXT block of a .toc where only tracks have titles, between blank lines.
const std::string kNoDiscTitles =
    "\nCD_TEXT {\n  LANGUAGE_MAP { 0 : EN }\n  LANGUAGE 0 {\n  }\n}\n\n";

TEST(DiscWriterTitles, TocCarriesCdTextBlocks)
{
    testkit::TempFolder dir;
    DiscSpec spec = audioDisc({10});
    spec.tracks[0].titles = {"One", "Singer"};
    WriteOptions options;
    options.format = Format::Toc;
    writeDiscImage(spec, options, dir / "t.toc");
    // The disc's block maps the language even when only a track has titles.
    EXPECT_EQ(testkit::readFile(dir / "t.toc"), "CD_DA\n" + kNoDiscTitles +
                                                    "TRACK AUDIO\n"
                                                    "CD_TEXT {\n"
                                                    "  LANGUAGE 0 {\n"
                                                    "    TITLE \"One\"\n"
                                                    "    PERFORMER \"Singer\"\n"
                                                    "  }\n"
                                                    "}\n"
                                                    "FILE \"t.bin\" 00:00:00 00:00:10\n");
}

// A rip as whipper writes it, an Enhanced CD's data track beside it: one WAVE file with
// sample-count starts, the pregaps as SILENCE or ZERO before a START, the data track a MODE1
// DATAFILE of 2048-byte sectors, CATALOG, ISRC and titles with cdrdao's escapes.
TEST(DiscWriterToc, WhipperStyleWithADataFile)
{
    testkit::TempFolder dir;
    // The 75 sectors of track 1 are one second, so track 2 starts at sample 75 x 588 = 44100 of
    // the WAVE file. Pregaps are left out of that file: with the first 30 sectors stored too, the
    // start would be 61740.
    DiscSpec spec{{{75, 30, true}, {10, 0, true}, {20, 150, false}}};
    spec.catalog = "0724349826420";
    spec.tracks[0].isrc = "GBAYE0000001";
    // Byte E9 is 351 in octal; quotes and backslashes come out with a backslash before them.
    spec.tracks[1].titles = {"Jos\xE9 \"Q\" \\", ""};
    WriteOptions options;
    options.format = Format::Toc;
    options.wave = true;
    options.dataFiles = true;
    options.octalTitles = true;
    options.pregaps = PregapForm::Silence;
    const WrittenImage image = writeDiscImage(spec, options, dir / "rip.toc");
    EXPECT_EQ(testkit::readFile(dir / "rip.toc"), "CD_ROM\n"
                                                  "CATALOG \"0724349826420\"\n" +
                                                      kNoDiscTitles +
                                                      "TRACK AUDIO\n"
                                                      "ISRC \"GBAYE0000001\"\n"
                                                      "SILENCE 00:00:30\n"
                                                      "START\n"
                                                      "FILE \"rip.wav\" 0 00:01:00\n"
                                                      "\n"
                                                      "TRACK AUDIO\n"
                                                      "CD_TEXT {\n"
                                                      "  LANGUAGE 0 {\n"
                                                      "    TITLE \"Jos\\351 \\\"Q\\\" \\\\\"\n"
                                                      "  }\n"
                                                      "}\n"
                                                      "FILE \"rip.wav\" 44100 00:00:10\n"
                                                      "\n"
                                                      "TRACK MODE1\n"
                                                      "ZERO MODE1 00:02:00\n"
                                                      "START\n"
                                                      "DATAFILE \"rip_03.data\" 00:00:20\n");
    ASSERT_EQ(image.dataFiles.size(), 2u);
    // The WAVE header and 85 sectors of audio; the data file's 20 sectors of user data.
    EXPECT_EQ(std::filesystem::file_size(dir / "rip.wav"), 44u + 85u * kSectorBytes);
    EXPECT_EQ(std::filesystem::file_size(dir / "rip_03.data"), 20u * 2048u);
    // A WAVE file holds audio only, so the same disc is refused once its data track may not have a
    // file of its own.
    options.dataFiles = false;
    EXPECT_THROW(writeDiscImage(spec, options, dir / "no.toc"), std::invalid_argument);
}

// A sheet in UTF-16, byte-order mark first, in either byte order.
TEST(DiscWriterTitles, CueSheetInUtf16)
{
    // U+1D11E lies beyond 16 bits, so it has to become the surrogate pair D834 DD1E, two units
    // that each follow the byte order of the sheet.
    const std::u16string text = u"\uFEFFTITLE \"Caf\u00E9 \U0001D11E\"\n"
                                u"FILE \"t.bin\" BINARY\n"
                                u"  TRACK 01 AUDIO\n"
                                u"    INDEX 01 00:00:00\n";
    for (const bool big : {false, true}) {
        testkit::TempFolder dir;
        DiscSpec spec = audioDisc({10});
        // Titles for a UTF-16 sheet are handed over as UTF-8: C3 A9 is U+00E9 and F0 9D 84 9E is
        // U+1D11E.
        spec.titles = {"Caf\xC3\xA9 \xF0\x9D\x84\x9E", ""};
        WriteOptions options;
        options.sheetEncoding =
            big ? SheetEncoding::Utf16BigEndian : SheetEncoding::Utf16LittleEndian;
        writeDiscImage(spec, options, dir / "t.cue");
        EXPECT_EQ(testkit::readFile(dir / "t.cue"), disctest::utf16Bytes(text, big))
            << (big ? "big" : "little");
    }
}

struct RefusedRow {
    const char *name;
    Format format;
    Titles disc;
    Titles track;
    SheetEncoding encoding = SheetEncoding::Utf8;
};

class RefusedTitles : public ::testing::TestWithParam<RefusedRow>
{
};

TEST_P(RefusedTitles, WriteNothing)
{
    testkit::TempFolder dir;
    DiscSpec spec = audioDisc({10, 10});
    spec.titles = GetParam().disc;
    spec.tracks[1].titles = GetParam().track;
    WriteOptions options;
    options.format = GetParam().format;
    options.sheetEncoding = GetParam().encoding;
    EXPECT_THROW(writeDiscImage(spec, options, dir / "r.img"), std::invalid_argument);
    // The refusal must leave no sheet or data file behind, or a failed call could be taken for a
    // finished image.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// A quote would end the title early, and a newline would break its line in the sheet. The
// backslash is refused with the default title form, while the whipper-style test writes one with
// octalTitles set. The nrg row has a plain title, so there it is the title itself that is refused.
// A lone E9 is not valid UTF-8 and cannot be converted; C3 and A9 would make one letter if the
// fields were joined, but neither is valid alone.
INSTANTIATE_TEST_SUITE_P(Writer, RefusedTitles,
                         ::testing::Values(RefusedRow{"quote", Format::Cue, {"a\"b", ""}, {}},
                                           RefusedRow{"backslash", Format::Toc, {}, {"", "a\\b"}},
                                           RefusedRow{"newline", Format::Cue, {}, {"a\nb", ""}},
                                           RefusedRow{"nrg", Format::Nrg, {}, {"One", ""}},
                                           RefusedRow{"latin1_in_utf16",
                                                      Format::Cue,
                                                      {},
                                                      {"Caf\xE9", ""},
                                                      SheetEncoding::Utf16BigEndian},
                                           // Each field is a string of its own in the sheet.
                                           RefusedRow{"utf8_split_between_fields",
                                                      Format::Cue,
                                                      {"Caf\xC3", "\xA9 Band"},
                                                      {},
                                                      SheetEncoding::Utf16LittleEndian}),
                         disctest::RowName());

} // namespace
