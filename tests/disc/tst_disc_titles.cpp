// What a disc image says of itself: cue TITLE/PERFORMER and .toc CD_TEXT, at disc and track
// level, in UTF-8 or Latin-1 (a cue sheet also in UTF-16), read through openDisc() and always
// handed out as UTF-8.

#include "disc_test_support.h"
#include "support/files.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <tuple>

using cdaudio::DiscTitles;
using cdaudio::TitleFields;
using discimage::Format;
using discimage::Titles;

namespace
{

struct TitlesRow {
    const char *name;
    Titles disc;                // as written, bytes as given
    std::vector<Titles> tracks; // for the first tracks of a three-track disc
    DiscTitles read;            // as the disc layer must hand them out
};

const TitleFields kNone{};

const TitlesRow kTitleRows[] = {
    {"none", {}, {}, {}},
    {"disc_only", {"Album", "Band"}, {}, {{"Album", "Band"}, {kNone, kNone, kNone}}},
    {"tracks_only",
     {},
     {{"One", ""}, {"", "Guest"}, {"Three", "Trio"}},
     {kNone, {{"One", ""}, {"", "Guest"}, {"Three", "Trio"}}}},
    {"disc_and_some_tracks",
     {"Album", ""},
     {{}, {"Two", "Duo"}},
     {{"Album", ""}, {kNone, {"Two", "Duo"}, kNone}}},
    {"utf8",
     {"Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC", "Mot\xC3\xB6rhead"},
     {{"\xF0\x9F\x8E\xB5 Na\xC3\xAFve", ""}},
     {{"Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC", "Mot\xC3\xB6rhead"},
      {{"\xF0\x9F\x8E\xB5 Na\xC3\xAFve", ""}, kNone, kNone}}},
    {"latin1",
     {"Caf\xE9", "Mot\xF6rhead"},
     {{"Na\xEFve \xBD", ""}},
     {{"Caf\xC3\xA9", "Mot\xC3\xB6rhead"}, {{"Na\xC3\xAFve \xC2\xBD", ""}, kNone, kNone}}},
    // A UTF-8 lead byte followed by no continuation is Latin-1 text.
    {"latin1_with_a_utf8_lead_byte", {"\xC3(", ""}, {}, {{"\xC3\x83(", ""}, {kNone, kNone, kNone}}},
};

void PrintTo(const TitlesRow &row, std::ostream *os)
{
    *os << row.name;
}

class ImageTitles : public ::testing::TestWithParam<std::tuple<Format, TitlesRow>>
{
};

TEST_P(ImageTitles, ReadAsUtf8ForEveryTrack)
{
    const auto &[format, row] = GetParam();
    testkit::TempFolder dir;
    discimage::DiscSpec spec = discimage::audioDisc({75, 150, 75});
    spec.titles = row.disc;
    for (std::size_t i = 0; i < row.tracks.size(); ++i)
        spec.tracks[i].titles = row.tracks[i];
    discimage::WriteOptions options;
    options.format = format;
    const auto image = discimage::writeDiscImage(
        spec, options, dir / (std::string("t") + discimage::sheetExtension(format)));

    const auto disc = cdaudio::openDisc(image.sheet.string());
    ASSERT_EQ(disc->readToc().tracks.size(), 3u);
    const DiscTitles titles = disc->readTitles();
    EXPECT_EQ(titles.disc.title, row.read.disc.title);
    EXPECT_EQ(titles.disc.performer, row.read.disc.performer);
    ASSERT_EQ(titles.tracks.size(), row.read.tracks.size());
    for (std::size_t i = 0; i < titles.tracks.size(); ++i) {
        EXPECT_EQ(titles.tracks[i].title, row.read.tracks[i].title) << "track " << i + 1;
        EXPECT_EQ(titles.tracks[i].performer, row.read.tracks[i].performer) << "track " << i + 1;
    }
    EXPECT_EQ(titles.empty(), row.disc.empty() && row.tracks.empty());
}

std::string titlesRowName(const ::testing::TestParamInfo<std::tuple<Format, TitlesRow>> &info)
{
    const char *format = std::get<0>(info.param) == Format::Cue ? "cue_" : "toc_";
    return format + std::string(std::get<1>(info.param).name);
}

INSTANTIATE_TEST_SUITE_P(Images, ImageTitles,
                         ::testing::Combine(::testing::Values(Format::Cue, Format::Toc),
                                            ::testing::ValuesIn(kTitleRows)),
                         titlesRowName);

// Sheets as rippers write them: unquoted fields, CRLF line ends, REM lines, a FILE line
// between the disc's fields.
TEST(CueSheetTitles, HandWrittenForms)
{
    testkit::TempFolder dir;
    discimage::writeDiscImage(discimage::audioDisc({75, 75}), {}, dir / "plain.cue");
    testkit::writeFile(dir / "hand.cue", "REM GENRE Rock\r\n"
                                         "PERFORMER Some Band  \r\n"
                                         "FILE \"plain.bin\" BINARY\r\n"
                                         "TITLE \"Late Title\"\r\n"
                                         "  TRACK 01 AUDIO\r\n"
                                         "    TITLE Opening Song\r\n"
                                         "    INDEX 01 00:00:00\r\n"
                                         "  TRACK 02 AUDIO\r\n"
                                         "    PERFORMER \"\"\r\n"
                                         "    INDEX 01 00:01:00\r\n");
    const auto disc = cdaudio::openDisc((dir / "hand.cue").string());
    const DiscTitles titles = disc->readTitles();
    EXPECT_EQ(titles.disc, (TitleFields{"Late Title", "Some Band"}));
    ASSERT_EQ(titles.tracks.size(), 2u);
    EXPECT_EQ(titles.tracks[0], (TitleFields{"Opening Song", ""}));
    EXPECT_EQ(titles.tracks[1], kNone);
}

// A sheet rewritten in place is a new disc: the next readToc() brings its titles, not the old.
TEST(CueSheetTitles, FollowTheSheetAfterAChange)
{
    testkit::TempFolder dir;
    discimage::DiscSpec spec = discimage::audioDisc({75});
    spec.titles = {"First", ""};
    discimage::writeDiscImage(spec, {}, dir / "c.cue");
    const auto disc = cdaudio::openDisc((dir / "c.cue").string());
    EXPECT_EQ(disc->readTitles().disc.title, "First");

    spec.titles = {"Second, longer", ""};
    discimage::writeDiscImage(spec, {}, dir / "c.cue");
    disc->readToc();
    EXPECT_EQ(disc->readTitles().disc.title, "Second, longer");
}

// A sheet saved in UTF-16 with its byte-order mark reads as the same sheet in UTF-8 does: the
// same tracks, the same audio, the same titles (non-Latin ones and one past U+FFFF included).
struct Utf16Row {
    const char *name;
    discimage::SheetEncoding encoding;
    bool filePerTrack;
};

class Utf16Sheet : public ::testing::TestWithParam<Utf16Row>
{
};

TEST_P(Utf16Sheet, ReadsAsItsUtf8Twin)
{
    testkit::TempFolder dir;
    discimage::DiscSpec spec = discimage::audioDisc({75, 150, 75});
    spec.tracks[1].pregap = 30;
    spec.titles = {"Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC", "Mot\xC3\xB6rhead"};
    spec.tracks[0].titles = {"\xF0\x9D\x84\x9E Clef", ""};
    spec.tracks[2].titles = {"", "Gast"};
    discimage::WriteOptions options;
    options.filePerTrack = GetParam().filePerTrack;
    const auto twin = discimage::writeDiscImage(spec, options, dir / "utf8.cue");
    options.sheetEncoding = GetParam().encoding;
    const auto image = discimage::writeDiscImage(spec, options, dir / "utf16.cue");
    ASSERT_NE(testkit::readFile(image.sheet), testkit::readFile(twin.sheet));

    const auto expected = cdaudio::openDisc(twin.sheet.string());
    const auto disc = cdaudio::openDisc(image.sheet.string());
    const cdaudio::Toc toc = disc->readToc();
    EXPECT_EQ(toc, expected->readToc());
    ASSERT_EQ(toc.tracks.size(), 3u);
    EXPECT_EQ(toc.tracks[1].start, 75 + 30);
    const DiscTitles titles = disc->readTitles();
    EXPECT_EQ(titles.disc,
              (TitleFields{"Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC", "Mot\xC3\xB6rhead"}));
    EXPECT_EQ(titles.tracks,
              (std::vector<TitleFields>{{"\xF0\x9D\x84\x9E Clef", ""}, kNone, {"", "Gast"}}));
    const disctest::Read read = disctest::readSectors(*disc, 0, toc.leadout);
    EXPECT_EQ(disctest::patternMismatch(read.bytes, 0, toc.leadout), "");
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, Utf16Sheet,
    ::testing::Values(Utf16Row{"little_endian", discimage::SheetEncoding::Utf16LittleEndian, false},
                      Utf16Row{"big_endian", discimage::SheetEncoding::Utf16BigEndian, false},
                      Utf16Row{"little_endian_file_per_track",
                               discimage::SheetEncoding::Utf16LittleEndian, true}),
    disctest::RowName());

// UTF-16 as rippers and editors leave it: CRLF line ends and unquoted fields; a surrogate
// without its other half stands as U+FFFD; a text cut in half a code unit is refused, saying so.
TEST(Utf16Sheet, HandWrittenAndDamaged)
{
    testkit::TempFolder dir;
    discimage::writeDiscImage(discimage::audioDisc({75, 75}), {}, dir / "plain.cue");
    const std::u16string sheet = u"\uFEFFPERFORMER Band\r\n"
                                 u"FILE \"plain.bin\" BINARY\r\n"
                                 u"  TRACK 01 AUDIO\r\n"
                                 u"    TITLE \"Lone \xD834 half\"\r\n"
                                 u"    INDEX 01 00:00:00\r\n"
                                 u"  TRACK 02 AUDIO\r\n"
                                 u"    INDEX 01 00:01:00\r\n";
    testkit::writeFile(dir / "hand.cue", disctest::utf16Bytes(sheet, false));
    const auto disc = cdaudio::openDisc((dir / "hand.cue").string());
    EXPECT_EQ(disc->readToc().tracks.size(), 2u);
    const DiscTitles titles = disc->readTitles();
    EXPECT_EQ(titles.disc, (TitleFields{"", "Band"}));
    ASSERT_EQ(titles.tracks.size(), 2u);
    EXPECT_EQ(titles.tracks[0], (TitleFields{"Lone \xEF\xBF\xBD half", ""}));

    testkit::writeFile(dir / "cut.cue", disctest::utf16Bytes(sheet, false) + '\n');
    EXPECT_EQ(disctest::discErrorOf([&] { cdaudio::openDisc((dir / "cut.cue").string()); }),
              "The cue sheet " + (dir / "cut.cue").string() +
                  " cannot be played: its UTF-16 text ends in the middle of a character.");
}

TEST(NeroImageTitles, NoneWithoutCdText)
{
    testkit::TempFolder dir;
    discimage::WriteOptions options;
    options.format = Format::Nrg;
    discimage::writeDiscImage(discimage::audioDisc({75, 75}), options, dir / "n.nrg");
    EXPECT_TRUE(cdaudio::openDisc((dir / "n.nrg").string())->readTitles().empty());
}

} // namespace
