// Tracks mastered with pre-emphasis are reported with the TOC, per track, for every image
// format: generated images with chosen tracks flagged, hand-written sheets that spell the flag
// the other ways their formats allow, and what libcdio itself makes of each.

#include "disc_test_support.h"
#include "support/files.h"
#include "support/temp_folder.h"

#include <cdio/cdio.h>
#include <gtest/gtest.h>

#include <fstream>

using namespace discimage;
using disctest::preemphasisFlags;
using disctest::RowName;
using testkit::TempFolder;

namespace
{

struct FlagRow {
    const char *name;
    Format format;
    bool filePerTrack;
    std::vector<bool> flagged; // one per track
    int dataTrack = 0;         // 1-based; 0: none
};

class PreemphasisFlags : public testing::TestWithParam<FlagRow>
{
protected:
    TempFolder m_dir;
};

TEST_P(PreemphasisFlags, AreReportedPerTrackWithTheToc)
{
    const FlagRow &row = GetParam();
    DiscSpec spec;
    for (std::size_t t = 0; t < row.flagged.size(); ++t) {
        TrackSpec track;
        track.sectors = 75;
        track.pregap = t == 0 ? 0 : 10;
        track.audio = static_cast<int>(t) + 1 != row.dataTrack;
        track.preemphasis = row.flagged[t];
        spec.tracks.push_back(track);
    }
    WriteOptions options;
    options.format = row.format;
    options.filePerTrack = row.filePerTrack;
    const WrittenImage image =
        writeDiscImage(spec, options, m_dir / (std::string("disc") + sheetExtension(row.format)));
    const cdaudio::Toc toc = cdaudio::openDisc(image.sheet.string())->readToc();
    EXPECT_EQ(preemphasisFlags(toc), row.flagged);

    // What libcdio's own cdrdao reader says of the generator's .toc: the same. (Its cue reader
    // ignores the FILE name, and its NRG reader parses the flags but answers every track
    // unflagged (the generic answer, not the image's), so neither is asked; the layer reads
    // both formats itself.)
    if (row.format != Format::Toc)
        return;
    // libcdio 2.1 resolves the .toc's relative FILE from the current folder.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(m_dir.path());
    CdIo_t *cdio = cdio_open(image.sheet.c_str(), DRIVER_CDRDAO);
    std::filesystem::current_path(before);
    ASSERT_NE(cdio, nullptr);
    for (std::size_t t = 0; t < row.flagged.size(); ++t) {
        if (static_cast<int>(t) + 1 == row.dataTrack)
            continue;
        EXPECT_EQ(cdio_get_track_preemphasis(cdio, static_cast<track_t>(t + 1)),
                  row.flagged[t] ? CDIO_TRACK_FLAG_TRUE : CDIO_TRACK_FLAG_FALSE)
            << "track " << t + 1;
    }
    cdio_destroy(cdio);
}

INSTANTIATE_TEST_SUITE_P(
    Images, PreemphasisFlags,
    testing::Values(FlagRow{"CueNone", Format::Cue, false, {false, false, false}},
                    FlagRow{"CueMiddle", Format::Cue, false, {false, true, false}},
                    FlagRow{"CueFirstAndLast", Format::Cue, false, {true, false, true}},
                    FlagRow{"CueAll", Format::Cue, false, {true, true, true}},
                    FlagRow{"CueFilePerTrack", Format::Cue, true, {true, false, true}},
                    FlagRow{"CueDataFirst", Format::Cue, false, {false, true, false}, 1},
                    FlagRow{"TocNone", Format::Toc, false, {false, false, false}},
                    FlagRow{"TocMiddle", Format::Toc, false, {false, true, false}},
                    FlagRow{"TocFirstAndLast", Format::Toc, false, {true, false, true}},
                    FlagRow{"TocAll", Format::Toc, false, {true, true, true}},
                    FlagRow{"NrgNone", Format::Nrg, false, {false, false, false}},
                    FlagRow{"NrgMiddle", Format::Nrg, false, {false, true, false}},
                    FlagRow{"NrgFirstAndLast", Format::Nrg, false, {true, false, true}},
                    FlagRow{"NrgAll", Format::Nrg, false, {true, true, true}},
                    FlagRow{"NrgDataLast", Format::Nrg, false, {true, false, false}, 3}),
    RowName{});

struct SheetRow {
    const char *name;
    const char *extension;
    const char *text; // BIN names the data file, 3 tracks of 75 sectors
    std::vector<bool> flagged;
};

class PreemphasisSheets : public testing::TestWithParam<SheetRow>
{
protected:
    TempFolder m_dir;
};

// The flag as people and other tools write it.
TEST_P(PreemphasisSheets, ReadTheFlagAsTheFormatMeansIt)
{
    const SheetRow &row = GetParam();
    const std::filesystem::path bin = m_dir / "disc.bin";
    {
        std::ofstream out(bin, std::ios::binary);
        const std::vector<char> zeros(std::size_t{225} * kSectorBytes, 1);
        out.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }
    const std::filesystem::path sheet = m_dir / (std::string("disc") + row.extension);
    testkit::writeFile(sheet, row.text);
    EXPECT_EQ(preemphasisFlags(cdaudio::openDisc(sheet.string())->readToc()), row.flagged);
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, PreemphasisSheets,
    testing::Values(SheetRow{"CueAmongOtherFlags",
                             ".cue",
                             "FILE \"disc.bin\" BINARY\n"
                             "  TRACK 01 AUDIO\n    FLAGS DCP PRE\n    INDEX 01 00:00:00\n"
                             "  TRACK 02 AUDIO\n    FLAGS DCP\n    INDEX 01 00:01:00\n"
                             "  TRACK 03 AUDIO\n    FLAGS PRE 4CH\n    INDEX 01 00:02:00\n",
                             {true, false, true}},
                    SheetRow{"TocSameLineAsAnotherFlag",
                             ".toc",
                             "CD_DA\n"
                             "TRACK AUDIO\nCOPY PRE_EMPHASIS\nFILE \"disc.bin\" 00:00:00 00:01:00\n"
                             "TRACK AUDIO\nFILE \"disc.bin\" 00:01:00 00:01:00\n"
                             "TRACK AUDIO\nPRE_EMPHASIS\nFILE \"disc.bin\" 00:02:00 00:01:00\n",
                             {true, false, true}},
                    SheetRow{
                        "TocClearedAgain",
                        ".toc",
                        "CD_DA\n"
                        "TRACK AUDIO\nPRE_EMPHASIS\nNO PRE_EMPHASIS\n"
                        "FILE \"disc.bin\" 00:00:00 00:01:00\n"
                        "TRACK AUDIO\nNO COPY\nPRE_EMPHASIS\nFILE \"disc.bin\" 00:01:00 00:01:00\n"
                        "TRACK AUDIO\nFILE \"disc.bin\" 00:02:00 00:01:00\n",
                        {false, true, false}}),
    RowName{});

TEST(PreemphasisToc, AChangedFlagIsAnotherToc)
{
    cdaudio::Toc plain{{{1, 0, 75, true}}, 75};
    cdaudio::Toc flagged = plain;
    flagged.tracks[0].preemphasis = true;
    EXPECT_NE(plain, flagged);
}

} // namespace
