// Bad input and vanishing media: every fault is a DiscError with a useful text, a Gone state or
// bad sectors of silence, never a crash or an exit.

#include "cdaudio/disc/disc_log.h"
#include "disc_test_support.h"
#include "support/files.h"
#include "support/temp_folder.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

using cdaudio::Disc;
using cdaudio::MediaState;
using cdaudio::openDisc;
using disctest::discErrorOf;
using disctest::patternMismatch;
using disctest::readSectors;
using testkit::TempFolder;
using testkit::writeFile;
using namespace discimage;

namespace
{

const DiscSpec kThree = audioDisc({180, 240, 300});

TEST(DiscOpen, NoDriveSaysSo)
{
    // The test machines have no optical drive.
    const std::string text = discErrorOf([] { openDisc(""); });
    EXPECT_NE(text.find("No CD drive was found"), std::string::npos) << text;
}

TEST(DiscOpen, AMissingSecondDriveSaysWhich)
{
    const std::string text = discErrorOf([] { openDisc("/dev/sr7"); });
    EXPECT_EQ(text, "There is no CD drive at /dev/sr7.");
}

TEST(DiscOpen, MissingAndUnknownFilesSayWhatIsWrong)
{
    TempFolder dir;
    EXPECT_NE(discErrorOf([&] { openDisc((dir / "gone.cue").string()); }).find("does not exist"),
              std::string::npos);
    writeFile(dir / "notes.txt", "hello");
    EXPECT_NE(
        discErrorOf([&] { openDisc((dir / "notes.txt").string()); }).find("is not a disc image"),
        std::string::npos);
    writeFile(dir / "lonely.bin", std::string(2352, '\0'));
    EXPECT_NE(discErrorOf([&] { openDisc((dir / "lonely.bin").string()); }).find("no cue sheet"),
              std::string::npos);
    std::filesystem::create_directory(dir / "folder.cue");
    EXPECT_NE(discErrorOf([&] { openDisc((dir / "folder.cue").string()); }).find("folder"),
              std::string::npos);
}

// A FIFO named as the image, or as a file the image reads, is refused from its stat: opening it
// could wait for a writer. The kernel tells every open of it to a watch.
TEST(DiscOpen, AFifoIsRefusedUnopened)
{
    TempFolder dir;
    writeDiscImage(kThree, {}, dir / "good.cue");
    ASSERT_EQ(::mkfifo((dir / "pipe.cue").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "pipe.bin").c_str(), 0600), 0);
    writeFile(dir / "reads-pipe.cue", "FILE \"pipe.bin\" BINARY\n TRACK 01 AUDIO\n"
                                      " INDEX 01 00:00:00\n");
    writeFile(dir / "reads-pipe.toc", "CD_DA\nTRACK AUDIO\nFILE \"pipe.bin\" 0\n");
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, (dir / "pipe.cue").c_str(), IN_OPEN), 0);
    ASSERT_GE(::inotify_add_watch(watch, (dir / "pipe.bin").c_str(), IN_OPEN), 0);
    for (const char *image : {"pipe.cue", "reads-pipe.cue", "reads-pipe.toc"}) {
        const std::string text = discErrorOf([&] { openDisc((dir / image).string()); });
        EXPECT_NE(text.find("not a regular file"), std::string::npos) << image << ": " << text;
    }
    char events[4096];
    EXPECT_LT(::read(watch, events, sizeof events), 0) << "a FIFO was opened";
    ::close(watch);
}

struct SheetRow {
    const char *name;
    std::string text;
    const char *error; // a part of the DiscError's text
};

class BrokenCueSheet : public ::testing::TestWithParam<SheetRow>
{
};

