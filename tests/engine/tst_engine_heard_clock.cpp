// The place a sound server's stream is heard at, on a server of the test's own and a clock the
// test moves: it asks for audio every quarter second and keeps a second queued, and its time
// (as libpulse reports it) runs on over a stand-still and then holds until the play catches up.

#include "cdaudio/disc/disc_units.h"
#include "cdaudio/heard_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace
{

using namespace std::chrono_literals;
using cdaudio::HeardClock;

constexpr std::int64_t kRate = cdaudio::kSampleRate;
constexpr std::int64_t kMs = 1'000'000; // nanoseconds
// How far the place shown may be from the place heard: the clock takes the server's time when
// the two agree this well.
constexpr std::int64_t kClose = kRate / 50;

struct TestServer {
    HeardClock clock{333ms};
    std::int64_t now = 1000 * kMs;
    std::int64_t heard = 0;     // what the sink has played of the stream
    std::int64_t queue = kRate; // kept queued after each request
    std::int64_t handed = 0;    // what the stream was given
    std::int64_t time = 0;      // what the server says was played
    std::int64_t nextRequest = 0;
    bool playing = true;

    // The sink plays on for `ms` (a multiple of 10), the server asking every 250 ms; its time
    // follows the play (held where it stands ahead of it).
    void play(int ms)
    {
        for (int i = 0; i < ms; i += 10) {
            if (now >= nextRequest) {
                handed = heard + queue;
                clock.request(static_cast<std::uint64_t>(handed), now);
                nextRequest = now + 250 * kMs;
            }
            now += 10 * kMs;
            heard = std::min(handed, heard + kRate / 100);
            time = std::max(time, heard);
        }
    }
    // Neither the program nor its requests run for `ms`. The sink plays what is queued when the
    // program stands still, nothing when the server does; the server's time runs on over it.
    void standStill(int ms, bool server)
    {
        now += ms * kMs;
        if (!server)
            heard = handed;
        time += ms * kRate / 1000;
        nextRequest = now;
    }
    std::int64_t shown(bool withTime = true)
    {
        return static_cast<std::int64_t>(clock.heard(
            now, withTime ? std::optional<std::uint64_t>(time) : std::nullopt, playing));
    }
};

// Over `ms` of play, each place shown (every 100 ms) against the place heard: the largest gap.
std::int64_t worstGap(TestServer &server, int ms, bool withTime = true)
{
    std::int64_t worst = 0;
    std::int64_t before = server.shown(withTime);
    for (int at = 0; at < ms; at += 100) {
        server.play(100);
        const std::int64_t shown = server.shown(withTime);
        EXPECT_GE(shown, before) << "went back";
        before = shown;
        worst = std::max(worst, std::abs(shown - server.heard));
    }
    return worst;
}

TEST(HeardClock, APlayOnIsWhereTheServerSaysItIs)
{
    TestServer server;
    EXPECT_EQ(server.shown(), 0);
    EXPECT_LE(worstGap(server, 5000), kClose);
}

struct StillRow {
    const char *name;
    bool server;
    int ms;
};

class StoodStill : public ::testing::TestWithParam<StillRow>
{
};

// The server's time, ahead by the stand-still, is not taken; the place shown is the place heard
// from the first request after it, and holds (it does not run on) while nothing asks.
TEST_P(StoodStill, ThePlaceShownIsThePlaceHeard)
{
    const StillRow &row = GetParam();
    TestServer server;
    server.play(3000);
    server.shown();
    const std::int64_t before = server.heard;
    server.standStill(row.ms, row.server);
    EXPECT_LE(server.shown(), before + kRate / 3) << "before the first request after it";
    EXPECT_LE(worstGap(server, 10000), kClose);
}

INSTANTIATE_TEST_SUITE_P(Stills, StoodStill,
                         ::testing::Values(StillRow{"ProgramTenSeconds", false, 10000},
                                           StillRow{"ServerOneAndAHalfSeconds", true, 1500},
                                           StillRow{"ServerHalfASecond", true, 500}),
                         [](const auto &row) { return std::string(row.param.name); });

// Across a stand-still the server comes to keep less queued: its time, right and running at
// the real rate, is ahead of the estimate, and is taken once it has been seen to run so.
TEST(HeardClock, AQueueThatChangedIsFollowed)
{
    TestServer server;
    server.play(3000);
    server.shown();
    server.standStill(1500, true);
    server.queue = kRate * 8 / 10;
    server.play(100);
    server.time = server.heard;
    server.play(1000);
    worstGap(server, 500); // seen to run at the real rate
    EXPECT_LE(worstGap(server, 3000), kClose);
}

TEST(HeardClock, WithoutTheServersTimeTheRequestsTell)
{
    TestServer server;
    server.play(2000);
    server.shown();
    EXPECT_LE(worstGap(server, 3000, false), kClose);
}

TEST(HeardClock, PausedItStandsWhereTheServerSaysAndGoesOnAfter)
{
    TestServer server;
    server.play(2000);
    const std::int64_t at = server.shown();
    server.playing = false;
    server.now += 3000 * kMs; // the server holds its queue and its time
    EXPECT_EQ(server.shown(), at);
    server.playing = true;
    server.nextRequest = server.now;
    EXPECT_LE(worstGap(server, 2000), kClose);
}

TEST(HeardClock, ANewStreamStartsAtNothing)
{
    TestServer server;
    server.play(2000);
    EXPECT_GT(server.shown(), 0);
    server.clock.reset();
    EXPECT_EQ(server.clock.heard(server.now, 0, true), 0u);
}

} // namespace
