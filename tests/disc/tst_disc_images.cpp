// Generated images of every format open through openDisc() with the right table of contents,
// and every sector reads back as the generator wrote it.

#include "disc_test_support.h"
#include "support/files.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using cdaudio::Disc;
using cdaudio::openDisc;
using cdaudio::Toc;
using cdaudio::TocTrack;
using disctest::patternMismatch;
using disctest::readSectors;
using testkit::TempFolder;
using namespace discimage;

namespace
{

// The expected table is written out, not taken from layoutOf(), so a mistake in the layout cannot
// confirm itself.
struct ImageRow {
    const char *name;
    DiscSpec spec;
    WriteOptions options;
    Toc toc;
};

WriteOptions as(Format format, std::string dataName = {}, bool filePerTrack = false)
{
    WriteOptions options;
    options.format = format;
    options.dataName = std::move(dataName);
    options.filePerTrack = filePerTrack;
    return options;
}

std::string sheetName(Format format)
{
    return std::string("disc") + sheetExtension(format);
}

// The places a player must hand out as silence: a data track from its pregap up to the next
// track's start (the pregap of an audio track after it is silent too: a TOC cannot tell
// where the data ends).
std::vector<std::int32_t> silentPlaces(const DiscSpec &spec)
{
    std::vector<std::int32_t> silent;
    const DiscLayout layout = layoutOf(spec);
    for (std::size_t i = 0; i < spec.tracks.size(); ++i) {
        if (spec.tracks[i].audio)
            continue;
        // For kMixedMode this gives places 0 to 449: 300 data sectors and the 150 of the next
        // pregap. In kEnhanced the data track is the last, so its end is the lead-out and the
        // places are 223 to 572.
        const std::int32_t end =
            i + 1 < spec.tracks.size() ? layout.tracks[i + 1].start : layout.leadout;
        for (std::int32_t p = layout.tracks[i].index0; p < end; ++p)
            silent.push_back(p);
    }
    return silent;
}

const DiscSpec kThree = audioDisc({180, 240, 300});
const DiscSpec kPregaps{{{100, 0, true}, {50, 10, true}, {70, 5, true}}, 1};
const DiscSpec kMixedMode{{{300, 0, false}, {100, 150, true}, {80, 2, true}}, 1};
const DiscSpec kEnhanced{{{100, 0, true}, {120, 3, true}, {200, 150, false}}, 1};

const Toc kThreeToc{{{1, 0, 180, true}, {2, 180, 240, true}, {3, 420, 300, true}}, 720};
const Toc kPregapsToc{{{1, 0, 110, true}, {2, 110, 55, true}, {3, 165, 70, true}}, 235};
// A data track's length takes in the next pregap just as an audio track's does: 300 + 150 = 450,
// then 100 + 2 = 102.
const Toc kMixedToc{{{1, 0, 450, false}, {2, 450, 102, true}, {3, 552, 80, true}}, 632};
// The 150 sectors before the data count to audio track 2, 120 + 150 = 270, although they are
// expected to read as silence.
const Toc kEnhancedToc{{{1, 0, 103, true}, {2, 103, 270, true}, {3, 373, 200, false}}, 573};

class ImageToc : public ::testing::TestWithParam<ImageRow>
{
protected:
    TempFolder m_dir;
};

TEST_P(ImageToc, OpensWithItsTableOfContentsAndReadsBackEverySector)
{
    const ImageRow &row = GetParam();
    const WrittenImage image =
        writeDiscImage(row.spec, row.options, m_dir / sheetName(row.options.format));
    const std::unique_ptr<Disc> disc = openDisc(image.sheet.string());
    EXPECT_EQ(disc->mediaState(), cdaudio::MediaState::Ready);
    EXPECT_FALSE(disc->mediaChanged());
    EXPECT_FALSE(disc->canEject());
    const Toc toc = disc->readToc();
    EXPECT_EQ(toc, row.toc);

    const std::vector<std::int32_t> silent = silentPlaces(row.spec);
    // Reads one second at a time from place 0, not from the first track's start, so a pregap
    // before track 1 is checked as well. On a disc of 720 sectors the tenth read, at 675, has only
    // 45 left.
    for (std::int32_t lba = 0; lba < toc.leadout; lba += 75) {
        const int count = std::min(75, toc.leadout - lba);
        const disctest::Read read = readSectors(*disc, lba, count);
        EXPECT_EQ(read.result, (cdaudio::ReadResult{count, 0})) << lba;
        EXPECT_EQ(patternMismatch(read.bytes, lba, count, silent), "") << lba;
    }
}

// With a pregap of 33 on track 1 the starts are 33 and 93 and the lead-out 133; places 0 to 32 lie
// before the first track and still have to read back as audio. The file-per-track rows expect the
// same tables as the single-file rows, so the split must not show to a reader. Where the data file
// has a name unlike the sheet's, it can only be found through the sheet's FILE line.
INSTANTIATE_TEST_SUITE_P(
    Formats, ImageToc,
    ::testing::Values(
        ImageRow{"cue", kThree, as(Format::Cue), kThreeToc},
        ImageRow{"cue_naming_another_bin", kThree, as(Format::Cue, "Rip of 2003 (disc 1).bin"),
                 kThreeToc},
        ImageRow{"cue_file_per_track", kPregaps, as(Format::Cue, {}, true), kPregapsToc},
        ImageRow{"cue_pregaps", kPregaps, as(Format::Cue), kPregapsToc},
        ImageRow{"cue_first_track_7", audioDisc({180, 240, 300}, 7), as(Format::Cue),
                 Toc{{{7, 0, 180, true}, {8, 180, 240, true}, {9, 420, 300, true}}, 720}},
        ImageRow{"cue_first_track_pregap", DiscSpec{{{60, 33, true}, {40, 0, true}}, 1},
                 as(Format::Cue), Toc{{{1, 33, 60, true}, {2, 93, 40, true}}, 133}},
        ImageRow{"cue_mixed_mode", kMixedMode, as(Format::Cue), kMixedToc},
        ImageRow{"cue_enhanced", kEnhanced, as(Format::Cue), kEnhancedToc},
        ImageRow{"cue_per_track_mixed", kMixedMode, as(Format::Cue, {}, true), kMixedToc},
        ImageRow{"toc", kThree, as(Format::Toc), kThreeToc},
        ImageRow{"toc_pregaps", kPregaps, as(Format::Toc), kPregapsToc},
        ImageRow{"toc_mixed_mode", kMixedMode, as(Format::Toc), kMixedToc},
        ImageRow{"toc_enhanced", kEnhanced, as(Format::Toc), kEnhancedToc},
        ImageRow{"toc_other_bin", kThree, as(Format::Toc, "audio data.bin"), kThreeToc},
        ImageRow{"nrg", kThree, as(Format::Nrg), kThreeToc},
        ImageRow{"nrg_pregaps", kPregaps, as(Format::Nrg), kPregapsToc},
        ImageRow{"nrg_mixed_mode", kMixedMode, as(Format::Nrg), kMixedToc},
        ImageRow{"nrg_enhanced", kEnhanced, as(Format::Nrg), kEnhancedToc},
        ImageRow{"nrg_first_track_5", audioDisc({50, 60}, 5), as(Format::Nrg),
                 Toc{{{5, 0, 50, true}, {6, 50, 60, true}}, 110}}),
    disctest::RowName());

class ImageReads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const WrittenImage image = writeDiscImage(kThree, {}, m_dir / "three.cue");
        m_disc = openDisc(image.sheet.string());
        // A failed ASSERT in SetUp keeps gtest from running the test body, so the tests may count
        // on an open disc of 720 sectors.
        ASSERT_EQ(m_disc->readToc().leadout, 720);
    }

    // Declared before m_disc and so destroyed after it: the disc is gone before the folder that
    // holds its files.
    TempFolder m_dir;
    std::unique_ptr<Disc> m_disc;
};

