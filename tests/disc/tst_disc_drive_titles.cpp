// A drive's CD-Text through the disc layer, on the emulated drive: READ TOC format 5 as libcdio's
// Linux driver sends it, Latin-1 packs handed out as UTF-8, by the tracks of the TOC, a track
// without a title leaving the others where they belong.

#include "disc_test_support.h"
#include "emulated_drive.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

using cdaudio::DiscTitles;
using cdaudio::TitleFields;
using emulated_drive::CdTextEntry;
using emulated_drive::DriveState;
using emulated_drive::EmulatedDrive;

namespace cdaudio
{
void PrintTo(const TitleFields &f, std::ostream *os);
void PrintTo(const DiscTitles &t, std::ostream *os);
void PrintTo(const TitleFields &f, std::ostream *os)
{
    *os << '"' << f.title << "\" / \"" << f.performer << '"';
}
void PrintTo(const DiscTitles &t, std::ostream *os)
{
    PrintTo(t.disc, os);
    for (const TitleFields &f : t.tracks) {
        *os << ", ";
        PrintTo(f, os);
    }
}
} // namespace cdaudio

namespace
{

struct CdTextRow {
    const char *name;
    int firstTrack;
    std::vector<CdTextEntry> packs;
    DiscTitles titles;
};

void PrintTo(const CdTextRow &row, std::ostream *os)
{
    *os << row.name;
}

class DriveTitles : public ::testing::TestWithParam<CdTextRow>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EmulatedDrive::loaded()) << "run with the emulated drive preloaded";
    }
    testkit::TempFolder m_dir;
    EmulatedDrive m_drive{m_dir.path()};
};

TEST_P(DriveTitles, ReadFromTheDisc)
{
    m_drive.insert(discimage::audioDisc({300, 300, 300}, GetParam().firstTrack));
    m_drive.change([&](DriveState &s) { s.cdText = GetParam().packs; });
    const auto disc = cdaudio::openDisc("");
    ASSERT_EQ(disc->readToc().tracks.size(), 3u);
    EXPECT_EQ(disc->readTitles(), GetParam().titles);
}

const TitleFields kNone{};

INSTANTIATE_TEST_SUITE_P(
    Drive, DriveTitles,
    ::testing::Values(
        CdTextRow{"none", 1, {}, {}},
        CdTextRow{"disc_and_tracks",
                  1,
                  {{0, 0x80, "Album"}, {0, 0x81, "Band"}, {1, 0x80, "One"}, {3, 0x81, "Guest"}},
                  {{"Album", "Band"}, {{"One", ""}, kNone, {"", "Guest"}}}},
        CdTextRow{"latin1_packs",
                  1,
                  {{0, 0x80, "Caf\xE9"}, {2, 0x80, "Na\xEFve"}},
                  {{"Caf\xC3\xA9", ""}, {kNone, {"Na\xC3\xAFve", ""}, kNone}}},
        CdTextRow{"a_track_without_title",
                  1,
                  {{0, 0x80, "Cafe"}, {2, 0x80, "Naive"}},
                  {{"Cafe", ""}, {kNone, {"Naive", ""}, kNone}}},
        CdTextRow{"no_disc_title",
                  1,
                  {{1, 0x80, "One"}, {3, 0x80, "Three"}},
                  {kNone, {{"One", ""}, kNone, {"Three", ""}}}},
        CdTextRow{
            "across_packs_and_repeated",
            1,
            {{1, 0x80, "A Title Longer Than Two Packs Of Text"},
             {2, 0x80, "Next"},
             {1, 0x81, "Band"},
             {2, 0x81, "\t"}},
            {kNone, {{"A Title Longer Than Two Packs Of Text", "Band"}, {"Next", "Band"}, kNone}}},
        // CD-Text names tracks by their number on the disc, the layer by their place.
        CdTextRow{"first_track_5",
                  5,
                  {{5, 0x80, "Five"}, {7, 0x80, "Seven"}},
                  {kNone, {{"Five", ""}, kNone, {"Seven", ""}}}}),
    disctest::RowName());

} // namespace