TEST_P(BrokenCueSheet, IsRefusedWithAReason)
{
    TempFolder dir;
    writeDiscImage(kThree, {}, dir / "good.cue");             // good.bin, 720 sectors
    ASSERT_EQ(::mkfifo((dir / "pipe.bin").c_str(), 0600), 0); // opening it could block
    writeFile(dir / "bad.cue", GetParam().text);
    testing::internal::CaptureStderr();
    const std::string text = discErrorOf([&] { openDisc((dir / "bad.cue").string()); });
    EXPECT_NE(text.find(GetParam().error), std::string::npos) << text;
    // One line, the refusal's: nothing of libcue's own.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "vinora: " + text + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BrokenCueSheet,
    ::testing::Values(
        SheetRow{"garbage", "REM fine\n\x01\x02 this is no cue sheet {}\n",
                 "not a cue sheet at line 2"},
        SheetRow{"binary", std::string("FILE \"good.bin\" BINARY\n\0\0\0", 26), "not a text"},
        SheetRow{"empty", "", "it is empty"}, SheetRow{"blank", " \r\n\n", "it is empty"},
        SheetRow{"missing_file",
                 "FILE \"nowhere.bin\" BINARY\n TRACK 01 AUDIO\n INDEX 01 00:00:00\n",
                 "nowhere.bin, which does not exist"},
        SheetRow{"fifo", "FILE \"pipe.bin\" BINARY\n TRACK 01 AUDIO\n INDEX 01 00:00:00\n",
                 "pipe.bin is not a regular file"},
        SheetRow{"folder", "FILE \".\" BINARY\n TRACK 01 AUDIO\n INDEX 01 00:00:00\n",
                 "is a folder"},
        SheetRow{"no_track", "FILE \"good.bin\" BINARY\n", "it lists no tracks"},
        SheetRow{"no_index", "FILE \"good.bin\" BINARY\n TRACK 01 AUDIO\n",
                 "track 1 has no INDEX 01 after a FILE"},
        SheetRow{"no_file", "TRACK 01 AUDIO\n INDEX 01 00:00:00\n", "no INDEX 01 after a FILE"},
        SheetRow{"absurd_index", "FILE \"good.bin\" BINARY\n TRACK 01 AUDIO\n INDEX 01 99:59:74\n",
                 "good.bin is shorter than the sheet says"},
        SheetRow{"frames_past_74",
                 "FILE \"good.bin\" BINARY\n TRACK 01 AUDIO\n INDEX 01 00:00:00\n"
                 " TRACK 02 AUDIO\n INDEX 01 00:02:80\n",
                 "its time 00:02:80 is not a place on a CD"},
        SheetRow{"seconds_past_59",
                 "FILE \"good.bin\" BINARY\n TRACK 01 AUDIO\n INDEX 01 00:00:00\n"
                 " TRACK 02 AUDIO\n PREGAP 00:60:00\n INDEX 01 00:03:00\n",
                 "its time 00:60:00 is not a place on a CD"},
        SheetRow{"index_past_end",
                 "FILE \"good.bin\" BINARY\n TRACK 01 AUDIO\n INDEX 01 00:00:00\n"
                 " TRACK 02 AUDIO\n INDEX 01 00:10:00\n",
                 "good.bin is shorter than the sheet says by 30 sectors"},
        SheetRow{"index_at_the_end",
                 "FILE \"good.bin\" BINARY\n TRACK 01 AUDIO\n INDEX 01 00:00:00\n"
                 " TRACK 02 AUDIO\n INDEX 01 00:09:45\n",
                 "good.bin is shorter than the sheet says by 1 sector."},
        SheetRow{"index_backwards",
                 "FILE \"good.bin\" BINARY\n TRACK 01 AUDIO\n INDEX 01 00:05:00\n"
                 " TRACK 02 AUDIO\n INDEX 01 00:01:00\n",
                 "starts before the track ahead of it"},
        SheetRow{"same_number_twice",
                 "FILE \"good.bin\" BINARY\n TRACK 01 AUDIO\n INDEX 01 00:00:00\n"
                 " TRACK 01 AUDIO\n INDEX 01 00:01:00\n",
                 "track numbers are not in order"},
        SheetRow{"aiff_file", "FILE \"good.aiff\" AIFF\n TRACK 01 AUDIO\n INDEX 01 00:00:00\n",
                 "only BINARY, MOTOROLA and WAVE"},
        SheetRow{"wave_that_is_not",
                 "FILE \"good.bin\" WAVE\n TRACK 01 AUDIO\n INDEX 01 00:00:00\n",
                 "not a WAVE file"},
        SheetRow{"pregap_and_index0",
                 "FILE \"good.bin\" BINARY\n TRACK 01 AUDIO\n INDEX 01 00:00:00\n"
                 " TRACK 02 AUDIO\n PREGAP 00:02:00\n INDEX 00 00:01:00\n INDEX 01 00:02:00\n",
                 "both a PREGAP and an INDEX 00"}),
    disctest::RowName());

// What a file of each format consists of, for cutting it short or taking it away.
struct Victim {
    const char *name;
    Format format;
    // A cue sheet does not say how long its last track is: cut short, it is a shorter disc.
    // The other formats say, and no longer open.
    std::int32_t leadoutOnceCut;
};

class VanishingImage : public ::testing::TestWithParam<Victim>
{
protected:
    void SetUp() override
    {
        WriteOptions options;
        options.format = GetParam().format;
        m_image = writeDiscImage(kThree, options,
                                 m_dir / (std::string("v") + sheetExtension(options.format)));
        m_data = m_image.dataFiles.empty() ? m_image.sheet : m_image.dataFiles.front();
        m_disc = openDisc(m_image.sheet.string());
        ASSERT_EQ(m_disc->readToc().leadout, 720);
    }

