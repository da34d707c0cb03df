// The drive path (libcdio's Linux driver and paranoia) on the emulated drive at /dev/sr0.

#include "disc_test_support.h"
#include "emulated_drive.h"
#include "support/temp_folder.h"
#include "support/wait.h"

#include <cdio/cdio.h>
#include <cdio/cdtext.h>
#include <gtest/gtest.h>

#include <stop_token>
#include <thread>

using cdaudio::Disc;
using cdaudio::MediaState;
using cdaudio::openDisc;
using disctest::discErrorOf;
using disctest::patternMismatch;
using disctest::readSectors;
using emulated_drive::DriveState;
using emulated_drive::EmulatedDrive;
using testkit::TempFolder;
using namespace discimage;

namespace
{

class Drive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EmulatedDrive::loaded()) << "run with the emulated drive preloaded";
    }
    TempFolder m_dir;
    EmulatedDrive m_drive{m_dir.path()};
};

struct LayoutRow {
    const char *name;
    DiscSpec spec;
    int sessionTrack;
};

class DriveLayout : public Drive, public ::testing::WithParamInterface<LayoutRow>
{
};

TEST_P(DriveLayout, DefaultDriveReadsEveryAudioSectorBitForBit)
{
    m_drive.insert(GetParam().spec, GetParam().sessionTrack);
    const std::unique_ptr<Disc> disc = openDisc("");
    EXPECT_EQ(disc->name(), "/dev/sr0");
    EXPECT_EQ(disc->mediaState(), MediaState::Ready);
    const cdaudio::Toc toc = disc->readToc();
    const DiscLayout &layout = m_drive.layout();
    ASSERT_EQ(toc.tracks.size(), layout.tracks.size());
    for (std::size_t i = 0; i < toc.tracks.size(); ++i) {
        EXPECT_EQ(toc.tracks[i].number, layout.tracks[i].number);
        EXPECT_EQ(toc.tracks[i].start, layout.tracks[i].start);
        EXPECT_EQ(toc.tracks[i].audio, layout.tracks[i].audio);
    }
    for (const cdaudio::TocTrack &track : toc.tracks) {
        if (!track.audio)
            continue;
        const auto read = readSectors(*disc, track.start, track.sectors);
        EXPECT_EQ(read.result.sectors, track.sectors);
        EXPECT_EQ(read.result.badSectors, 0);
        EXPECT_EQ(patternMismatch(read.bytes, track.start, track.sectors), "")
            << "track " << track.number;
    }
}

// The drive's TOC says which tracks were mastered with pre-emphasis (the CONTROL bits libcdio's
// Linux driver reads), and the layer reports them.
TEST_F(Drive, TocTellsTheTracksWithPreemphasis)
{
    DiscSpec spec = audioDisc({75, 75, 75, 75});
    spec.tracks[1].preemphasis = true;
    spec.tracks[3].preemphasis = true;
    spec.tracks[0].audio = false;
    m_drive.insert(spec);
    EXPECT_EQ(disctest::preemphasisFlags(openDisc("")->readToc()),
              (std::vector<bool>{false, true, false, true}));
}

DiscSpec mixedMode(const std::vector<std::int32_t> &sectors)
{
    DiscSpec spec = audioDisc(sectors);
    spec.tracks[0].audio = false;
    return spec;
}

DiscSpec enhanced()
{
    DiscSpec spec = audioDisc({160, 140, 300});
    spec.tracks[2].audio = false;
    return spec;
}

INSTANTIATE_TEST_SUITE_P(Discs, DriveLayout,
                         ::testing::Values(LayoutRow{"Audio", audioDisc({150, 90, 200}), 0},
                                           LayoutRow{"FirstTrackFive", audioDisc({120, 80}, 5), 0},
                                           LayoutRow{"MixedMode", mixedMode({200, 150, 120}), 0},
                                           // Paranoia, left to guess the byte order from the
                                           // audio, takes this disc's for big-endian.
                                           LayoutRow{"MixedModeLooksBigEndian",
                                                     mixedMode({950, 243, 1562, 1303, 1573}), 0},
                                           LayoutRow{"Enhanced", enhanced(), 3}),
                         disctest::RowName());

} // namespace

