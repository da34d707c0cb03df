// The capture card: an ideal sound card on a clock the test moves, that can be made to fail.

#include "support/capture_output.h"

#include <gtest/gtest.h>

#include <numeric>

using cdaudio::AudioOutputError;
using cdaudio::CaptureCard;

namespace
{

// Hands out frames numbered 0, 1, 2... (left and right both carry the number).
class CountingSource final : public cdaudio::AudioSource
{
public:
    void render(std::span<std::int16_t> samples) noexcept override
    {
        for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
            samples[i] = samples[i + 1] = static_cast<std::int16_t>(m_next);
            ++m_next;
        }
    }

private:
    int m_next = 0;
};

std::vector<std::int16_t> numbered(int first, int count)
{
    std::vector<std::int16_t> v;
    for (int i = first; i < first + count; ++i) {
        v.push_back(static_cast<std::int16_t>(i));
        v.push_back(static_cast<std::int16_t>(i));
    }
    return v;
}

TEST(CaptureCard, FillsItsLatencyThenPlaysWhatTheClockAllows)
{
    auto card = CaptureCard::create({50, 1000});
    CountingSource source;
    auto output = card->factory()();
    output->open(source);
    EXPECT_EQ(card->advance(100), 0u) << "not started";
    output->start();
    EXPECT_EQ(card->advance(100), 100u);
    EXPECT_EQ(output->position(), 100u);
    EXPECT_EQ(card->queuedFrames(), 50u);
    EXPECT_EQ(card->captured(), numbered(0, 150));
    EXPECT_EQ(card->heard(), numbered(0, 100)) << "the queue is not heard yet";

    output->pause();
    EXPECT_EQ(card->advance(100), 0u);
    EXPECT_EQ(output->position(), 100u);
    output->start();
    EXPECT_EQ(card->advance(10), 10u);
    EXPECT_EQ(card->captured(), numbered(0, 160)) << "the queue survived the pause";

    output->close();
    EXPECT_EQ(card->queuedFrames(), 0u);
    EXPECT_EQ(card->advance(10), 0u);
    EXPECT_EQ(card->heard(), numbered(0, 110)) << "close dropped the queue unheard";
    output->open(source);
    EXPECT_EQ(output->position(), 0u) << "positions count from open";
    EXPECT_EQ(card->opens(), 2);

    output->start();
    card->advance(10);
    auto heard = numbered(0, 110);
    const auto after = numbered(160, 10);
    heard.insert(heard.end(), after.begin(), after.end());
    EXPECT_EQ(card->heard(), heard);
}

TEST(CaptureCard, KeepsWhatItMayAndCountsTheRest)
{
    auto card = CaptureCard::create({0, 100});
    CountingSource source;
    auto output = card->factory()();
    output->open(source);
    output->start();
    card->advance(150);
    EXPECT_EQ(card->captured().size(), 200u);
    EXPECT_EQ(card->droppedFrames(), 50u);

    std::size_t sunk = 0;
    card->setSink([&](std::span<const std::int16_t> samples) { sunk += samples.size() / 2; });
    card->advance(5000);
    EXPECT_EQ(sunk, 5000u);
    EXPECT_EQ(card->captured().size(), 200u);
}

TEST(CaptureCard, FailsToOpenWhenToldTo)
{
    auto card = CaptureCard::create();
    CountingSource source;
    card->failOpens("No sound server");
    auto output = card->factory()();
    EXPECT_THROW(output->open(source), AudioOutputError);
    EXPECT_EQ(card->opens(), 0);
    card->failOpens({});
    EXPECT_NO_THROW(output->open(source));
}

TEST(CaptureCard, AKilledServerStopsTheStreamEvenThoughStartStillSucceeds)
{
    auto card = CaptureCard::create();
    CountingSource source;
    auto output = card->factory()();
    output->open(source);
    output->start();
    card->advance(10);
    EXPECT_TRUE(output->failure().empty());

    card->kill("The sound server stopped");
    EXPECT_EQ(output->failure(), "The sound server stopped");
    EXPECT_EQ(card->advance(10), 0u);
    output->pause();
    EXPECT_NO_THROW(output->start());
    EXPECT_FALSE(card->playing());
    EXPECT_EQ(output->position(), 10u);

    auto another = card->factory()();
    EXPECT_THROW(another->open(source), AudioOutputError);
    card->revive();
    another->open(source);
    another->start();
    EXPECT_EQ(card->advance(10), 10u);
    EXPECT_TRUE(another->failure().empty());
}

} // namespace