TEST_F(ImageReads, StopAtTheLeadOut)
{
    // Of the places 717 to 726 only 717, 718 and 719 lie before the lead-out at 720. The outcome
    // is a short count, not an error.
    disctest::Read read = readSectors(*m_disc, 717, 10);
    EXPECT_EQ(read.result, (cdaudio::ReadResult{3, 0}));
    EXPECT_EQ(patternMismatch(read.bytes, 717, 3), "");
    // Nothing past the three sectors is touched.
    EXPECT_EQ(read.bytes[3 * kSectorBytes], 0xEE);
    EXPECT_EQ(read.bytes.back(), 0xEE);

    // 720 is the lead-out itself, the first place outside, and -150 is where disc time 00:00:00
    // lies. Reads out there give no sectors and throw nothing.
    for (const std::int32_t outside : {720, 721, 100000, -1, -150}) {
        read = readSectors(*m_disc, outside, 4);
        EXPECT_EQ(read.result, (cdaudio::ReadResult{0, 0})) << outside;
    }
}

TEST_F(ImageReads, NeverWriteBeyondTheBuffer)
{
    // The buffer is larger than the span handed over: 2 sectors and 50 bytes are offered, and 50
    // more bytes follow. Two of the five sectors asked for fit, and the spare bytes must not
    // receive part of a third.
    std::vector<std::uint8_t> bytes(2 * kSectorBytes + 100, 0xEE);
    const cdaudio::ReadResult result =
        m_disc->readAudio(10, 5, std::span<std::uint8_t>(bytes.data(), 2 * kSectorBytes + 50));
    EXPECT_EQ(result, (cdaudio::ReadResult{2, 0}));
    EXPECT_EQ(patternMismatch(bytes, 10, 2), "");
    EXPECT_EQ(bytes[2 * kSectorBytes], 0xEE);
    EXPECT_EQ(m_disc->readAudio(10, 0, bytes), (cdaudio::ReadResult{0, 0}));
    // A negative count means nothing to read; it must not turn into a huge unsigned size.
    EXPECT_EQ(m_disc->readAudio(10, -3, bytes), (cdaudio::ReadResult{0, 0}));
}

