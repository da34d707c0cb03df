// The audio thread's side of the engine: render(), called by the output whenever it wants
// frames, takes them from the ring without blocking, allocating or locking, gives silence where
// the ring has none, and leaves a position mark at every break in the stream.
#include "cdaudio/playback_engine.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace cdaudio
{

// Disc samples are little-endian and the output takes the machine's order: the same here.
static_assert(std::endian::native == std::endian::little);
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

void PlaybackEngine::render(std::span<std::int16_t> samples) noexcept
{
    Feed &f = m_feed;
    const std::size_t frames = samples.size() / kChannels;
    const std::uint64_t generation = m_generation.load(std::memory_order_acquire);
    if (generation != f.generation) {
        f.generation = generation;
        f.offset = 0;
        f.next = -1;
        f.haveMark = false;
        f.ended = false;
    }
    // Before a play's first frame, the audio starts only once the ring holds what the output is
    // due to take now (this request, or the rest of its first fill: its latency, often asked
    // for in several requests at once) and a quarter latency more (about one more request: the
    // drive path delivers in bursts, paranoia reading a hundred sectors at a time). The request
    // that starts it begins with the silence that lacks. A drive still reading, or a long
    // latency, thus starts the audio that much later, and it then runs on without a gap. Nothing
    // waits for more than the read-ahead.
    std::size_t done = 0;
    if (f.next < 0 && !f.ended && !m_endQueued.load(std::memory_order_relaxed)) {
        const std::int64_t available = m_producedFrames.load(std::memory_order_relaxed) -
                                       m_consumedFrames.load(std::memory_order_relaxed);
        const auto request = static_cast<std::int64_t>(frames);
        const auto fill = static_cast<std::int64_t>(m_firstFill.load(std::memory_order_relaxed));
        const std::int64_t due = std::max(request, fill - static_cast<std::int64_t>(f.out));
        const std::int64_t wanted = std::max(request, std::min(due + fill / 4, kReadAheadFrames));
        if (available < wanted) {
            done = static_cast<std::size_t>(
                std::min(request, wanted - std::max<std::int64_t>(0, available)));
            if (!f.haveMark || f.lastKind != MarkKind::Silence)
                pushMark(f.out, -1, MarkKind::Silence);
            std::fill(samples.begin(),
                      samples.begin() + static_cast<std::ptrdiff_t>(done * kChannels),
                      std::int16_t{0});
        }
    }
    std::int64_t handed = 0;
    while (done < frames) {
        Block *block = f.ended ? nullptr : m_ring.readSlot();
        while (block && block->generation < generation) {
            m_ring.release();
            f.offset = 0;
            block = m_ring.readSlot();
        }
        if (!block || block->generation != generation) {
            if (!f.ended && (!f.haveMark || f.lastKind != MarkKind::Silence))
                pushMark(f.out + done, f.next, MarkKind::Silence);
            if (!f.ended && f.next >= 0)
                m_underrunFrames.fetch_add(frames - done, std::memory_order_relaxed);
            std::fill(samples.begin() + static_cast<std::ptrdiff_t>(done * kChannels),
                      samples.end(), std::int16_t{0});
            break;
        }
        if (block->last) {
            pushMark(f.out + done, block->place, MarkKind::End);
            f.ended = true;
            m_ring.release();
            continue;
        }
        const std::int64_t place = block->place + f.offset;
        if (!f.haveMark || f.lastKind != MarkKind::Audio || f.next != place)
            pushMark(f.out + done, place, MarkKind::Audio);
        const std::size_t n = std::min<std::size_t>(frames - done, block->frames - f.offset);
        std::memcpy(samples.data() + done * kChannels,
                    block->bytes.data() + (block->begin + f.offset) * kBytesPerFrame,
                    n * kBytesPerFrame);
        done += n;
        handed += static_cast<std::int64_t>(n);
        f.offset += static_cast<std::uint32_t>(n);
        f.next = place + static_cast<std::int64_t>(n);
        if (f.offset == block->frames) {
            m_ring.release();
            f.offset = 0;
        }
    }
    // A play that ends right here ends now, not at the next call.
    if (const Block *block = f.ended ? nullptr : m_ring.readSlot();
        block && block->last && block->generation == generation) {
        pushMark(f.out + frames, block->place, MarkKind::End);
        f.ended = true;
        m_ring.release();
    }
    f.out += frames;
    if (handed > 0)
        m_consumedFrames.fetch_add(handed, std::memory_order_relaxed);
}

void PlaybackEngine::pushMark(std::uint64_t out, std::int64_t place, MarkKind kind) noexcept
{
    m_marks.push({out, place, m_feed.generation, kind});
    m_feed.haveMark = true;
    m_feed.lastKind = kind;
}

} // namespace cdaudio
