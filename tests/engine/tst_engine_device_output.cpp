// The device when the sound output fails: it says so, keeps its place, and recovers once
// sound can be made again.

#include "engine/device_fixture.h"

#include <string>

using namespace enginetest;
using cdaudio::Mode;
using cdaudio::packTimeCode;

namespace
{

class DeviceOutput : public ::testing::Test
{
protected:
    // A play that cannot make sound throws DeviceError naming the reason; returns its text.
    std::string playError()
    {
        try {
            device.play(std::nullopt);
        } catch (const cdaudio::DeviceError &e) {
            return e.what();
        }
        ADD_FAILURE() << "play() did not throw";
        return {};
    }

    DeviceFixture f{fakedisc::layout(1, 0, {750, 1125, 1500}), 2000};
    cdaudio::CdAudioDevice &device = *f.device;
};

TEST_F(DeviceOutput, NoOutputMeansAPlayThatThrowsAndKeepsThePlace)
{
    f.card->failOpens("No sound server or sound card answered");
    const cdaudio::TimeCode place = packTimeCode(2, 0, 1, 0);
    device.seek(place);
    EXPECT_EQ(playError(), "Cannot play the CD: No sound server or sound card answered");
    EXPECT_EQ(device.mode(), Mode::Stopped);
    EXPECT_EQ(device.position(), place);

    device.pause();
    EXPECT_FALSE(playError().empty());
    EXPECT_EQ(device.mode(), Mode::Paused);
    EXPECT_EQ(device.position(), place);

    f.card->failOpens({});
    device.play(std::nullopt);
    EXPECT_EQ(device.mode(), Mode::Playing);
    f.playFor(kFramesPerSector);
    const Captured c = decode(f.card->captured());
    ASSERT_TRUE(c.places.front());
    EXPECT_EQ(*c.places.front(), placeOf(750 + 75));
}

TEST_F(DeviceOutput, AnOutputThatDiesMidPlayIsNoticedAndTheNextPlayThrows)
{
    device.play(std::nullopt);
    ASSERT_EQ(f.playFor(kFramesPerSecond), kFramesPerSecond);
    f.card->kill("The sound server stopped");
    EXPECT_EQ(device.mode(), Mode::Stopped);
    EXPECT_EQ(device.position(), packTimeCode(1, 0, 1, 0)) << "where it was last heard";
    EXPECT_EQ(f.card->advance(kFramesPerSecond), 0u);
    EXPECT_EQ(device.position(), packTimeCode(1, 0, 1, 0));

    EXPECT_EQ(playError(), "Cannot play the CD: The sound server stopped");
    EXPECT_EQ(device.mode(), Mode::Stopped);

    f.card->revive(); // the server is back: a new stream reaches it
    f.card->clearCaptured();
    device.play(std::nullopt);
    EXPECT_EQ(device.mode(), Mode::Playing);
    f.playFor(kFramesPerSector);
    const Captured c = decode(f.card->captured());
    ASSERT_TRUE(c.places.front());
    EXPECT_EQ(*c.places.front(), kFramesPerSecond) << "on from the place last heard";
}

TEST_F(DeviceOutput, AnOutputThatDiesWhilePausedFailsTheResume)
{
    device.play(std::nullopt);
    ASSERT_EQ(f.playFor(kFramesPerSecond), kFramesPerSecond);
    device.pause();
    f.card->kill("The sound server stopped");
    try {
        device.resume();
        ADD_FAILURE() << "resume() did not throw";
    } catch (const cdaudio::DeviceError &e) {
        EXPECT_STREQ(e.what(), "Cannot play the CD: The sound server stopped");
    }
    EXPECT_EQ(device.mode(), Mode::Paused);
    EXPECT_EQ(device.position(), packTimeCode(1, 0, 1, 0));
}

} // namespace