    // Byte offset of disc place `lba` in the data file.
    std::uintmax_t offsetOf(std::int32_t lba) const
    {
        const std::uintmax_t lead = GetParam().format == Format::Nrg ? 150 : 0;
        return (lead + static_cast<std::uintmax_t>(lba)) * kSectorBytes;
    }

    TempFolder m_dir;
    WrittenImage m_image;
    std::filesystem::path m_data;
    std::unique_ptr<Disc> m_disc;
};

TEST_P(VanishingImage, CutShortAfterOpeningReadsAsBadSectors)
{
    // Half of sector 500 survives; it is bad all the same.
    disctest::resizeFile(m_data, offsetOf(500) + kSectorBytes / 2);
    EXPECT_EQ(m_disc->mediaState(), MediaState::Gone);
    EXPECT_TRUE(m_disc->mediaChanged());
    EXPECT_FALSE(m_disc->mediaChanged());

    const disctest::Read read = readSectors(*m_disc, 495, 10);
    EXPECT_EQ(read.result.sectors, 10);
    EXPECT_EQ(read.result.badSectors, 5);
    EXPECT_EQ(patternMismatch(read.bytes, 495, 10, {500, 501, 502, 503, 504}), "");
    if (GetParam().leadoutOnceCut > 0) {
        EXPECT_EQ(m_disc->readToc().leadout, GetParam().leadoutOnceCut);
        EXPECT_EQ(m_disc->mediaState(), MediaState::Ready);
    } else {
        EXPECT_THROW(m_disc->readToc(), cdaudio::DiscError);
        EXPECT_EQ(m_disc->mediaState(), MediaState::Gone);
    }
}

TEST_P(VanishingImage, DeletedIsGoneAndComesBackWhenRestored)
{
    const std::filesystem::path kept = m_dir / "kept";
    std::filesystem::rename(m_data, kept);
    EXPECT_EQ(m_disc->mediaState(), MediaState::Gone);
    EXPECT_TRUE(m_disc->mediaChanged());
    EXPECT_FALSE(m_disc->mediaChanged());
    EXPECT_THROW(m_disc->readToc(), cdaudio::DiscError);
    // With the image unusable, reads are bad sectors of silence, within the last TOC.
    const disctest::Read read = readSectors(*m_disc, 10, 3);
    EXPECT_EQ(read.result, (cdaudio::ReadResult{3, 3}));
    EXPECT_TRUE(disctest::allZero(read.bytes.data(), read.bytes.size()));

    std::filesystem::rename(kept, m_data);
    EXPECT_TRUE(m_disc->mediaChanged());
    EXPECT_EQ(m_disc->readToc().leadout, 720);
    EXPECT_EQ(m_disc->mediaState(), MediaState::Ready);
    EXPECT_EQ(patternMismatch(readSectors(*m_disc, 600, 5).bytes, 600, 5), "");
}

INSTANTIATE_TEST_SUITE_P(Formats, VanishingImage,
                         ::testing::Values(Victim{"cue", Format::Cue, 500},
                                           Victim{"toc", Format::Toc, 0},
                                           Victim{"nrg", Format::Nrg, 0}),
                         disctest::RowName());

TEST(ReplacedImage, AnotherDiscLeavesThisOneGoneUntilOpenedAgain)
{
    TempFolder dir;
    writeDiscImage(kThree, {}, dir / "disc.cue");
    const std::unique_ptr<Disc> disc = openDisc((dir / "disc.cue").string());
    ASSERT_EQ(disc->readToc().tracks.size(), 3u);

    // A new rip written elsewhere and moved over the old one, as tools do.
    std::filesystem::create_directory(dir / "new");
    writeDiscImage(audioDisc({75, 75, 75, 75, 75}), {}, dir / "new" / "disc.cue");
    std::filesystem::rename(dir / "new" / "disc.bin", dir / "disc.bin");
    std::filesystem::rename(dir / "new" / "disc.cue", dir / "disc.cue");
    EXPECT_TRUE(disc->mediaChanged());
    EXPECT_FALSE(disc->mediaChanged());
    EXPECT_EQ(disc->mediaState(), MediaState::Gone);
    EXPECT_THROW(disc->readToc(), cdaudio::DiscError);
    EXPECT_EQ(disc->mediaState(), MediaState::Gone);

    const std::unique_ptr<Disc> again = openDisc((dir / "disc.cue").string());
    const cdaudio::Toc toc = again->readToc();
    EXPECT_EQ(toc.tracks.size(), 5u);
    EXPECT_EQ(toc.leadout, 375);
    EXPECT_EQ(patternMismatch(readSectors(*again, 370, 5).bytes, 370, 5), "");
}

