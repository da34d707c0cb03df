#pragma once
// Where a sound server's stream is heard: the output's own time, checked against the stream's
// requests for audio. A server keeps about the same queue after each request (its latency), so
// the frame heard is what had been handed over at the last request, less that queue, plus the
// time since. The output's time (libpulse's, through cubeb) is exact while the stream plays on,
// but runs ahead after the program or the server stood still (SIGSTOP, a machine that does not
// schedule it): libpulse interpolates it over the stand-still and keeps it from going back, so
// it may say 0:13 while 0:04 plays, for as long as the play takes to get there. A time ahead of
// the estimate is not taken, but the estimate (with the queue measured while the two agreed),
// unless it has run on at the real rate over a steady stretch of requests: a server's queue may
// also change across a stand-still, and its time, once caught up, runs on like the play.
//
// Contract
// - Units: frames (44.1 kHz) since the stream opened; instants in nanoseconds of the steady
//   clock.
// - Threads: request() on the audio callback's thread only: it never blocks or allocates.
//   heard() and reset() from any other thread; heard() calls are serialised by a mutex of the
//   clock's own, which request() never takes. reset() only while no callback runs.
// - Lifecycle: reset() for each new stream.
// - Failures: none. Without a time from the output, the estimate alone is taken.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

namespace cdaudio
{

class HeardClock
{
public:
    // `stall`: a playing stream that has not asked for audio for this long has stopped being
    // heard (the server stands still): the place holds until it asks again.
    explicit HeardClock(std::chrono::nanoseconds stall);

    void reset();
    // After a request for audio, at `at`: `handed` frames handed over in all.
    void request(std::uint64_t handed, std::int64_t at) noexcept;

    // The frame heard at `now`. `outputTime`: the output's own time, when it could say it;
    // `playing`: the stream is started (a paused stream's time stands still and is taken as
    // it is). Never less than a value returned before.
    std::uint64_t heard(std::int64_t now, std::optional<std::uint64_t> outputTime, bool playing);

private:
    struct Request {
        std::uint64_t handed = 0;
        std::int64_t at = 0;
    };
    Request lastSeen() const noexcept;

    bool ranAtRealRate(std::int64_t now, std::int64_t time);

    const std::chrono::nanoseconds m_stall;
    // The last request, as a seqlock: odd while request() writes.
    std::atomic<std::uint64_t> m_sequence{0};
    std::atomic<std::uint64_t> m_handed{0};
    std::atomic<std::int64_t> m_at{0};
    // The longest time between two requests since heard() last took it (written by request()).
    std::atomic<std::int64_t> m_longestGap{0};

    std::mutex m_mutex; // heard()'s own state below
    bool m_queueKnown = false;
    std::int64_t m_queue = 0; // frames queued right after a request
    std::uint64_t m_heard = 0;
    // Where the output's time stood at the start of the stretch it is being watched over.
    bool m_watching = false;
    std::int64_t m_watchAt = 0;
    std::int64_t m_watchTime = 0;
};

} // namespace cdaudio
