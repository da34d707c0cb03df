// The device when the sound output fails: it says so, keeps its place, and recovers once
// sound can be made again.

#include "engine/device_fixture.h"

#include <functional>
#include <optional>
#include <string>
#include <thread>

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

// The first frame captured after the card's capture was last cleared, as a disc place.
std::optional<std::int64_t> firstHeard(cdaudio::CaptureCard &card)
{
    const Captured c = decode(card.captured());
    const std::size_t first = c.firstAudio();
    return first < c.places.size() ? c.places[first] : std::nullopt;
}

TEST_F(DeviceOutput, APlayWhoseOutputDiesGoesOnByItselfOnceSoundCanBeMadeAgain)
{
    device.play(std::nullopt);
    ASSERT_EQ(f.playFor(kFramesPerSecond), kFramesPerSecond);
    f.card->kill("The sound server stopped");
    EXPECT_EQ(device.mode(), Mode::Playing) << "a fresh output is being looked for";
    EXPECT_EQ(device.position(), packTimeCode(1, 0, 1, 0)) << "where it was last heard";
    EXPECT_EQ(f.card->advance(kFramesPerSecond), 0u);
    EXPECT_EQ(device.position(), packTimeCode(1, 0, 1, 0));

    f.card->revive(); // the server is back: a new stream reaches it
    f.card->clearCaptured();
    ASSERT_TRUE(waitUntil([&] { return f.card->playing(); })) << "no fresh output was opened";
    EXPECT_EQ(device.mode(), Mode::Playing);
    f.playFor(kFramesPerSecond);
    EXPECT_EQ(firstHeard(*f.card), kFramesPerSecond) << "on from the place last heard";
    EXPECT_GE(decode(f.card->captured()).runFrom(0), static_cast<std::size_t>(kFramesPerSecond));
    EXPECT_EQ(device.position(), packTimeCode(1, 0, 2, 0));
}

TEST(DeviceOutputGone, APlayWhoseOutputCannotComeBackStopsWhereItWasLastHeard)
{
    DeviceFixture f(fakedisc::layout(1, 0, {750, 1125, 1500}), 2000, true, 100ms);
    cdaudio::CdAudioDevice &device = *f.device;
    device.play(std::nullopt);
    ASSERT_EQ(f.playFor(kFramesPerSecond), kFramesPerSecond);
    f.card->kill("The sound server stopped");
    ASSERT_TRUE(waitUntil([&] { return device.mode() != Mode::Playing; }))
        << "the device still claims to play";
    EXPECT_EQ(device.mode(), Mode::Stopped);
    EXPECT_EQ(device.position(), packTimeCode(1, 0, 1, 0)) << "where it was last heard";
    try {
        device.play(std::nullopt);
        ADD_FAILURE() << "play() did not throw";
    } catch (const cdaudio::DeviceError &e) {
        EXPECT_STREQ(e.what(), "Cannot play the CD: The sound server stopped");
    }
    EXPECT_EQ(device.mode(), Mode::Stopped);

    f.card->revive();
    f.card->clearCaptured();
    device.play(std::nullopt);
    EXPECT_EQ(device.mode(), Mode::Playing);
    f.playFor(kFramesPerSector);
    EXPECT_EQ(firstHeard(*f.card), kFramesPerSecond) << "on from the place last heard";
}

struct Meanwhile {
    const char *name;
    std::function<void(cdaudio::CdAudioDevice &)> command;
    Mode mode;
    cdaudio::TimeCode place;
};

class DeviceOutputMeanwhile : public ::testing::TestWithParam<Meanwhile>
{
};

// A command given while fresh outputs are tried is the user's last word: no retry plays on.
TEST_P(DeviceOutputMeanwhile, ACommandWhileAnOutputIsLookedForHasTheLastWord)
{
    DeviceFixture f(fakedisc::layout(1, 0, {750, 1125, 1500}), 2000);
    cdaudio::CdAudioDevice &device = *f.device;
    device.play(std::nullopt);
    ASSERT_EQ(f.playFor(kFramesPerSecond), kFramesPerSecond);
    f.card->kill("The sound server stopped");
    ASSERT_EQ(device.mode(), Mode::Playing);
    GetParam().command(device);
    f.card->revive();
    // Several retry intervals: a retry still under way would have opened an output by then.
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(f.card->playing());
    EXPECT_EQ(device.mode(), GetParam().mode);
    EXPECT_EQ(device.position(), GetParam().place);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, DeviceOutputMeanwhile,
    ::testing::Values(Meanwhile{"Stop", [](cdaudio::CdAudioDevice &d) { d.stop(); }, Mode::Stopped,
                                packTimeCode(1, 0, 1, 0)},
                      Meanwhile{"Pause", [](cdaudio::CdAudioDevice &d) { d.pause(); }, Mode::Paused,
                                packTimeCode(1, 0, 1, 0)},
                      Meanwhile{"Seek",
                                [](cdaudio::CdAudioDevice &d) { d.seek(packTimeCode(2, 0, 3, 0)); },
                                Mode::Stopped, packTimeCode(2, 0, 3, 0)},
                      // It cannot make sound either: nothing plays, and the device says so.
                      Meanwhile{"PlayElsewhere",
                                [](cdaudio::CdAudioDevice &d) {
                                    EXPECT_THROW(d.play(packTimeCode(2, 0, 0, 0)),
                                                 cdaudio::DeviceError);
                                },
                                Mode::Stopped, packTimeCode(1, 0, 1, 0)}),
    [](const auto &row) { return std::string(row.param.name); });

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