TEST(ReplacedImage, TheSameDiscSavedAgainIsNoChange)
{
    TempFolder dir;
    writeDiscImage(kThree, {}, dir / "disc.cue");
    const std::unique_ptr<Disc> disc = openDisc((dir / "disc.cue").string());
    ASSERT_EQ(disc->readToc().leadout, 720);
    for (const char *name : {"disc.bin", "disc.cue"}) {
        std::filesystem::copy_file(dir / name, dir / "saving");
        std::filesystem::rename(dir / "saving", dir / name);
        EXPECT_EQ(disc->mediaState(), MediaState::Ready) << name;
        EXPECT_FALSE(disc->mediaChanged()) << name;
        EXPECT_EQ(disc->readToc().leadout, 720) << name;
        EXPECT_EQ(patternMismatch(readSectors(*disc, 700, 20).bytes, 700, 20), "") << name;
    }
}

struct ImageFault {
    const char *name;
    const char *file;
    std::string content;
    const char *error;
};

class BrokenImage : public ::testing::TestWithParam<ImageFault>
{
};

TEST_P(BrokenImage, IsRefusedWithAReason)
{
    TempFolder dir;
    writeDiscImage(kThree, {}, dir / "data.cue"); // data.bin for the .toc rows
    writeFile(dir / GetParam().file, GetParam().content);
    const std::string text = discErrorOf([&] { openDisc((dir / GetParam().file).string()); });
    EXPECT_NE(text.find(GetParam().error), std::string::npos) << text;
}

std::string withNrgFooter(std::string body, std::uint64_t chain)
{
    body += "NER5";
    for (int shift = 56; shift >= 0; shift -= 8)
        body += static_cast<char>(chain >> shift & 0xFF);
    return body;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BrokenImage,
    ::testing::Values(
        ImageFault{"nrg_garbage", "g.nrg", std::string(5000, 'x'), "no Nero footer"},
        ImageFault{"nrg_empty", "e.nrg", "", "too short"},
        // The chain offset libcdio 2.1 would assert on.
        ImageFault{"nrg_chain_at_start", "c.nrg", withNrgFooter(std::string(5000, '\0'), 0),
                   "chunk chain is damaged"},
        ImageFault{"nrg_chain_without_end", "n.nrg",
                   withNrgFooter(std::string(100, '\0') + "MTYP" + std::string("\0\0\0\4", 4) +
                                     std::string(4, '\0'),
                                 100),
                   "has no end"},
        ImageFault{"nrg_unknown_chunk", "u.nrg",
                   withNrgFooter(std::string(100, '\0') + "WHAT" + std::string(4, '\0') + "END!" +
                                     std::string(4, '\0'),
                                 100),
                   "unknown kind"},
        ImageFault{"toc_garbage", "g.toc", "}}} no table {", "line 1: a '}' stands where"},
        ImageFault{"toc_no_track", "t.toc", "CD_DA\n", "no tracks"},
        ImageFault{"toc_empty", "e.toc", "\n", "it is empty"},
        ImageFault{"toc_missing_file", "m.toc", "CD_DA\nTRACK AUDIO\nFILE \"none.bin\" 0\n",
                   "line 3: it names"},
        ImageFault{"toc_too_long", "l.toc", "CD_DA\nTRACK AUDIO\nFILE \"data.bin\" 0 00:20:00\n",
                   "data.bin is shorter than the table of contents says by 780 sectors"}),
    disctest::RowName());

// libcdio's own handler ends the process on an error message; ours only keeps the text.
TEST(CdioLog, AnErrorMessageNeitherExitsNorPrints)
{
    cdaudio::installCdioLogHandler();
    cdaudio::takeCdioMessage();
    testing::internal::CaptureStderr();
    cdio_error("simulated failure %d", 42);
    cdio_warn("and a warning");
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "");
    EXPECT_EQ(cdaudio::takeCdioMessage(), "and a warning");
    EXPECT_EQ(cdaudio::takeCdioMessage(), "");
    cdio_error("lost in");
    EXPECT_EQ(cdaudio::withCdioMessage("It failed"), "It failed (lost in)");
}

TEST(CdioLog, LibcdioFailingOnAnImageDoesNotEndTheProcess)
{
    TempFolder dir;
    writeFile(dir / "junk.toc", "CD_DA\nTRACK AUDIO\nFILE \"junk.bin\" 0\n");
    cdaudio::installCdioLogHandler();
    // Straight to libcdio, past the checks openDisc makes first.
    CdIo_t *cdio = cdio_open((dir / "junk.toc").c_str(), DRIVER_CDRDAO);
    EXPECT_EQ(cdio, nullptr);
    EXPECT_NE(cdaudio::takeCdioMessage().find("junk.bin"), std::string::npos);
}

} // namespace
