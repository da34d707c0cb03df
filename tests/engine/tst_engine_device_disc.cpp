// The disc under the device: track numbering and places, data tracks, bad and missing
// sectors, and a disc that changes or goes away while the device holds it.

#include "engine/device_fixture.h"

using namespace enginetest;
using cdaudio::Mode;
using cdaudio::MsfCode;
using cdaudio::packMsfCode;
using cdaudio::packTimeCode;
using cdaudio::Toc;

namespace
{

// Lengths are in sectors, 75 to the second, so the tracks last 10, 15 and 20 seconds. They start
// at sectors 0, 750 and 1875 and the lead-out is at 3375; the sector numbers in the tests below
// are worked out from these.
Toc threeTracks()
{
    return fakedisc::layout(1, 0, {750, 1125, 1500});
}

// ---- Track table ---------------------------------------------------------------------------

struct TrackTable {
    const char *name;
    Toc toc;
    std::vector<MsfCode> lengths; // per track
    // Runs from the first track's start to the lead-out, not from sector 0: with the pregap table
    // that is 2400 - 75 = 2325 sectors, or 0:31:00.
    MsfCode discLength;
};

Toc withPregaps()
{
    // Track 1 starts late (1 s of hidden audio before it); track 2 has a 2 s pregap, which
    // counts to track 1.
    Toc toc;
    // Each row is number, start, length and whether the track is audio. Track 1's 825 sectors
    // reach right up to 900, so the pregap before track 2 leaves no hole between them.
    toc.tracks = {{1, 75, 825, true}, {2, 900, 750, true}, {3, 1650, 750, true}};
    toc.leadout = 2400;
    return toc;
}

// Sectors 1350 to 12749 belong to no track. That hole is what sets this table apart from a plain
// mixed disc: the audio ends before the next track begins.
Toc enhancedCd()
{
    // The audio session ends at sector 1350; the data session's track starts much later.
    Toc toc;
    toc.tracks = {{1, 0, 750, true}, {2, 750, 600, true}, {3, 12750, 1000, false}};
    toc.leadout = 13750;
    return toc;
}

class DeviceTrackTable : public ::testing::TestWithParam<TrackTable>
{
};

// Rows are looked up by position in the table, so a disc whose first track is numbered three is
// still addressed as tracks 1 to 3.
TEST_P(DeviceTrackTable, NumbersTracksFromOneAndCountsPlacesFromEachTrackStart)
{
    const TrackTable &row = GetParam();
    DeviceFixture f(row.toc);
    cdaudio::CdAudioDevice &device = *f.device;
    const int count = static_cast<int>(row.lengths.size());

    ASSERT_EQ(device.trackCount(), count);
    EXPECT_EQ(device.length(), row.discLength);
    for (int n = 1; n <= count; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(device.trackStart(n), packTimeCode(n, 0, 0, 0));
        EXPECT_EQ(device.trackLength(n), row.lengths[static_cast<std::size_t>(n - 1)]);
        // One second and five sectors is 80 sectors, so for track 2 of the pregap table the seek
        // must land on sector 900 + 80 = 980.
        const cdaudio::TimeCode place = packTimeCode(n, 0, 1, 5);
        // The enhanced disc's third track holds data, and the seek is still taken there; being a
        // data track matters to a play, not to a seek.
        device.seek(place);
        EXPECT_EQ(device.position(), place);
        EXPECT_EQ(f.positionSector(), row.toc.tracks[static_cast<std::size_t>(n - 1)].start + 80);
    }
    // Track numbers just outside 1 to the count give a zero answer rather than an error.
    EXPECT_EQ(device.trackLength(0), MsfCode{});
    EXPECT_EQ(device.trackLength(count + 1), MsfCode{});
    EXPECT_EQ(device.trackStart(count + 1), cdaudio::TimeCode{});

    // The loop has left the device in the last track, so this shows a real move back.
    device.seekToStart();
    EXPECT_EQ(device.position(), packTimeCode(1, 0, 0, 0));
}

// Disc lengths count whatever lies between tracks. The enhanced disc's 13750 sectors give 3:03:25,
// although its three tracks add up to only 2350 sectors.
INSTANTIATE_TEST_SUITE_P(
    Discs, DeviceTrackTable,
    ::testing::Values(
        TrackTable{"FirstTrackIsThree",
                   fakedisc::layout(3, 0, {750, 60 * 75 + 2 * 75 + 3, 100}),
                   {packMsfCode(0, 10, 0), packMsfCode(1, 2, 3), packMsfCode(0, 1, 25)},
                   packMsfCode(1, 13, 28)},
        TrackTable{"Pregaps",
                   withPregaps(),
                   {packMsfCode(0, 11, 0), packMsfCode(0, 10, 0), packMsfCode(0, 10, 0)},
                   packMsfCode(0, 31, 0)},
        TrackTable{"EnhancedCd",
                   enhancedCd(),
                   {packMsfCode(0, 10, 0), packMsfCode(0, 8, 0), packMsfCode(0, 13, 25)},
                   packMsfCode(3, 3, 25)}),
    [](const auto &row) { return std::string(row.param.name); });

// The place is sector 75 + 750 + 74 = 899, inside the silence a listener would give to track 2,
// yet it is addressed through track 1.
TEST(DeviceTracks, APlaceInAPregapBelongsToTheTrackBefore)
{
    DeviceFixture f(withPregaps());
    f.device->seek(packTimeCode(1, 0, 10, 74)); // the last sector before track 2's index 1
    f.device->play(std::nullopt);
    f.playFor(2 * kFramesPerSector);
    const Captured c = decode(f.card->captured());
    ASSERT_TRUE(c.places.front());
    EXPECT_EQ(*c.places.front(), placeOf(75 + 10 * 75 + 74));
    // Two sectors on from 899 is 901, one past track 2's start at 900, so the reported track
    // changes in the middle of the play.
    EXPECT_EQ(f.device->position(), packTimeCode(2, 0, 0, 1));
}

// ---- Data tracks ---------------------------------------------------------------------------

TEST(DeviceDataTracks, APlaceAskedForInADataTrackIsRefused)
{
    // The flags given to layout mark data tracks with true, the opposite sense to the last field
    // of the hand-written track tables above.
    DeviceFixture f(fakedisc::layout(1, 0, {750, 750}, {true, false}));
    EXPECT_FALSE(f.device->play(packTimeCode(1, 0, 2, 0)));
    EXPECT_EQ(f.device->mode(), Mode::Stopped);
    // The refusal comes before an output is opened, and the place stays where it was instead of
    // moving to the data track.
    EXPECT_EQ(f.card->opens(), 0);
    EXPECT_EQ(f.device->position(), packTimeCode(1, 0, 0, 0));

    EXPECT_TRUE(f.device->play(packTimeCode(2, 0, 0, 0)));
    EXPECT_EQ(f.device->mode(), Mode::Playing) << "the audio track after it plays";
}

TEST(DeviceDataTracks, PlayFromTheStartOfAMixedModeDiscStartsAtItsFirstAudioTrack)
{
    DeviceFixture f(fakedisc::layout(1, 0, {750, 750}, {true, false}));
    EXPECT_TRUE(f.device->play(std::nullopt)); // at the disc's start, which is the data track
    EXPECT_EQ(f.device->mode(), Mode::Playing);
    EXPECT_EQ(f.device->position(), packTimeCode(2, 0, 0, 0));
    f.playFor(kFramesPerSecond);
    const Captured c = decode(f.card->captured());
    EXPECT_EQ(c.dataFrames, 0u);
    // No data frame in the capture would not be enough, since sectors could be read and thrown
    // away; the drive's own count shows the skip happens before reading.
    EXPECT_EQ(f.drive->dataSectorsRead(), 0);
}

TEST(DeviceDataTracks, APlayStopsAtTheStartOfADataTrack)
{
    DeviceFixture f(fakedisc::layout(1, 0, {750, 750, 750}, {false, true, false}));
    // Track 1 lasts 10 seconds, so two seconds of audio remain. The clock is then moved four, so a
    // play that ran on into the data track would show.
    f.device->play(packTimeCode(1, 0, 8, 0));
    f.playFor(4 * kFramesPerSecond);
    ASSERT_TRUE(waitUntil([&] { return f.device->mode() == Mode::Stopped; }));
    // The stopped place is sector 750, which is track 1's end and track 2's start at once, and it
    // is reported as the start of the data track.
    EXPECT_EQ(f.device->position(), packTimeCode(2, 0, 0, 0));

    const Captured c = decode(f.card->captured());
    EXPECT_EQ(c.runFrom(0), static_cast<std::size_t>(2 * kFramesPerSecond));
    EXPECT_EQ(c.dataFrames, 0u);
    EXPECT_EQ(f.drive->dataSectorsRead(), 0) << "data sectors are not even read";

    EXPECT_TRUE(f.device->play(std::nullopt));
    EXPECT_EQ(f.device->mode(), Mode::Playing) << "standing in the data track, play goes on";
    EXPECT_EQ(f.device->position(), packTimeCode(3, 0, 0, 0)) << "at the next audio track";
}

// Track 2 is 600 sectors, or 8 seconds, so playing from 6 leaves two seconds before the audio
// session ends at sector 1350.
TEST(DeviceDataTracks, AnEnhancedCdEndsWithItsAudioSessionAndThenStartsOver)
{
    DeviceFixture f(enhancedCd());
    f.device->play(packTimeCode(2, 0, 6, 0));
    f.playFor(4 * kFramesPerSecond);
    ASSERT_TRUE(waitUntil([&] { return f.device->mode() == Mode::Stopped; }));
    // Unlike a data track that follows directly, the next track here starts far off, so the place
    // is given as the end of track 2 and not as the start of track 3.
    EXPECT_EQ(f.device->position(), packTimeCode(2, 0, 8, 0));
    EXPECT_EQ(f.drive->dataSectorsRead(), 0);
    EXPECT_EQ(f.device->stats().badSectors, 0u) << "the gap between sessions is not read";

    // Clearing the capture makes its first frame belong to the second play, which must come from
    // sector 0 and not go looking for audio past the data track.
    f.card->clearCaptured();
    f.device->play(std::nullopt);
    f.playFor(kFramesPerSector);
    const Captured c = decode(f.card->captured());
    ASSERT_TRUE(c.places.front());
    EXPECT_EQ(*c.places.front(), 0);
}

// Paused on a disc without audio, there is nothing to resume: the device says so.
TEST(DeviceDataTracks, AResumeOnADiscOfDataAloneIsRefused)
{
    DeviceFixture f(fakedisc::layout(1, 0, {750}, {true}));
    // A pause is taken even from a standstill on a disc with nothing to play, so Paused does not
    // imply that a resume can succeed.
    f.device->pause();
    ASSERT_EQ(f.device->mode(), Mode::Paused);
    EXPECT_FALSE(f.device->resume());
    EXPECT_EQ(f.device->mode(), Mode::Paused);
    EXPECT_EQ(f.card->opens(), 0);
}

// ---- What a play says ----------------------------------------------------------------------

struct PlayAnswer {
    const char *name;
    Toc toc;
    // Puts the device in the state the play is asked in; left empty, the device is stopped at the
    // start of a newly opened disc.
    std::function<void(cdaudio::CdAudioDevice &)> before;
    // Without a value the play starts from the current place, or goes on if the device is already
    // playing or paused.
    std::optional<cdaudio::TimeCode> from;
    bool accepted;
    Mode mode; // after the play
};

class DevicePlayAnswer : public ::testing::TestWithParam<PlayAnswer>
{
};

// A play says whether the device took it; one it refuses changes nothing.
TEST_P(DevicePlayAnswer, SaysWhetherItWasAccepted)
{
    const PlayAnswer &row = GetParam();
    DeviceFixture f(row.toc);
    // Calling an empty std::function throws, so rows without a setup step must be skipped here.
    if (row.before)
        row.before(*f.device);
    // Taken after the setup step, so a refused play is compared with the state it met, such as
    // Open for the ejected row, and not with that of a fresh device.
    const Mode modeBefore = f.device->mode();
    const auto placeBefore = f.device->position();
    // A count rather than an expected zero, because a setup step that plays has already opened the
    // output.
    const int opens = f.card->opens();

    EXPECT_EQ(f.device->play(row.from), row.accepted);
    EXPECT_EQ(f.device->mode(), row.mode);
    if (!row.accepted) {
        EXPECT_EQ(f.device->mode(), modeBefore);
        EXPECT_EQ(f.device->position(), placeBefore);
        EXPECT_EQ(f.card->opens(), opens) << "no output is opened for a refused play";
    }
}

// The row past the lead-out asks for one minute into track 3, which is sector 1875 + 4500 = 6375
// on a disc that ends at 3375. The place names an existing track but is still refused.
INSTANTIATE_TEST_SUITE_P(
    Plays, DevicePlayAnswer,
    ::testing::Values(
        PlayAnswer{
            "AnAudioTrack", threeTracks(), {}, packTimeCode(2, 0, 1, 0), true, Mode::Playing},
        PlayAnswer{"ADataTrack",
                   fakedisc::layout(1, 0, {750, 750}, {false, true}),
                   {},
                   packTimeCode(2, 0, 0, 0),
                   false,
                   Mode::Stopped},
        PlayAnswer{"ATrackTheDiscLacks",
                   threeTracks(),
                   {},
                   packTimeCode(4, 0, 0, 0),
                   false,
                   Mode::Stopped},
        PlayAnswer{
            "PastTheLeadOut", threeTracks(), {}, packTimeCode(3, 1, 0, 0), false, Mode::Stopped},
        PlayAnswer{"ADiscWithNoAudio",
                   fakedisc::layout(1, 0, {750}, {true}),
                   {},
                   std::nullopt,
                   false,
                   Mode::Stopped},
        PlayAnswer{"PlayingAlready", threeTracks(),
                   [](cdaudio::CdAudioDevice &d) { d.play(std::nullopt); }, std::nullopt, true,
                   Mode::Playing},
        PlayAnswer{"Paused", threeTracks(),
                   [](cdaudio::CdAudioDevice &d) {
                       d.play(std::nullopt);
                       d.pause();
                   },
                   std::nullopt, true, Mode::Playing},
        PlayAnswer{"TrayOpen", threeTracks(), [](cdaudio::CdAudioDevice &d) { d.eject(); },
                   packTimeCode(1, 0, 0, 0), false, Mode::Open}),
    [](const auto &row) { return std::string(row.param.name); });

// ---- Bad and missing sectors ---------------------------------------------------------------

TEST(DeviceBadSectors, UnreadableSectorsPlayAsSilenceAndPlaybackGoesOn)
{
    DeviceFixture f(threeTracks());
    // Sectors 800 to 809 fail. Track 2 starts at 750, so 50 good sectors are heard first, then 10
    // of silence, then sector 810.
    f.drive->setUnreadable(800, 10);
    f.device->play(packTimeCode(2, 0, 0, 0));
    // The full two seconds must be delivered: a bad sector takes up its normal time instead of
    // being dropped, or everything after it would be heard early.
    ASSERT_EQ(f.playFor(2 * kFramesPerSecond), 2 * kFramesPerSecond);

    const Captured c = decode(f.card->captured());
    const std::size_t before = c.runFrom(0);
    ASSERT_EQ(before, static_cast<std::size_t>(50 * kFramesPerSector));
    // Silence carries no place pattern, so a frame without a decoded place is how a replaced
    // sector is recognised.
    for (std::size_t i = before; i < before + 10 * kFramesPerSector; ++i)
        ASSERT_FALSE(c.places[i]) << "frame " << i;
    const std::size_t after = before + 10 * kFramesPerSector;
    ASSERT_TRUE(c.places[after]);
    EXPECT_EQ(*c.places[after], placeOf(810));
    // From sector 810 the places run on unbroken to the end of the capture, so no frame was
    // repeated or skipped in recovering.
    EXPECT_EQ(c.runFrom(after), c.places.size() - after);
    EXPECT_EQ(f.device->stats().badSectors, 10u);
    EXPECT_EQ(f.device->position(), packTimeCode(2, 0, 2, 0)) << "bad sectors are places too";
    EXPECT_EQ(f.device->mode(), Mode::Playing);
}

TEST(DeviceBadSectors, ATruncatedImagePlaysSilenceToItsEndAndStops)
{
    DeviceFixture f(threeTracks());
    f.drive->truncate(3300); // the last second of track 3 is missing
    // This is sector 1875 + 1350 = 3225: 75 sectors can still be read before the cut at 3300, and
    // 75 missing ones follow up to the lead-out at 3375.
    f.device->play(packTimeCode(3, 0, 18, 0));
    f.playFor(3 * kFramesPerSecond);
    ASSERT_TRUE(waitUntil([&] { return f.device->mode() == Mode::Stopped; }));
    // The play ends at the length the track table gives, 20 seconds, and not where the data runs
    // out.
    EXPECT_EQ(f.device->position(), packTimeCode(3, 0, 20, 0));

    const Captured c = decode(f.card->captured());
    EXPECT_EQ(c.runFrom(0), static_cast<std::size_t>(kFramesPerSecond));
    for (std::size_t i = kFramesPerSecond; i < c.places.size(); ++i)
        ASSERT_FALSE(c.places[i]) << "frame " << i;
    EXPECT_EQ(f.device->stats().badSectors, 75u);
}

// ---- Changes of disc, tray and drive -------------------------------------------------------

struct MediaChange {
    const char *name;
    std::function<void(fakedisc::Drive &)> change;
    Mode mode;
    // Zero stands for no disc at all, and the test uses it to choose which answers to expect.
    int tracks;
};

class DeviceMediaChange : public ::testing::TestWithParam<MediaChange>
{
};

TEST_P(DeviceMediaChange, StopsThePlayAndShowsInTheNextAnswers)
{
    const MediaChange &row = GetParam();
    DeviceFixture f(threeTracks());
    f.device->play(std::nullopt);
    // A second of play moves the place off the start, so the later check for the start shows that
    // the change of disc reset it.
    ASSERT_EQ(f.playFor(kFramesPerSecond), kFramesPerSecond);

    row.change(*f.drive);
    // The device finds the change by polling the drive, so its answers follow after a moment. Mode
    // and track count are awaited together, because reopening the tray on the same disc leaves the
    // count at 3 and shows only in the mode.
    ASSERT_TRUE(waitUntil([&] {
        return f.device->trackCount() == row.tracks && f.device->mode() == row.mode;
    })) << "mode "
        << static_cast<int>(f.device->mode()) << ", " << f.device->trackCount() << " tracks";
    EXPECT_FALSE(f.card->playing()) << "nothing of the old disc plays on";

    // The first play has already opened the output, so only a rise from this count would mean a
    // refused play opened it again.
    const int opens = f.card->opens();
    EXPECT_EQ(f.device->play(std::nullopt), row.tracks != 0);
    if (row.tracks == 0) {
        EXPECT_EQ(f.device->mode(), row.mode) << "play is refused without a disc";
        EXPECT_EQ(f.card->opens(), opens);
        EXPECT_EQ(f.device->position(), cdaudio::TimeCode{});
        EXPECT_EQ(f.device->length(), MsfCode{});
    } else {
        EXPECT_EQ(f.device->mode(), Mode::Playing);
        EXPECT_EQ(f.device->position(), packTimeCode(1, 0, 0, 0)) << "the new disc's start";
    }
}

// The swapped disc has four tracks so that it cannot be mistaken for the old one. In the last row
// the same disc comes back, but the play does not resume by itself.
INSTANTIATE_TEST_SUITE_P(
    Changes, DeviceMediaChange,
    ::testing::Values(
        MediaChange{"TrayOpened", [](fakedisc::Drive &d) { d.openTray(); }, Mode::Open, 0},
        MediaChange{"DiscRemoved", [](fakedisc::Drive &d) { d.removeDisc(); }, Mode::NotReady, 0},
        MediaChange{"DriveGone", [](fakedisc::Drive &d) { d.vanish(); }, Mode::NotReady, 0},
        MediaChange{"DiscSwapped",
                    [](fakedisc::Drive &d) {
                        d.insert(fakedisc::layout(1, 0, {300, 300, 300, 300}));
                    },
                    Mode::Stopped, 4},
        MediaChange{"TrayOpenedAndClosed",
                    [](fakedisc::Drive &d) {
                        d.openTray();
                        d.closeTray();
                    },
                    Mode::Stopped, 3}),
    [](const auto &row) { return std::string(row.param.name); });

// ---- Opening, ejecting, read speed ---------------------------------------------------------

TEST(DeviceOpen, AFailedOpenSaysWhyAndLeavesTheDeviceClosed)
{
    auto drive = fakedisc::Drive::create(threeTracks());
    auto card = cdaudio::CaptureCard::create();
    drive->failOpen("Cannot open /music/album.cue: No such file or directory");
    cdaudio::CdAudioDevice device(drive->opener(), card->factory());
    try {
        device.open();
        FAIL() << "open() did not throw";
    } catch (const cdaudio::DeviceError &e) {
        EXPECT_STREQ(e.what(), "Cannot open /music/album.cue: No such file or directory");
    }
    EXPECT_FALSE(device.isOpen());
    EXPECT_EQ(device.mode(), Mode::NotReady);
    EXPECT_EQ(device.trackCount(), 0);
    EXPECT_EQ(device.position(), cdaudio::TimeCode{});
    // Playing a device that never opened must do no harm: it neither throws nor opens an output.
    device.play(std::nullopt);
    EXPECT_EQ(card->opens(), 0);

    drive->failOpen({});
    // The same device object can be opened after a failure, so nothing of the failed attempt may
    // stay behind.
    device.open();
    EXPECT_TRUE(device.isOpen());
    EXPECT_EQ(device.trackCount(), 3);
}

TEST(DeviceOpen, OpensWithTheTrayOpenAndSaysSo)
{
    auto drive = fakedisc::Drive::create(threeTracks(), false);
    drive->openTray();
    auto card = cdaudio::CaptureCard::create();
    cdaudio::CdAudioDevice device(drive->opener(), card->factory());
    // An open tray is a state to report, not a failure: open() returns normally and the track
    // count is zero.
    device.open();
    EXPECT_EQ(device.mode(), Mode::Open);
    EXPECT_EQ(device.trackCount(), 0);
}

TEST(DeviceOpen, SetsALowReadSpeed)
{
    DeviceFixture f(threeTracks(), 0, false);
    // Waited for, as the speed need not have been set by the time the device is open.
    EXPECT_TRUE(waitUntil([&] { return f.drive->readSpeed() == 8; }));
}

TEST(DeviceEject, AnImageEjectedStopsAndStandsAsAnOpenTrayUntilOpenedAgain)
{
    DeviceFixture f(threeTracks());
    f.device->play(std::nullopt);
    ASSERT_TRUE(f.device->canEject());
    f.device->eject();
    EXPECT_FALSE(f.card->playing()) << "the sound stops";
    EXPECT_EQ(f.device->mode(), Mode::Open);
    EXPECT_EQ(f.device->trackCount(), 0);
    // An image has no tray to move, so the drive gets no eject command; the device alone keeps up
    // the appearance of an open one.
    EXPECT_EQ(f.drive->ejects(), 0);
    // The image is still there, but nothing brings it back short of opening the device.
    f.device->play(std::nullopt);
    EXPECT_FALSE(f.card->playing());
    // Without the wait the check below would pass before a poll had the chance to find the image
    // still in place and load it again.
    std::this_thread::sleep_for(100ms); // ten media polls
    EXPECT_EQ(f.device->mode(), Mode::Open);

    f.device->open();
    EXPECT_EQ(f.device->trackCount(), 3);
    f.device->play(std::nullopt);
    EXPECT_EQ(f.device->mode(), Mode::Playing);
}

TEST(DeviceEject, ADriveOpensItsTrayAndTheDeviceKnowsAtOnce)
{
    // The last argument makes this a drive instead of an image, so the eject must reach the
    // hardware side.
    DeviceFixture f(threeTracks(), 0, false);
    f.device->play(std::nullopt);
    ASSERT_TRUE(f.device->canEject());
    f.device->eject();
    EXPECT_EQ(f.drive->ejects(), 1);
    // Checked without waiting: eject() must update the mode and the track count itself before it
    // returns, not leave that to the next media poll.
    EXPECT_EQ(f.device->mode(), Mode::Open);
    EXPECT_EQ(f.device->trackCount(), 0);
    EXPECT_FALSE(f.card->playing());
}

} // namespace
