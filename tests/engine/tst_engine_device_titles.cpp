// The disc's titles through the device: read on the engine's own thread only once asked for, a
// disc slow to give them holds up none of the calls the window makes, and a new disc brings
// its own; every change of disc is told.

#include "device_fixture.h"

#include <atomic>

using namespace enginetest;
using cdaudio::DiscTitles;
using cdaudio::Mode;
using cdaudio::TitleFields;

namespace
{

const DiscTitles kAlbum{{"Album", "Band"}, {{"One", ""}, {"", "Guest"}}};
const DiscTitles kOther{{"Other", ""}, {{"Solo", "Someone"}}};

TEST(DeviceTitles, ReadOnlyOnceAskedFor)
{
    DeviceFixture f(fakedisc::layout(1, 0, {750, 750}));
    f.drive->setTitles(kAlbum);
    // Long enough for a worker that read on its own to have done so.
    f.device->play(std::nullopt);
    f.playFor(kFramesPerSecond);
    EXPECT_EQ(f.drive->titleReads(), 0);
    EXPECT_TRUE(f.device->titles().empty());

    std::atomic<int> calls{0};
    f.device->requestTitles([&calls] { ++calls; });
    ASSERT_TRUE(waitUntil([&] { return calls.load() == 1; }));
    EXPECT_EQ(f.device->titles(), kAlbum);
}

TEST(DeviceTitles, ASlowDiscHoldsUpNoCall)
{
    DeviceFixture f(fakedisc::layout(1, 0, {750, 750}));
    f.drive->setTitles(kAlbum);
    f.drive->holdTitles();
    std::atomic<int> calls{0};
    f.device->requestTitles([&calls] { ++calls; });
    ASSERT_TRUE(waitUntil([&] { return f.drive->titlesWaiting(); }));

    // Every call the window's poll and commands make answers while the disc has not.
    EXPECT_EQ(f.device->trackCount(), 2);
    EXPECT_EQ(f.device->mode(), Mode::Stopped);
    EXPECT_TRUE(f.device->titles().empty());
    f.device->play(f.device->trackStart(2));
    EXPECT_EQ(f.device->mode(), Mode::Playing);
    f.device->setVolume(0.25);
    f.device->pause();
    EXPECT_EQ(f.device->mode(), Mode::Paused);
    EXPECT_EQ(calls.load(), 0);

    f.drive->releaseTitles();
    ASSERT_TRUE(waitUntil([&] { return calls.load() == 1; }));
    EXPECT_EQ(f.device->titles(), kAlbum);
    // The play held during the read goes on from where it stood, at the volume asked for.
    EXPECT_TRUE(f.device->resume());
    EXPECT_GT(f.playFor(kFramesPerSecond), 0);
    EXPECT_EQ(f.card->volume(), 0.25);
}

TEST(DeviceTitles, ANewDiscBringsItsOwn)
{
    DeviceFixture f(fakedisc::layout(1, 0, {750, 750}));
    f.drive->setTitles(kAlbum);
    std::atomic<int> calls{0};
    f.device->requestTitles([&calls] { ++calls; });
    ASSERT_TRUE(waitUntil([&] { return calls.load() == 1; }));

    f.drive->openTray();
    ASSERT_TRUE(waitUntil([&] { return f.device->mode() == Mode::Open; }));
    EXPECT_TRUE(f.device->titles().empty());
    f.drive->setTitles(kOther);
    f.drive->insert(fakedisc::layout(1, 0, {900}));
    ASSERT_TRUE(waitUntil([&] { return calls.load() == 2; }));
    EXPECT_EQ(f.device->titles(), kOther);
    EXPECT_EQ(f.device->trackCount(), 1);
}

// Every change of disc is news from the worker, a tray opened as much as a new disc; what
// stood before the watch began is not.
TEST(DeviceTitles, EveryDiscChangeIsTold)
{
    DeviceFixture f(fakedisc::layout(1, 0, {750, 750}));
    std::atomic<int> changes{0};
    f.device->watchDisc([&changes] { ++changes; });
    f.drive->openTray();
    ASSERT_TRUE(waitUntil([&] { return changes.load() == 1; }));
    EXPECT_EQ(f.device->mode(), Mode::Open);
    f.drive->insert(fakedisc::layout(1, 0, {900}));
    ASSERT_TRUE(waitUntil([&] { return changes.load() == 2; }));
    EXPECT_EQ(f.device->trackCount(), 1);
}

} // namespace
