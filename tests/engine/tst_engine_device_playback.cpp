// Playing a disc through the device: what reaches the output, and where the device says it is.

#include "engine/device_fixture.h"

using namespace enginetest;
using cdaudio::Mode;
using cdaudio::packTimeCode;

namespace
{

// Three audio tracks of 10, 15 and 20 seconds.
cdaudio::Toc threeTracks()
{
    return fakedisc::layout(1, 0, {750, 1125, 1500});
}

class DevicePlayback : public ::testing::TestWithParam<std::uint32_t>
{
protected:
    DeviceFixture f{threeTracks(), GetParam()};
    cdaudio::CdAudioDevice &device = *f.device;
};

TEST_P(DevicePlayback, PlayAfterSeekStartsExactlyAtThePlace)
{
    device.seek(packTimeCode(2, 0, 3, 10)); // track 2 starts at sector 750
    const std::int32_t sector = 750 + 3 * 75 + 10;
    EXPECT_EQ(device.position(), packTimeCode(2, 0, 3, 10));
    EXPECT_EQ(device.mode(), Mode::Stopped);

    device.play(std::nullopt);
    EXPECT_EQ(device.mode(), Mode::Playing);
    ASSERT_EQ(f.playFor(kFramesPerSecond), kFramesPerSecond);

    const Captured c = decode(f.card->captured());
    ASSERT_EQ(c.places.size(), kFramesPerSecond + GetParam());
    ASSERT_TRUE(c.places.front());
    EXPECT_EQ(*c.places.front(), placeOf(sector));
    EXPECT_EQ(c.runFrom(0), c.places.size()) << "a frame was lost, repeated or silenced";
    EXPECT_EQ(device.position(), packTimeCode(2, 0, 4, 10)) << "what was heard, net of latency";
}

TEST_P(DevicePlayback, PlayFromAPlaceStartsThere)
{
    device.play(packTimeCode(3, 0, 10, 0));
    f.playFor(100);
    const Captured c = decode(f.card->captured());
    ASSERT_TRUE(c.places.front());
    EXPECT_EQ(*c.places.front(), placeOf(1875 + 750));
    EXPECT_EQ(c.runFrom(0), c.places.size());
}

TEST_P(DevicePlayback, PauseKeepsThePlaceAndResumeContinuesSeamlessly)
{
    device.play(packTimeCode(1, 0, 2, 0));
    const std::int64_t before = 3 * kFramesPerSector + 100; // mid-sector on purpose
    ASSERT_EQ(f.playFor(before), before);
    device.pause();
    EXPECT_EQ(device.mode(), Mode::Paused);
    EXPECT_EQ(f.positionSector(), 150 + 3);
    EXPECT_EQ(f.card->advance(kFramesPerSecond), 0u) << "a paused output hears nothing";
    EXPECT_EQ(f.positionSector(), 150 + 3);

    EXPECT_TRUE(device.resume());
    EXPECT_EQ(device.mode(), Mode::Playing);
    ASSERT_EQ(f.playFor(kFramesPerSecond), kFramesPerSecond);
    const Captured c = decode(f.card->captured());
    ASSERT_EQ(c.places.size(), before + kFramesPerSecond + GetParam());
    EXPECT_EQ(c.runFrom(0), c.places.size()) << "the pause lost or repeated audio";
    EXPECT_EQ(f.card->opens(), 1) << "a pause keeps the output";
}

TEST_P(DevicePlayback, ResumeWhenNotPausedChangesNothing)
{
    EXPECT_FALSE(device.resume());
    EXPECT_EQ(device.mode(), Mode::Stopped);
    device.play(std::nullopt);
    EXPECT_FALSE(device.resume());
    EXPECT_EQ(device.mode(), Mode::Playing);
}

TEST_P(DevicePlayback, StopKeepsThePlaceHeardAndPlayGoesOnFromIt)
{
    device.play(std::nullopt);
    ASSERT_EQ(f.playFor(2 * kFramesPerSecond), 2 * kFramesPerSecond);
    device.stop();
    EXPECT_EQ(device.mode(), Mode::Stopped);
    EXPECT_FALSE(f.card->playing()) << "a stopped device closes its output";
    EXPECT_EQ(device.position(), packTimeCode(1, 0, 2, 0));

    f.card->clearCaptured();
    device.play(std::nullopt);
    f.playFor(kFramesPerSector);
    const Captured c = decode(f.card->captured());
    ASSERT_TRUE(c.places.front());
    EXPECT_EQ(*c.places.front(), 2 * kFramesPerSecond) << "frames queued but unheard play again";
}

TEST_P(DevicePlayback, TrackChangesAreGapless)
{
    device.play(packTimeCode(1, 0, 9, 0)); // a second before track 2
    ASSERT_EQ(f.playFor(2 * kFramesPerSecond), 2 * kFramesPerSecond);
    const Captured c = decode(f.card->captured());
    EXPECT_EQ(c.runFrom(0), c.places.size());
    EXPECT_EQ(device.position(), packTimeCode(2, 0, 1, 0));
}

TEST_P(DevicePlayback, PlayingToTheEndStopsThereAndTheNextPlayStartsOver)
{
    device.play(packTimeCode(3, 0, 18, 0)); // two seconds before the lead-out
    f.playFor(3 * kFramesPerSecond);
    ASSERT_TRUE(waitUntil([&] { return device.mode() == Mode::Stopped; }));
    EXPECT_EQ(device.position(), packTimeCode(3, 0, 20, 0)) << "the last track, at its length";

    const Captured c = decode(f.card->captured());
    const std::size_t run = c.runFrom(0);
    ASSERT_EQ(run, static_cast<std::size_t>(2 * kFramesPerSecond));
    EXPECT_EQ(*c.places[run - 1], placeOf(3375) - 1) << "the last frame before the lead-out";
    for (std::size_t i = run; i < c.places.size(); ++i)
        ASSERT_FALSE(c.places[i]) << "only silence follows the end, frame " << i;

    f.card->clearCaptured();
    device.play(std::nullopt);
    EXPECT_EQ(device.mode(), Mode::Playing);
    f.playFor(kFramesPerSector);
    const Captured again = decode(f.card->captured());
    ASSERT_TRUE(again.places.front());
    EXPECT_EQ(*again.places.front(), 0) << "from the start of the disc";
}

TEST_P(DevicePlayback, PlayWhilePlayingIsHeardAtOnce)
{
    device.play(std::nullopt);
    ASSERT_EQ(f.playFor(kFramesPerSecond), kFramesPerSecond);
    device.play(packTimeCode(3, 0, 0, 0));
    EXPECT_EQ(device.position(), packTimeCode(3, 0, 0, 0)) << "the new place shows at once";

    ASSERT_EQ(f.playFor(kFramesPerSecond), kFramesPerSecond);
    const Captured c = decode(f.card->heard());
    // What the output had queued for the old place is dropped unheard: the new place follows
    // the last frame heard of the old one.
    ASSERT_EQ(c.places.size(), 2 * kFramesPerSecond);
    EXPECT_EQ(c.runFrom(0), kFramesPerSecond);
    ASSERT_TRUE(c.places[kFramesPerSecond]);
    EXPECT_EQ(*c.places[kFramesPerSecond], placeOf(1875));
    EXPECT_EQ(c.runFrom(kFramesPerSecond), kFramesPerSecond);
    EXPECT_EQ(device.position(), packTimeCode(3, 0, 1, 0));
}

TEST_P(DevicePlayback, ASlowDiscPlaysSilenceWithoutMovingThePlace)
{
    device.play(std::nullopt);
    f.waitBuffered(cdaudio::PlaybackEngine::kReadAheadFrames);
    EXPECT_GE(f.device->stats().bufferedFrames, 4 * kFramesPerSecond)
        << "at least four seconds are read ahead";
    // The next read hangs, as on a badly scratched disc; once the worker waits in it, nothing
    // more reaches the ring.
    f.drive->holdReads();
    f.card->advance(kFramesPerSecond);
    ASSERT_TRUE(waitUntil([&] { return f.drive->waitingReads() == 1; }));
    const auto buffered = f.device->stats().bufferedFrames;

    f.card->advance(static_cast<std::uint64_t>(buffered) + kFramesPerSecond);
    const std::int32_t stalled = f.positionSector();
    EXPECT_EQ(device.mode(), Mode::Playing);
    EXPECT_GT(device.stats().underrunFrames, 0u);
    f.card->advance(kFramesPerSecond);
    EXPECT_EQ(f.positionSector(), stalled) << "silence is not the disc";

    f.drive->releaseReads();
    f.playFor(kFramesPerSecond);
    const Captured c = decode(f.card->captured());
    const std::size_t run = c.runFrom(0);
    std::size_t next = run;
    while (next < c.places.size() && !c.places[next])
        ++next;
    ASSERT_LT(next, c.places.size()) << "playback never came back";
    EXPECT_EQ(*c.places[next], *c.places[run - 1] + 1) << "it goes on where it stopped";
    EXPECT_EQ(c.runFrom(next), c.places.size() - next);
}

// A disc that has read only part of what the output first takes (its latency): the play starts
// late by what is missing and a quarter latency the ring keeps besides, with silence, rather
// than with a few frames, a gap and the rest. The card takes its fill in requests of 4096
// frames, as a sound server's first fill comes in several requests at once.
struct SlowStart {
    const char *name;
    std::uint32_t latency;
    int blocksRead; // of 2352 frames, before the disc waits
};

class DevicePlaybackStart : public ::testing::TestWithParam<SlowStart>
{
};

TEST_P(DevicePlaybackStart, ASlowFirstReadDelaysTheStartWithoutAGap)
{
    const SlowStart &row = GetParam();
    DeviceFixture f{threeTracks(), row.latency};
    f.drive->holdReads(row.blocksRead);
    f.device->play(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return f.drive->waitingReads() == 1; }));
    const auto buffered = static_cast<std::size_t>(f.device->stats().bufferedFrames);
    ASSERT_LT(buffered, row.latency) << "the first fill finds too little";
    f.card->advance(0); // the card fills its queue
    f.drive->releaseReads();
    ASSERT_EQ(f.playFor(kFramesPerSecond), kFramesPerSecond);

    const Captured c = decode(f.card->heard());
    const std::size_t first = c.firstAudio();
    ASSERT_LT(first, c.places.size());
    EXPECT_EQ(*c.places[first], 0) << "from the start";
    EXPECT_EQ(first, row.latency + row.latency / 4 - buffered) << "later than what was missing";
    EXPECT_EQ(c.runFrom(first), c.places.size() - first) << "a gap after the first frames";
    EXPECT_EQ(f.device->stats().underrunFrames, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, DevicePlaybackStart,
    ::testing::Values(SlowStart{"OneRequest", 3000, 1},
                      // A sound server's second of latency (0.95 s) over a drive whose first
                      // paranoia read gave 68 sectors (0.91 s): 43 ms short at sector 68.
                      SlowStart{"FillOfSeveralRequests", 41895, 17}),
    [](const auto &row) { return std::string(row.param.name); });

