// The position marks' seqlock: written by the audio callback, read by the control side.
#include "cdaudio/position_marks.h"

namespace cdaudio
{

void PositionMarks::push(const PositionMark &mark) noexcept
{
    Slot &slot = m_slots[m_pushed % kSlots];
    // Release stores: a reader that sees any new field also sees the sequence cleared.
    slot.sequence.store(0, std::memory_order_relaxed);
    slot.out.store(mark.out, std::memory_order_release);
    slot.place.store(mark.place ? mark.place->raw() : kNoPlace, std::memory_order_release);
    slot.generation.store(mark.generation, std::memory_order_release);
    slot.kind.store(static_cast<std::uint8_t>(mark.kind), std::memory_order_release);
    ++m_pushed;
    slot.sequence.store(m_pushed, std::memory_order_release);
    m_count.store(m_pushed, std::memory_order_release);
}

void PositionMarks::reset() noexcept
{
    m_pushed = 0;
    m_count.store(0);
}

std::optional<PositionMark> PositionMarks::at(std::uint64_t heard) const noexcept
{
    const std::uint64_t count = m_count.load(std::memory_order_acquire);
    for (std::uint64_t i = count; i > 0 && count - i < kSlots; --i) {
        const Slot &slot = m_slots[(i - 1) % kSlots];
        if (slot.sequence.load(std::memory_order_acquire) != i)
            return std::nullopt;
        // Acquire loads keep the second look at the sequence after them.
        PositionMark mark;
        mark.out = slot.out.load(std::memory_order_acquire);
        const std::int64_t place = slot.place.load(std::memory_order_acquire);
        mark.generation = slot.generation.load(std::memory_order_acquire);
        mark.kind = static_cast<MarkKind>(slot.kind.load(std::memory_order_acquire));
        if (slot.sequence.load(std::memory_order_relaxed) != i)
            return std::nullopt;
        if (place != kNoPlace)
            mark.place = FramePlace{place};
        if (mark.out <= heard)
            return mark;
    }
    return std::nullopt;
}

std::optional<FramePlace> PositionMarks::placeHeard(std::uint64_t heard,
                                                    std::uint64_t generation) const noexcept
{
    const std::optional<PositionMark> mark = at(heard);
    if (!mark || mark->generation != generation)
        return std::nullopt;
    switch (mark->kind) {
    case MarkKind::Audio:
        if (mark->place)
            return *mark->place + static_cast<std::int64_t>(heard - mark->out);
        return std::nullopt;
    case MarkKind::Silence:
    case MarkKind::End:
        return mark->place;
    }
    return std::nullopt;
}

bool PositionMarks::endHeard(std::uint64_t heard, std::uint64_t generation) const noexcept
{
    const std::optional<PositionMark> mark = at(heard);
    return mark && mark->generation == generation && mark->kind == MarkKind::End;
}

} // namespace cdaudio
