#include "cdaudio/heard_clock.h"

#include "cdaudio/disc/disc_units.h"

#include <algorithm>

namespace cdaudio
{

namespace
{

// While the stream plays on, the output's time and the estimate agree to a millisecond or two; a
// time further ahead of the estimate than this (20 ms) ran on over a stand-still.
constexpr std::int64_t kAgreeFrames = kSampleRate / 50;
// The shortest stretch over which the output's time is seen to run at the real rate.
constexpr std::int64_t kWatchNanoseconds = 300'000'000;

std::int64_t framesIn(std::int64_t nanoseconds)
{
    return std::max<std::int64_t>(0, nanoseconds) * kSampleRate / 1'000'000'000;
}

} // namespace

HeardClock::HeardClock(std::chrono::nanoseconds stall) : m_stall(stall) {}

void HeardClock::reset()
{
    m_sequence.store(0);
    m_handed.store(0);
    m_at.store(0);
    const std::lock_guard lock(m_mutex);
    m_longestGap.store(0);
    m_queueKnown = false;
    m_queue = 0;
    m_heard = 0;
    m_watching = false;
}

void HeardClock::request(std::uint64_t handed, std::int64_t at) noexcept
{
    if (const std::int64_t before = m_at.load(std::memory_order_relaxed); before != 0) {
        if (at - before > m_longestGap.load(std::memory_order_relaxed))
            m_longestGap.store(at - before, std::memory_order_relaxed);
    }
    // Release stores: a reader that sees either new field also sees the sequence made odd.
    const std::uint64_t sequence = m_sequence.load(std::memory_order_relaxed);
    m_sequence.store(sequence + 1, std::memory_order_relaxed);
    m_handed.store(handed, std::memory_order_release);
    m_at.store(at, std::memory_order_release);
    m_sequence.store(sequence + 2, std::memory_order_release);
}

HeardClock::Request HeardClock::lastSeen() const noexcept
{
    for (;;) {
        const std::uint64_t before = m_sequence.load(std::memory_order_acquire);
        // Acquire loads keep the second look at the sequence after them.
        const Request request{m_handed.load(std::memory_order_acquire),
                              m_at.load(std::memory_order_acquire)};
        if (before % 2 == 0 && m_sequence.load(std::memory_order_relaxed) == before)
            return request;
    }
}

// Watches the output's time over stretches of at least kWatchNanoseconds without a stand-still
// (no request later than the stall after the one before): true when, over the one just ended, it
// ran at the real rate (within an eighth).
bool HeardClock::ranAtRealRate(std::int64_t now, std::int64_t time)
{
    if (m_watching && now - m_watchAt < kWatchNanoseconds)
        return false;
    const bool steady = m_longestGap.exchange(0) < m_stall.count();
    bool ran = false;
    if (m_watching && steady) {
        const std::int64_t real = framesIn(now - m_watchAt);
        const std::int64_t off = time - m_watchTime - real;
        ran = off <= real / 8 && -off <= real / 8;
    }
    m_watching = true;
    m_watchAt = now;
    m_watchTime = time;
    return ran;
}

std::uint64_t HeardClock::heard(std::int64_t now, std::optional<std::uint64_t> outputTime,
                                bool playing)
{
    const std::lock_guard lock(m_mutex);
    const Request last = lastSeen();
    if (playing && std::chrono::nanoseconds(now - last.at) >= m_stall) {
        // Not asking: the server stands still, or nobody has heard from it since ours did.
        m_watching = false;
        return m_heard;
    }
    const auto handed = static_cast<std::int64_t>(last.handed);
    std::optional<std::int64_t> candidate;
    if (outputTime)
        candidate = std::min(static_cast<std::int64_t>(*outputTime), handed);
    if (playing) {
        std::optional<std::int64_t> estimate;
        if (m_queueKnown)
            estimate =
                std::clamp(handed - m_queue + framesIn(now - last.at), handed - m_queue, handed);
        const bool ran = outputTime && ranAtRealRate(now, static_cast<std::int64_t>(*outputTime));
        if (candidate && (!estimate || *candidate <= *estimate + kAgreeFrames || ran)) {
            // Believed: the queue is measured again.
            if (const std::int64_t queue = handed + framesIn(now - last.at) - *candidate;
                queue >= 0) {
                m_queue = queue;
                m_queueKnown = true;
            }
        } else {
            candidate = estimate;
        }
    }
    if (candidate && *candidate > 0)
        m_heard = std::max(m_heard, static_cast<std::uint64_t>(*candidate));
    return m_heard;
}

} // namespace cdaudio
