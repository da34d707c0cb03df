// Cue sheets as rippers write them: gaps appended to the previous file, big-endian and WAVE
// files, PREGAP and POSTGAP silence, paths from another machine. Each sheet is written over
// data cut from one generated image, so every sample still names the place it came from.

#include "disc_test_support.h"
#include "support/files.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using cdaudio::Disc;
using cdaudio::openDisc;
using cdaudio::Toc;
using disctest::patternMismatch;
using disctest::readSectors;
using testkit::TempFolder;
using testkit::waveHeader;
using testkit::writeFile;
using namespace discimage;

namespace
{

// Tracks of 100, 50 (pregap 10) and 70 (pregap 5) sectors: starts 0, 110, 165; lead-out 235.
const DiscSpec kSpec{{{100, 0, true}, {50, 10, true}, {70, 5, true}}, 1};
const Toc kToc{{{1, 0, 110, true}, {2, 110, 55, true}, {3, 165, 70, true}}, 235};

class CueLayout : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const WrittenImage image = writeDiscImage(kSpec, {}, m_dir / "whole.cue");
        m_whole = testkit::readFile(image.dataFiles.at(0));
        ASSERT_EQ(m_whole.size(), 235u * kSectorBytes);
    }

    // Writes disc places [from, to) of the image into `name`, optionally transformed.
    void cut(const std::string &name, std::int32_t from, std::int32_t to,
             const std::string &header = {}, bool swap = false)
    {
        std::string bytes(m_whole.begin() + from * kSectorBytes,
                          m_whole.begin() + to * kSectorBytes);
        if (swap) {
            for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
                std::swap(bytes[i], bytes[i + 1]);
        }
        writeFile(m_dir / name, header + bytes);
    }

    std::unique_ptr<Disc> open(const std::string &sheet)
    {
        writeFile(m_dir / "disc.cue", sheet);
        return openDisc((m_dir / "disc.cue").string());
    }

    void expectWholeDisc(Disc &disc)
    {
        ASSERT_EQ(disc.readToc(), kToc);
        const disctest::Read read = readSectors(disc, 0, 235);
        EXPECT_EQ(read.result, (cdaudio::ReadResult{235, 0}));
        EXPECT_EQ(patternMismatch(read.bytes, 0, 235), "");
    }

    TempFolder m_dir;
    std::string m_whole;
};

TEST_F(CueLayout, GapsAppendedToThePreviousFile)
{
    // Each file runs from a track's INDEX 01 to the next one's: pregaps end the file before.
    cut("01.bin", 0, 110);
    cut("02.bin", 110, 165);
    cut("03.bin", 165, 235);
    const auto disc = open("FILE \"01.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                           "  TRACK 02 AUDIO\n    INDEX 00 00:01:25\n"
                           "FILE \"02.bin\" BINARY\n    INDEX 01 00:00:00\n"
                           "  TRACK 03 AUDIO\n    INDEX 00 00:00:50\n"
                           "FILE \"03.bin\" BINARY\n    INDEX 01 00:00:00\n");
    expectWholeDisc(*disc);
}

TEST_F(CueLayout, MotorolaFilesAreBigEndian)
{
    cut("be.bin", 0, 235, {}, true);
    const auto disc = open("FILE \"be.bin\" MOTOROLA\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                           "  TRACK 02 AUDIO\n    INDEX 00 00:01:25\n    INDEX 01 00:01:35\n"
                           "  TRACK 03 AUDIO\n    INDEX 00 00:02:10\n    INDEX 01 00:02:15\n");
    expectWholeDisc(*disc);
}

TEST_F(CueLayout, WaveFilesOnePerTrack)
{
    cut("01.wav", 0, 100, waveHeader(100 * kSectorBytes));
    cut("02.wav", 100, 160, waveHeader(60 * kSectorBytes));
    cut("03.wav", 160, 235, waveHeader(75 * kSectorBytes));
    const auto disc = open("FILE \"01.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                           "FILE \"02.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n"
                           "    INDEX 01 00:00:10\n"
                           "FILE \"03.wav\" WAVE\n  TRACK 03 AUDIO\n    INDEX 00 00:00:00\n"
                           "    INDEX 01 00:00:05\n");
    expectWholeDisc(*disc);
}

