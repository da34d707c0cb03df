// The position marks on their own: the place heard between the marks of a play, the last
// kSlots marks kept as the ring wraps, and whole marks only while the audio side writes.

#include "cdaudio/position_marks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <optional>
#include <string>
#include <thread>

using cdaudio::FramePlace;
using cdaudio::MarkKind;
using cdaudio::PositionMark;
using cdaudio::PositionMarks;

namespace
{

constexpr std::uint64_t kGeneration = 7;
constexpr std::uint64_t kLast = std::numeric_limits<std::uint64_t>::max();

// A place heard as its frame count, for the rows below.
std::optional<std::int64_t> framesOf(std::optional<FramePlace> place)
{
    return place ? std::optional(place->raw()) : std::nullopt;
}

// A play of generation 7 from place 5000: silence while the first audio is read, audio, an
// underrun of 50 frames, audio again, and the end at place 5450.
void pushPlay(PositionMarks &marks)
{
    marks.push({0, std::nullopt, kGeneration, MarkKind::Silence});
    marks.push({100, FramePlace{5000}, kGeneration, MarkKind::Audio});
    marks.push({300, FramePlace{5200}, kGeneration, MarkKind::Silence});
    marks.push({350, FramePlace{5200}, kGeneration, MarkKind::Audio});
    marks.push({600, FramePlace{5450}, kGeneration, MarkKind::End});
}

struct Heard {
    const char *name;
    std::uint64_t heard;
    std::uint64_t generation;
    std::optional<std::int64_t> place; // none: the place the last command set is heard
    bool end;
};

class MarksHeard : public ::testing::TestWithParam<Heard>
{
};

TEST_P(MarksHeard, GiveThePlaceHeardAtAFrame)
{
    PositionMarks marks;
    pushPlay(marks);
    const Heard &row = GetParam();
    EXPECT_EQ(framesOf(marks.placeHeard(row.heard, row.generation)), row.place);
    EXPECT_EQ(marks.endHeard(row.heard, row.generation), row.end);
}

INSTANTIATE_TEST_SUITE_P(
    Play, MarksHeard,
    ::testing::Values(Heard{"SilenceBeforeTheFirstAudio", 99, kGeneration, std::nullopt, false},
                      Heard{"FirstFrameOfAudio", 100, kGeneration, 5000, false},
                      Heard{"BetweenMarks", 250, kGeneration, 5150, false},
                      Heard{"LastFrameBeforeAnUnderrun", 299, kGeneration, 5199, false},
                      Heard{"AnUnderrunHoldsThePlace", 349, kGeneration, 5200, false},
                      Heard{"AudioAfterTheUnderrun", 351, kGeneration, 5201, false},
                      Heard{"LastFrameOfThePlay", 599, kGeneration, 5449, false},
                      Heard{"TheEnd", 600, kGeneration, 5450, true},
                      Heard{"LongAfterTheEnd", kLast, kGeneration, 5450, true},
                      Heard{"AnotherGenerationsAudio", 250, kGeneration + 1, std::nullopt, false},
                      Heard{"AnotherGenerationsEnd", 600, kGeneration - 1, std::nullopt, false}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(PositionMarks, FindNothingBeforeTheFirstMarkNorAnyMarkFromBeforeAReset)
{
    PositionMarks marks;
    EXPECT_FALSE(marks.at(kLast));
    marks.push({10, FramePlace{500}, 1, MarkKind::Audio});
    EXPECT_FALSE(marks.at(9));
    ASSERT_TRUE(marks.at(10));
    EXPECT_EQ(marks.at(10)->place, FramePlace{500});

    for (std::uint64_t out = 11; out <= 300; ++out)
        marks.push({out, FramePlace{500}, 1, MarkKind::Audio});
    marks.reset();
    EXPECT_FALSE(marks.at(kLast));
    marks.push({1000, FramePlace{9000}, 2, MarkKind::Audio});
    EXPECT_FALSE(marks.at(999)) << "a mark from before the reset";
    ASSERT_TRUE(marks.at(1010));
    EXPECT_EQ(marks.at(1010)->out, 1000u);
    EXPECT_EQ(marks.placeHeard(1010, 2), FramePlace{9010});
}

// Mark i is at out 10·i, place 1000·i.
TEST(PositionMarks, KeepTheLastMarksAsTheRingWraps)
{
    for (const std::uint64_t count : {PositionMarks::kSlots - 1, PositionMarks::kSlots,
                                      PositionMarks::kSlots + 1, 4 * PositionMarks::kSlots + 17}) {
        SCOPED_TRACE(count);
        PositionMarks marks;
        for (std::uint64_t i = 0; i < count; ++i)
            marks.push(
                {10 * i, FramePlace{static_cast<std::int64_t>(1000 * i)}, 1, MarkKind::Audio});
        const std::uint64_t oldest =
            count > PositionMarks::kSlots ? count - PositionMarks::kSlots : 0;
        ASSERT_TRUE(marks.at(kLast));
        EXPECT_EQ(marks.at(kLast)->out, 10 * (count - 1));
        ASSERT_TRUE(marks.at(10 * oldest + 9));
        EXPECT_EQ(marks.at(10 * oldest + 9)->out, 10 * oldest);
        EXPECT_EQ(framesOf(marks.placeHeard(10 * oldest + 9, 1)),
                  static_cast<std::int64_t>(1000 * oldest + 9));
        if (oldest > 0) {
            EXPECT_FALSE(marks.at(10 * oldest - 1)) << "that mark has been overwritten";
        }
    }
}

// The audio side pushes marks as fast as it can while the control side looks them up, also
// where the audio side is overwriting the oldest marks: every mark found is whole (its fields
// agree) and the latest at or before the frame asked for (mark i is at frame i), and the latest
// mark never goes back.
TEST(PositionMarks, AreWholeWhenLookedUpWhileTheAudioSideWrites)
{
    constexpr int kLookUps = 200'000;
    PositionMarks marks;
    std::atomic<bool> looking{false};
    std::atomic<bool> done{false};
    std::uint64_t pushed = 0;
    std::thread audio([&] {
        while (!looking.load())
            std::this_thread::yield();
        while (!done.load()) {
            ++pushed;
            marks.push({pushed, FramePlace{static_cast<std::int64_t>(3 * pushed)}, pushed + 1,
                        static_cast<MarkKind>(pushed % 3)});
        }
    });
    const auto whole = [](const PositionMark &m) {
        return m.place == FramePlace{static_cast<std::int64_t>(3 * m.out)} &&
               m.generation == m.out + 1 && m.kind == static_cast<MarkKind>(m.out % 3);
    };
    int torn = 0;
    int wentBack = 0;
    int wrongMark = 0;
    std::uint64_t latest = 0;
    looking.store(true);
    for (int n = 0; n < kLookUps;) {
        if (const auto m = marks.at(kLast)) {
            torn += !whole(*m);
            wentBack += m->out < latest;
            latest = std::max(latest, m->out);
        }
        if (latest <= PositionMarks::kSlots)
            continue; // the ring has not wrapped yet
        // Next to the oldest mark kept, where the audio side writes next.
        ++n;
        const std::uint64_t heard = latest - (PositionMarks::kSlots - 8);
        if (const auto m = marks.at(heard)) {
            torn += !whole(*m);
            wrongMark += m->out != heard;
        }
    }
    done.store(true);
    audio.join();
    ASSERT_TRUE(marks.at(kLast));
    EXPECT_EQ(marks.at(kLast)->out, pushed);
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(wentBack, 0);
    EXPECT_EQ(wrongMark, 0);
}

} // namespace
