// The engine's place to the sample frame: what the output has played, net of its latency,
// across pauses, stops and plays that replace a play.

#include "cdaudio/playback_engine.h"
#include "engine/device_fixture.h"
#include "support/capture_output.h"
#include "support/fake_disc.h"

#include <gtest/gtest.h>

using namespace enginetest;
using cdaudio::FramePlace;
using cdaudio::PlaybackEngine;
using cdaudio::PlaybackState;
using cdaudio::SectorAddress;

namespace
{

class EnginePosition : public ::testing::TestWithParam<std::uint32_t>
{
protected:
    EnginePosition()
        : drive(fakedisc::Drive::create(fakedisc::layout(1, 0, {4500}))),
          card(cdaudio::CaptureCard::create({GetParam(), 10 * 60 * 44100}))
    {
        cdaudio::DiscStatus status;
        status.media = cdaudio::MediaState::Ready;
        status.toc = fakedisc::layout(1, 0, {4500});
        PlaybackEngine::Options options;
        options.monitorInterval = 10ms;
        engine =
            std::make_unique<PlaybackEngine>(drive->opener()(), status, card->factory(), options);
    }

    // Moves the clock once the read-ahead can serve it: the frames, the output's queue, and the
    // quarter latency more a play's first frame waits for.
    void advance(std::int64_t frames)
    {
        ASSERT_TRUE(waitUntil([&] {
            const auto s = engine->stats();
            return s.bufferedFrames >= frames + latency() + latency() / 4 || s.endQueued;
        }));
        card->advance(static_cast<std::uint64_t>(frames));
    }
    std::int64_t latency() const { return GetParam(); }

    static constexpr FramePlace kEnd = cdaudio::placeOf(SectorAddress{4500});
    std::shared_ptr<fakedisc::Drive> drive;
    std::shared_ptr<cdaudio::CaptureCard> card;
    std::unique_ptr<PlaybackEngine> engine;
};

TEST_P(EnginePosition, IsThePlaceHeardThroughPausesAndStops)
{
    const FramePlace from = cdaudio::placeOf(SectorAddress{1000}, 123);
    engine->play(from, kEnd);
    EXPECT_EQ(engine->position(), from);
    advance(5000);
    EXPECT_EQ(engine->position(), from + 5000);

    engine->pause();
    EXPECT_EQ(engine->state(), PlaybackState::Paused);
    EXPECT_EQ(engine->position(), from + 5000);
    card->advance(777);
    EXPECT_EQ(engine->position(), from + 5000);

    ASSERT_TRUE(engine->resume(kEnd));
    advance(333);
    EXPECT_EQ(engine->position(), from + 5333);

    engine->stop();
    EXPECT_EQ(engine->state(), PlaybackState::Stopped);
    EXPECT_EQ(engine->position(), from + 5333);

    card->clearCaptured();
    engine->play(engine->position(), kEnd);
    advance(1);
    const Captured c = decode(card->captured());
    ASSERT_TRUE(c.places.front());
    EXPECT_EQ(*c.places.front(), (from + 5333).raw());
    EXPECT_EQ(c.runFrom(0), c.places.size());
}

TEST_P(EnginePosition, ANewPlayIsHeardFromItsFirstFrame)
{
    engine->play(FramePlace{0}, kEnd);
    advance(10000);
    const FramePlace target = cdaudio::placeOf(SectorAddress{3000});
    engine->play(target, kEnd);
    EXPECT_EQ(engine->position(), target);
    advance(0); // the output fills its queue
    EXPECT_EQ(engine->position(), target) << "the new place until its audio is heard";
    advance(1);
    EXPECT_EQ(engine->position(), target + 1) << "nothing of the old play is heard first";
    advance(250);
    EXPECT_EQ(engine->position(), target + 251);
}

TEST_P(EnginePosition, APlayHeardToItsEndStopsAtTheEnd)
{
    const FramePlace end = cdaudio::placeOf(SectorAddress{200}, 17);
    engine->play(end - 1000, end);
    advance(1000);
    EXPECT_EQ(engine->state(), PlaybackState::Stopped);
    EXPECT_EQ(engine->position(), end);
    EXPECT_FALSE(card->playing()) << "the output is closed";
}

INSTANTIATE_TEST_SUITE_P(Latency, EnginePosition, ::testing::Values(0u, 1u, 441u, 6000u),
                         [](const auto &row) { return "Latency" + std::to_string(row.param); });

} // namespace