TEST_F(ImageReads, AcrossTrackBoundaries)
{
    // Places 170 to 469 take in the starts of tracks 2 and 3 at 180 and 420, so one call returns
    // audio of all three.
    const disctest::Read read = readSectors(*m_disc, 170, 300);
    EXPECT_EQ(read.result, (cdaudio::ReadResult{300, 0}));
    EXPECT_EQ(patternMismatch(read.bytes, 170, 300), "");
}

TEST_F(ImageReads, ImagesNeitherEjectNorMindTheSpeed)
{
    m_disc->setReadSpeed(4);
    EXPECT_FALSE(m_disc->canEject());
    EXPECT_THROW(m_disc->eject(), cdaudio::DiscError);
    // Still there and readable afterwards.
    EXPECT_EQ(m_disc->mediaState(), cdaudio::MediaState::Ready);
    EXPECT_EQ(patternMismatch(readSectors(*m_disc, 0, 2).bytes, 0, 2), "");
}

TEST(ImageOpen, BinOpensThroughTheCueBesideIt)
{
    TempFolder dir;
    writeDiscImage(kThree, {}, dir / "album.cue");
    const std::unique_ptr<Disc> disc = openDisc((dir / "album.bin").string());
    EXPECT_EQ(disc->readToc(), kThreeToc);
    // The disc goes by the sheet that was found, not by the file that was asked for.
    EXPECT_EQ(disc->name(), (dir / "album.cue").string());
}

TEST(ImageOpen, RelativeImagePathsResolveFromTheCurrentFolder)
{
    TempFolder dir;
    writeDiscImage(kThree, {}, dir / "album.cue");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    std::unique_ptr<Disc> disc;
    // The current folder belongs to the whole process, so it has to be put back whatever
    // openDisc() does. EXPECT lets the test go on to that line, where an ASSERT would return at
    // once.
    EXPECT_NO_THROW(disc = openDisc("album.cue"));
    std::filesystem::current_path(before);
    ASSERT_TRUE(disc);
    EXPECT_EQ(disc->readToc(), kThreeToc);
}

// A .toc's relative FILE resolves from the .toc's own folder, not the current one, which stays
// as it was; nothing is left in the temporary folder.
TEST(ImageOpen, TocFileResolvesFromItsOwnFolder)
{
    TempFolder dir;
    TempFolder elsewhere;
    TempFolder scratch;
    std::filesystem::create_directory(dir / "rips");
    const WrittenImage image = writeDiscImage(kPregaps, as(Format::Toc), dir / "rips" / "a.toc");
    const std::filesystem::path before = std::filesystem::current_path();
    const char *oldTmp = std::getenv("TMPDIR");
    // Copied because setenv may invalidate the pointer that getenv gave. From here on oldTmp only
    // tells whether the variable was set.
    const std::string savedTmp = oldTmp ? oldTmp : "";
    ::setenv("TMPDIR", scratch.path().c_str(), 1);
    std::filesystem::current_path(elsewhere.path());

    std::unique_ptr<Disc> disc;
    EXPECT_NO_THROW(disc = openDisc(image.sheet.string()));
    EXPECT_EQ(std::filesystem::current_path(), elsewhere.path());

    std::filesystem::current_path(before);
    // An unset TMPDIR and an empty one are different things, so a variable that was not there is
    // removed again.
    if (oldTmp)
        ::setenv("TMPDIR", savedTmp.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    ASSERT_TRUE(disc);
    // Checked while the disc is still open: the temporary file must be gone by the time openDisc()
    // returns.
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path())) << "the temporary .toc is left";
    EXPECT_EQ(disc->readToc(), kPregapsToc);
    const disctest::Read read = readSectors(*disc, 100, 20);
    EXPECT_EQ(patternMismatch(read.bytes, 100, 20), "");
}

TEST(ImageOpen, NinetyNineTracks)
{
    TempFolder dir;
    const DiscSpec spec = audioDisc(std::vector<std::int32_t>(99, 10));
    for (const Format format : {Format::Cue, Format::Toc}) {
        const WrittenImage image = writeDiscImage(spec, as(format), dir / sheetName(format));
        const Toc toc = openDisc(image.sheet.string())->readToc();
        ASSERT_EQ(toc.tracks.size(), 99u);
        // 98 tracks of 10 sectors come before track 99, which puts its start at 980.
        EXPECT_EQ(toc.tracks.back(), (TocTrack{99, 980, 10, true}));
        EXPECT_EQ(toc.leadout, 990);
    }
    // libcdio 2.1 has room for the chunks of 68 tracks at most.
    const WrittenImage nrg = writeDiscImage(spec, as(Format::Nrg), dir / "disc.nrg");
    // Writing such an image succeeds; it is openDisc() that refuses it, with a message that names
    // the cause.
    const std::string text = disctest::discErrorOf([&] { openDisc(nrg.sheet.string()); });
    EXPECT_NE(text.find("too long"), std::string::npos) << text;
    // The largest chain that fits must still open, so the check may not refuse too early.
    const WrittenImage most = writeDiscImage(audioDisc(std::vector<std::int32_t>(68, 10)),
                                             as(Format::Nrg), dir / "most.nrg");
    EXPECT_EQ(openDisc(most.sheet.string())->readToc().tracks.size(), 68u);
}

} // namespace