INSTANTIATE_TEST_SUITE_P(Latency, DevicePlayback, ::testing::Values(0u, 3000u),
                         [](const auto &row) { return "Latency" + std::to_string(row.param); });

// A command that changes what is heard, given after a second of track 1 with the output's
// queue full of what would follow; then a play. Nothing queued before the command is heard.
struct HeardCommand {
    const char *name;
    void (*command)(cdaudio::CdAudioDevice &device);
    std::int64_t firstHeard; // the place heard next
};

class CommandHeardAtOnce : public ::testing::TestWithParam<HeardCommand>
{
protected:
    DeviceFixture f{threeTracks(), 3000};
};

TEST_P(CommandHeardAtOnce, NothingQueuedBeforeItIsHeard)
{
    cdaudio::CdAudioDevice &device = *f.device;
    device.play(std::nullopt);
    ASSERT_EQ(f.playFor(kFramesPerSecond), kFramesPerSecond);
    ASSERT_GT(f.card->queuedFrames(), 0u);

    GetParam().command(device);
    if (device.mode() != Mode::Playing) {
        EXPECT_EQ(f.card->advance(kFramesPerSecond), 0u) << "nothing plays in between";
        device.play(std::nullopt);
    }
    ASSERT_EQ(f.playFor(kFramesPerSecond), kFramesPerSecond);
    const Captured c = decode(f.card->heard());
    ASSERT_EQ(c.places.size(), 2 * kFramesPerSecond);
    EXPECT_GE(c.runFrom(0), kFramesPerSecond);
    ASSERT_TRUE(c.places[kFramesPerSecond]) << "silence heard after the command";
    EXPECT_EQ(*c.places[kFramesPerSecond], GetParam().firstHeard);
    EXPECT_EQ(c.runFrom(kFramesPerSecond), kFramesPerSecond);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CommandHeardAtOnce,
    ::testing::Values(
        HeardCommand{"PlayTrack2",
                     [](cdaudio::CdAudioDevice &d) { d.play(packTimeCode(2, 0, 0, 0)); },
                     placeOf(750)},
        HeardCommand{"PlayTrack1Again",
                     [](cdaudio::CdAudioDevice &d) { d.play(packTimeCode(1, 0, 0, 0)); }, 0},
        HeardCommand{"Seek", [](cdaudio::CdAudioDevice &d) { d.seek(packTimeCode(3, 0, 4, 0)); },
                     placeOf(1875 + 4 * 75)},
        // Stopped where it was heard: the dropped queue plays again, nothing lost.
        HeardCommand{"Stop", [](cdaudio::CdAudioDevice &d) { d.stop(); }, kFramesPerSecond},
        HeardCommand{"SeekToStart", [](cdaudio::CdAudioDevice &d) { d.seekToStart(); }, 0}),
    [](const auto &row) { return std::string(row.param.name); });

} // namespace