TEST_F(CueLayout, WaveOfAnotherFormatIsRefused)
{
    cut("mono.wav", 0, 100, waveHeader(100 * kSectorBytes, 1));
    const std::string text = disctest::discErrorOf(
        [&] { open("FILE \"mono.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"); });
    EXPECT_NE(text.find("not 16-bit stereo PCM at 44.1 kHz"), std::string::npos) << text;
}

TEST_F(CueLayout, PregapAndPostgapAreSilenceNotInTheFile)
{
    cut("d.bin", 0, 235);
    // Two seconds of silence before track 2 and one after track 3, none of it in the file.
    const auto disc = open("FILE \"d.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                           "  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:01:35\n"
                           "  TRACK 03 AUDIO\n    INDEX 01 00:02:15\n    POSTGAP 00:01:00\n");
    const Toc toc = disc->readToc();
    EXPECT_EQ(toc, (Toc{{{1, 0, 260, true}, {2, 260, 55, true}, {3, 315, 145, true}}, 460}));
    // From the file's place 110 on, everything is heard 150 places later, after the silence.
    const disctest::Read read = readSectors(*disc, 0, 460);
    EXPECT_EQ(read.result, (cdaudio::ReadResult{460, 0}));
    EXPECT_EQ(patternMismatch(read.bytes, 0, 110), "");
    EXPECT_TRUE(disctest::allZero(read.bytes.data() + 110 * kSectorBytes, 150 * kSectorBytes));
    const std::vector<std::uint8_t> rest(read.bytes.begin() + 260 * kSectorBytes,
                                         read.bytes.begin() + 385 * kSectorBytes);
    EXPECT_EQ(patternMismatch(rest, 110, 125), "");
    EXPECT_TRUE(disctest::allZero(read.bytes.data() + 385 * kSectorBytes, 75 * kSectorBytes));
}

TEST_F(CueLayout, PathsFromTheRippingMachineFallBackToTheNameBesideTheSheet)
{
    cut("Album Rip.bin", 0, 235);
    const auto disc = open("FILE \"C:\\Users\\me\\Music\\Album Rip.bin\" BINARY\n"
                           "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                           "  TRACK 02 AUDIO\n    INDEX 00 00:01:25\n    INDEX 01 00:01:35\n"
                           "  TRACK 03 AUDIO\n    INDEX 00 00:02:10\n    INDEX 01 00:02:15\n");
    expectWholeDisc(*disc);
}

TEST_F(CueLayout, DataTrackInTheMiddleIsSilentWhateverItsSectorSize)
{
    // Audio, a 2048-byte Mode 1 track of 20 sectors, audio again: one file, mixed sizes.
    std::string file(m_whole.begin(), m_whole.begin() + 100 * kSectorBytes);
    file += std::string(20 * 2048, 'D');
    file.append(m_whole.begin() + 120 * kSectorBytes, m_whole.begin() + 235 * kSectorBytes);
    writeFile(m_dir / "mixed.bin", file);
    const auto disc = open("FILE \"mixed.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                           "  TRACK 02 MODE1/2048\n    INDEX 01 00:01:25\n"
                           "  TRACK 03 AUDIO\n    INDEX 01 00:01:45\n");
    EXPECT_EQ(disc->readToc(),
              (Toc{{{1, 0, 100, true}, {2, 100, 20, false}, {3, 120, 115, true}}, 235}));
    const disctest::Read read = readSectors(*disc, 0, 235);
    std::vector<std::int32_t> silent;
    for (std::int32_t p = 100; p < 120; ++p)
        silent.push_back(p);
    EXPECT_EQ(patternMismatch(read.bytes, 0, 235, silent), "");
}

} // namespace
