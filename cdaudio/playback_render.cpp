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
    const std::uint64_t generation = m_generation.load(std::memory_order_acquire);
    followGeneration(generation);
    const std::size_t held = holdUntilFirstFill(samples);
    const std::int64_t handed = copyFromRing(samples, held, generation);
    const auto frames = static_cast<std::uint64_t>(samples.size() / kChannels);
    endAtLastBlock(m_feed.out + frames, generation);
    m_feed.out += frames;
    if (handed > 0)
        m_consumedFrames.fetch_add(handed, std::memory_order_relaxed);
}

// A command moved the play: what render() knows of the last one goes.
void PlaybackEngine::followGeneration(std::uint64_t generation) noexcept
{
    Feed &f = m_feed;
    if (generation == f.generation)
        return;
    f.generation = generation;
    f.offset = 0;
    f.next.reset();
    f.haveMark = false;
    f.ended = false;
}

// Before a play's first frame, the audio starts only once the ring holds what the output is due
// to take now (this request, or the rest of its first fill: its latency, often asked for in
// several requests at once) and a quarter latency more (about one more request: the drive path
// delivers in bursts, paranoia reading a hundred sectors at a time). The request that starts it
// begins with the silence that lacks. A drive still reading, or a long latency, thus starts the
// audio that much later, and it then runs on without a gap. Nothing waits for more than the
// read-ahead. Gives the frames of silence written.
std::size_t PlaybackEngine::holdUntilFirstFill(std::span<std::int16_t> samples) noexcept
{
    const Feed &f = m_feed;
    if (f.next || f.ended || m_endQueued.load(std::memory_order_relaxed))
        return 0;
    const std::int64_t available = m_producedFrames.load(std::memory_order_relaxed) -
                                   m_consumedFrames.load(std::memory_order_relaxed);
    const auto request = static_cast<std::int64_t>(samples.size() / kChannels);
    const auto fill = static_cast<std::int64_t>(m_firstFill.load(std::memory_order_relaxed));
    const std::int64_t due = std::max(request, fill - static_cast<std::int64_t>(f.out));
    const std::int64_t wanted = std::max(request, std::min(due + fill / 4, kReadAheadFrames));
    if (available >= wanted)
        return 0;
    const auto held =
        static_cast<std::size_t>(std::min(request, wanted - std::max<std::int64_t>(0, available)));
    if (!f.haveMark || f.lastKind != MarkKind::Silence)
        pushMark(f.out, std::nullopt, MarkKind::Silence);
    std::fill_n(samples.begin(), held * kChannels, std::int16_t{0});
    return held;
}

// Fills the samples from frame `done` on with what the ring holds, up to the play's end mark,
// and with silence where it runs dry. Gives the frames of audio handed out.
std::int64_t PlaybackEngine::copyFromRing(std::span<std::int16_t> samples, std::size_t done,
                                          std::uint64_t generation) noexcept
{
    const std::size_t frames = samples.size() / kChannels;
    std::int64_t handed = 0;
    while (done < frames) {
        const Block *block = m_feed.ended ? nullptr : frontBlock(generation);
        if (!block) {
            underrun(samples, done);
            break;
        }
        if (block->last) {
            endPlay(m_feed.out + done, *block);
            continue;
        }
        const std::size_t n = copyBlock(*block, samples, done);
        done += n;
        handed += static_cast<std::int64_t>(n);
    }
    return handed;
}

// A play that ends right where this request ends ends now, not at the next call.
void PlaybackEngine::endAtLastBlock(std::uint64_t out, std::uint64_t generation) noexcept
{
    if (m_feed.ended)
        return;
    if (const Block *block = m_ring.readSlot();
        block && block->last && block->generation == generation)
        endPlay(out, *block);
}

// The ring's front block of this play, past any left from the plays before; none while the
// ring is dry or holds a later play's already.
PlaybackEngine::Block *PlaybackEngine::frontBlock(std::uint64_t generation) noexcept
{
    Block *block = m_ring.readSlot();
    while (block && block->generation < generation) {
        m_ring.release();
        m_feed.offset = 0;
        block = m_ring.readSlot();
    }
    return block && block->generation == generation ? block : nullptr;
}

// Copies what fits of the front block's audio to frame `done` on; gives the frames copied.
std::size_t PlaybackEngine::copyBlock(const Block &block, std::span<std::int16_t> samples,
                                      std::size_t done) noexcept
{
    Feed &f = m_feed;
    const FramePlace place = block.place + f.offset;
    if (!f.haveMark || f.lastKind != MarkKind::Audio || f.next != place)
        pushMark(f.out + done, place, MarkKind::Audio);
    const std::size_t n =
        std::min<std::size_t>(samples.size() / kChannels - done, block.frames - f.offset);
    std::memcpy(samples.data() + done * kChannels,
                block.bytes.data() + (block.begin + f.offset) * kBytesPerFrame, n * kBytesPerFrame);
    f.offset += static_cast<std::uint32_t>(n);
    f.next = place + static_cast<std::int64_t>(n);
    if (f.offset == block.frames) {
        m_ring.release();
        f.offset = 0;
    }
    return n;
}

// The ring ran dry: silence from frame `done` on, counted as an underrun once the play's audio
// has begun.
void PlaybackEngine::underrun(std::span<std::int16_t> samples, std::size_t done) noexcept
{
    const Feed &f = m_feed;
    if (!f.ended && (!f.haveMark || f.lastKind != MarkKind::Silence))
        pushMark(f.out + done, f.next, MarkKind::Silence);
    if (!f.ended && f.next)
        m_underrunFrames.fetch_add(samples.size() / kChannels - done, std::memory_order_relaxed);
    std::fill(samples.begin() + static_cast<std::ptrdiff_t>(done * kChannels), samples.end(),
              std::int16_t{0});
}

void PlaybackEngine::endPlay(std::uint64_t out, const Block &last) noexcept
{
    pushMark(out, last.place, MarkKind::End);
    m_feed.ended = true;
    m_ring.release();
}

void PlaybackEngine::pushMark(std::uint64_t out, std::optional<FramePlace> place,
                              MarkKind kind) noexcept
{
    m_marks.push({out, place, m_feed.generation, kind});
    m_feed.haveMark = true;
    m_feed.lastKind = kind;
}

} // namespace cdaudio
