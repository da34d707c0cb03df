#pragma once
// The position marks: the audio callback leaves one at every break in the stream it hands out
// (a new place, silence, the end of the play), and the control side maps the frame an output
// has played back to the place of the disc heard through them.
//
// Contract
// - Units: `out` counts frames handed out since reset(); places are FramePlaces, sample frames
//   of the disc (disc_units.h); a generation tells the stretch a mark belongs to
//   (playback_engine.h).
// - Threads: one writer, the audio callback: push() never blocks, allocates or locks. Readers on
//   any other threads, at the same time and without a lock: each slot is a seqlock, so a look-up
//   sees a whole mark or none. reset() only while no writer runs, with a happens-before edge (a
//   mutex, a thread start or join) to the writer's next push().
// - Lifecycle: the last kSlots marks are kept; a push overwrites the oldest. A look-up that
//   needs an overwritten mark finds none, which takes far more breaks than fit in an output's
//   latency.
// - Failures: none; a mark overwritten while it is read counts as not found.

#include "cdaudio/disc/disc_units.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

namespace cdaudio
{

enum class MarkKind : std::uint8_t { Audio, Silence, End };

// From `out` on, the stream is `kind`, starting at disc `place` (none: a silence before the
// play's first audio).
struct PositionMark {
    std::uint64_t out = 0;
    std::optional<FramePlace> place;
    std::uint64_t generation = 0;
    MarkKind kind = MarkKind::Audio;
};

class PositionMarks
{
public:
    static constexpr std::size_t kSlots = 256;

    // Writer. Marks come in the order of their `out`.
    void push(const PositionMark &mark) noexcept;
    // No writer running: forgets every mark.
    void reset() noexcept;

    // Readers. The latest mark at or before frame `heard`.
    std::optional<PositionMark> at(std::uint64_t heard) const noexcept;
    // The place heard at frame `heard`: audio moves on frame by frame from its mark, silence
    // and the end hold the place they were left at. None when the mark there belongs to
    // another generation or is the silence before the play's first audio (the place set by the
    // last command is then the one heard).
    std::optional<FramePlace> placeHeard(std::uint64_t heard,
                                         std::uint64_t generation) const noexcept;
    // Frame `heard` is at or past the end of the play of `generation`.
    bool endHeard(std::uint64_t heard, std::uint64_t generation) const noexcept;

private:
    // `sequence` is the mark's index + 1 once it is complete.
    struct Slot {
        std::atomic<std::uint64_t> sequence{0};
        std::atomic<std::uint64_t> out{0};
        std::atomic<std::int64_t> place{0}; // raw(), or kNoPlace
        std::atomic<std::uint64_t> generation{0};
        std::atomic<std::uint8_t> kind{0};
    };
    static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
    static_assert(std::atomic<std::int64_t>::is_always_lock_free);

    static constexpr std::int64_t kNoPlace = std::numeric_limits<std::int64_t>::min();

    std::array<Slot, kSlots> m_slots;
    std::uint64_t m_pushed = 0; // the writer's own count
    std::atomic<std::uint64_t> m_count{0};
};

} // namespace cdaudio