namespace
{

struct StateRow {
    const char *name;
    void (*set)(EmulatedDrive &);
    MediaState expected;
};

class DriveMedia : public Drive, public ::testing::WithParamInterface<StateRow>
{
};

TEST_P(DriveMedia, StateIsWhatTheDriveHolds)
{
    m_drive.insert(audioDisc({150, 90}));
    const std::unique_ptr<Disc> disc = openDisc("/dev/sr0");
    ASSERT_EQ(disc->mediaState(), MediaState::Ready);
    GetParam().set(m_drive);
    EXPECT_EQ(disc->mediaState(), GetParam().expected);
    if (GetParam().expected != MediaState::Ready) {
        EXPECT_NE(discErrorOf([&] { disc->readToc(); }), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DriveMedia,
    ::testing::Values(
        StateRow{"TrayOpen", [](EmulatedDrive &d) { d.openTray(); }, MediaState::TrayOpen},
        StateRow{"NoDisc", [](EmulatedDrive &d) { d.removeDisc(); }, MediaState::NoDisc},
        StateRow{"Unplugged",
                 [](EmulatedDrive &d) { d.change([](DriveState &s) { s.unplugged = true; }); },
                 MediaState::Gone},
        StateRow{"SpinningUp",
                 [](EmulatedDrive &d) {
                     d.change([](DriveState &s) { s.spinUpMs = 60000; });
                     d.closeTray();
                 },
                 MediaState::NotReady}),
    disctest::RowName());

struct StopRow {
    const char *name;
    bool beforeTheOpen; // else from another thread while the open waits
};

class DriveStop : public Drive, public ::testing::WithParamInterface<StopRow>
{
};

// An opener that stops waiting for a drive spinning up gets the drive as it stands, not ready,
// and the drive is asked no more: nothing after the look of the open itself when the stop came
// first, at most the question under way when it came.
TEST_P(DriveStop, AnOpenerThatStopsWaitingGetsTheDriveAsItStands)
{
    m_drive.insert(audioDisc({150, 90}));
    m_drive.change([](DriveState &s) { s.spinUpMs = 10 * 60 * 1000; });
    m_drive.closeTray();
    m_drive.clearLog();
    std::stop_source stop;
    std::thread stopper;
    int askedAtStop = 0;
    if (GetParam().beforeTheOpen) {
        stop.request_stop();
    } else {
        stopper = std::thread([&] {
            testkit::waitUntil([&] { return m_drive.count("TEST_UNIT_READY", "2/04/01") >= 3; });
            stop.request_stop();
            askedAtStop = m_drive.count("TEST_UNIT_READY");
        });
    }
    const std::unique_ptr<Disc> disc = openDisc("", stop.get_token());
    if (stopper.joinable())
        stopper.join();
    EXPECT_EQ(disc->mediaState(), MediaState::NotReady);
    EXPECT_EQ(m_drive.count("TEST_UNIT_READY", "-> ok"), 0);
    if (GetParam().beforeTheOpen) {
        // The unit attention of the shut tray, then "becoming ready".
        EXPECT_EQ(m_drive.count("TEST_UNIT_READY"), 2);
    } else {
        EXPECT_GE(askedAtStop, 3);
        EXPECT_LE(m_drive.count("TEST_UNIT_READY") - askedAtStop, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Stops, DriveStop,
                         ::testing::Values(StopRow{"BeforeTheOpen", true},
                                           StopRow{"DuringTheWait", false}),
                         disctest::RowName());

TEST_F(Drive, EjectOpensTheTrayUnlessTheDriveRefuses)
{
    m_drive.insert(audioDisc({150, 90}));
    const std::unique_ptr<Disc> disc = openDisc("");
    disc->readToc();
    ASSERT_TRUE(disc->canEject());
    disc->eject();
    EXPECT_TRUE(m_drive.state().trayOpen);
    EXPECT_EQ(disc->mediaState(), MediaState::TrayOpen);
    m_drive.closeTray();
    m_drive.change([](DriveState &s) { s.eject = emulated_drive::EjectRule::Refused; });
    EXPECT_NE(discErrorOf([&] { disc->eject(); }), "");
    EXPECT_FALSE(m_drive.state().trayOpen);
}

TEST_F(Drive, PermissionDeniedIsAnErrorThatSaysWhichDrive)
{
    m_drive.insert(audioDisc({150}));
    m_drive.change([](DriveState &s) { s.permissionDenied = true; });
    const std::string text = discErrorOf([] { openDisc("/dev/sr0"); });
    EXPECT_NE(text.find("/dev/sr0"), std::string::npos) << text;
}

} // namespace

namespace
{

struct ScratchRow {
    const char *name;
    std::int32_t from; // the scratch: `sectors` unreadable sectors from `from`
    int sectors;
    int failedReadMs;
    bool namesSector; // the drive names the sector it failed at
    int failedReads;  // what finding the scratch costs
};

class DriveScratch : public Drive, public ::testing::WithParamInterface<ScratchRow>
{
};

// The silent sectors of a read.
std::vector<std::int32_t> silentSectors(const disctest::Read &read, std::int32_t lba)
{
    std::vector<std::int32_t> silent;
    for (int s = 0; s < read.result.sectors; ++s) {
        if (disctest::allZero(read.bytes.data() + static_cast<std::size_t>(s) * kSectorBytes,
                              kSectorBytes))
            silent.push_back(lba + s);
    }
    return silent;
}

// Read through paranoia as the engine reads, the scratch plays as silence of its own sectors,
// every other sector as it is, at the cost the scratch reader's rules give
// (cdaudio/disc/disc_scratch_reader.h).
TEST_P(DriveScratch, CostsItsOwnSectorsAndAKnownNumberOfFailedReads)
{
    const ScratchRow &row = GetParam();
    std::vector<std::int32_t> bad;
    for (int i = 0; i < row.sectors; ++i)
        bad.push_back(row.from + i);
    m_drive.insert(audioDisc({500, 200}));
    m_drive.change([&](DriveState &s) {
        s.badSectors = bad;
        s.failedReadMs = row.failedReadMs;
        s.namesFailedSector = row.namesSector;
    });
    const std::unique_ptr<Disc> disc = openDisc("");
    disc->readToc();
    // As the engine reads: blocks of a few sectors, in order.
    disctest::Read whole;
    constexpr int kBlock = 6;
    for (std::int32_t at = 0; at < 500; at += kBlock) {
        const auto read = readSectors(*disc, at, std::min(kBlock, 500 - at));
        whole.result.sectors += read.result.sectors;
        whole.result.badSectors += read.result.badSectors;
        whole.bytes.insert(whole.bytes.end(), read.bytes.begin(), read.bytes.end());
    }
    const std::vector<std::int32_t> silent = silentSectors(whole, 0);
    EXPECT_EQ(patternMismatch(whole.bytes, 0, 500, silent), "");
    EXPECT_EQ(silent, bad);
    EXPECT_EQ(whole.result.badSectors, row.sectors);
    EXPECT_EQ(m_drive.count("READ_CD", "3/11/05"), row.failedReads);
}

// A scratch costs two failed reads (three when the drive does not name the sector), and tries of
// a failing sector again while the scratch has spent less than a second.
INSTANTIATE_TEST_SUITE_P(
    Scratches, DriveScratch,
    ::testing::Values(ScratchRow{"ThreeSectorsAt200ms", 150, 3, 200, true, 1 + 4 + 1},
                      ScratchRow{"ThreeSectorsAt1200ms", 150, 3, 1200, true, 2},
                      ScratchRow{"FortySectorsAt10ms", 200, 40, 10, true, 1 + 4 + 1 + 4},
                      ScratchRow{"FiftySectorsAt1s", 300, 50, 1000, true, 2},
                      ScratchRow{"FiftySectorsAt1sNotNamed", 300, 50, 1000, false, 3}),
    disctest::RowName());

TEST_F(Drive, AFlakySectorIsReadAgainAndPlaysAsItIs)
{
    m_drive.insert(audioDisc({300}));
    m_drive.change([](DriveState &s) {
        s.flakySectors = {100};
        s.flakyFailures = 2;
        s.failedReadMs = 50;
    });
    const std::unique_ptr<Disc> disc = openDisc("");
    disc->readToc();
    const auto read = readSectors(*disc, 0, 300);
    EXPECT_EQ(read.result.badSectors, 0);
    EXPECT_EQ(patternMismatch(read.bytes, 0, 300), "");
}

} // namespace

namespace
{

// The drive's CD-Text as libcdio reads it (READ TOC format 5), for the layer that shows it.
TEST_F(Drive, CdTextReachesLibcdio)
{
    m_drive.insert(audioDisc({150, 90, 60}));
    m_drive.change([](DriveState &s) {
        s.cdText = {{0, 0x80, "A Disc Title"},
                    {0, 0x81, "The Band"},
                    {1, 0x80, "First Song"},
                    {3, 0x80, "A Third Song Whose Title Spans Packs"}};
    });
    CdIo_t *cdio = cdio_open("/dev/sr0", DRIVER_DEVICE);
    ASSERT_NE(cdio, nullptr);
    cdtext_t *text = cdio_get_cdtext(cdio);
    ASSERT_NE(text, nullptr);
    const auto field = [text](cdtext_field_t f, track_t track) {
        const char *value = cdtext_get_const(text, f, track);
        return std::string(value != nullptr ? value : "");
    };
    EXPECT_EQ(field(CDTEXT_FIELD_TITLE, 0), "A Disc Title");
    EXPECT_EQ(field(CDTEXT_FIELD_PERFORMER, 0), "The Band");
    EXPECT_EQ(field(CDTEXT_FIELD_TITLE, 1), "First Song");
    EXPECT_EQ(field(CDTEXT_FIELD_TITLE, 2), "");
    EXPECT_EQ(field(CDTEXT_FIELD_TITLE, 3), "A Third Song Whose Title Spans Packs");
    cdio_destroy(cdio);
}

} // namespace
