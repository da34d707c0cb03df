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

namespace
{

constexpr int kBytesPerFrame = kChannels * 2;
// From a change the file watch sees to the poll that looks at it.
constexpr std::chrono::milliseconds kFilesSettle{100};

std::int64_t firstPlace(const Toc &toc)
{
    return toc.tracks.empty() ? 0 : std::int64_t{toc.tracks.front().start} * kSampleFramesPerSector;
}

} // namespace

PlaybackEngine::PlaybackEngine(std::unique_ptr<Disc> disc, DiscStatus status,
                               OutputFactory makeOutput, Options options)
    : m_disc(std::move(disc)), m_makeOutput(std::move(makeOutput)), m_options(options),
      m_status(std::move(status))
{
    m_canEject = m_disc->canEject();
    m_place = firstPlace(m_status.toc);
    m_watch = std::make_unique<FileWatch>([this] {
        {
            std::lock_guard lock(m_mutex);
            m_filesChanged = true;
        }
        m_wake.notify_all();
    });
    m_worker = std::thread([this] { run(); });
    m_recoverer = std::thread([this] { recover(); });
}

PlaybackEngine::~PlaybackEngine()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        closeOutputLocked();
        retargetLocked(m_place, m_place, false); // an output being opened for a retry is dropped
    }
    m_wake.notify_all();
    m_ejected.notify_all();
    m_recoverWake.notify_all();
    m_worker.join();
    m_recoverer.join();
    m_watch.reset();
}

// ---- Control thread ------------------------------------------------------------------------

DiscStatus PlaybackEngine::discStatus() const
{
    std::lock_guard lock(m_mutex);
    return m_status;
}

PlaybackState PlaybackEngine::state()
{
    std::lock_guard lock(m_mutex);
    settleLocked();
    return m_state;
}

std::int64_t PlaybackEngine::position()
{
    std::lock_guard lock(m_mutex);
    settleLocked();
    return heardLocked();
}

void PlaybackEngine::play(std::int64_t from, std::int64_t end)
{
    std::unique_lock lock(m_mutex);
    settleLocked();
    startLocked(lock, from, end);
    lock.unlock();
    m_wake.notify_all();
}

bool PlaybackEngine::resume(std::int64_t end)
{
    std::unique_lock lock(m_mutex);
    settleLocked();
    if (m_state != PlaybackState::Paused)
        return false;
    if (m_output && end == m_end) {
        try {
            m_output->start();
        } catch (const AudioOutputError &) {
            const std::int64_t place = heardLocked();
            closeOutputLocked();
            retargetLocked(place, end, false);
            throw;
        }
        m_state = PlaybackState::Playing;
        return true;
    }
    startLocked(lock, heardLocked(), end);
    lock.unlock();
    m_wake.notify_all();
    return true;
}

void PlaybackEngine::pause()
{
    std::lock_guard lock(m_mutex);
    settleLocked();
    if (m_state == PlaybackState::Playing && m_output)
        m_output->pause();
    if (m_state == PlaybackState::Playing && !m_output)
        retargetLocked(m_place, m_place, false); // a retry waiting or under way is not to play
    m_state = PlaybackState::Paused;
}

void PlaybackEngine::stop()
{
    std::lock_guard lock(m_mutex);
    settleLocked();
    const std::int64_t place = heardLocked();
    closeOutputLocked();
    retargetLocked(place, place, false);
    m_state = PlaybackState::Stopped;
}

void PlaybackEngine::seek(std::int64_t place)
{
    std::lock_guard lock(m_mutex);
    settleLocked();
    closeOutputLocked();
    retargetLocked(place, place, false);
    if (m_state != PlaybackState::Paused)
        m_state = PlaybackState::Stopped;
}

void PlaybackEngine::eject()
{
    std::unique_lock lock(m_mutex);
    closeOutputLocked();
    retargetLocked(m_place, m_place, false);
    m_state = PlaybackState::Stopped;
    m_ejectRequested = true;
    m_ejectDone = false;
    m_wake.notify_all();
    m_ejected.wait(lock, [this] { return m_ejectDone || m_quit; });
}

bool PlaybackEngine::canEject() const
{
    return m_canEject;
}

PlaybackStats PlaybackEngine::stats() const
{
    PlaybackStats s;
    s.underrunFrames = m_underrunFrames.load();
    s.badSectors = m_badSectors.load();
    const auto consumed = m_consumedFrames.load();
    s.bufferedFrames = std::max<std::int64_t>(0, m_producedFrames.load() - consumed);
    s.endQueued = m_endQueued.load();
    return s;
}

// ---- With m_mutex held ---------------------------------------------------------------------

void PlaybackEngine::settleLocked()
{
    if (!m_output)
        return;
    if (!m_output->failure().empty()) {
        const std::int64_t place = heardLocked();
        const std::int64_t end = m_end;
        closeOutputLocked();
        retargetLocked(place, place, false);
        if (m_state == PlaybackState::Playing) {
            // Stays Playing while the recovery thread tries fresh outputs.
            const auto now = std::chrono::steady_clock::now();
            m_recovering = true;
            m_recoverEnd = end;
            m_recoverUntil = now + m_options.recoverFor;
            m_nextTry = now;
            m_recoverWake.notify_all();
        }
        return;
    }
    Mark mark;
    if (m_state == PlaybackState::Playing && markAt(m_output->position(), mark) &&
        mark.generation == m_generation.load() && mark.kind == MarkKind::End) {
        closeOutputLocked();
        retargetLocked(m_end, m_end, false);
        m_state = PlaybackState::Stopped;
    }
}

std::int64_t PlaybackEngine::heardLocked()
{
    if (!m_output)
        return m_place;
    const std::uint64_t heard = m_output->position();
    Mark mark;
    if (!markAt(heard, mark) || mark.generation != m_generation.load())
        return m_place; // the new place's audio is not heard yet
    switch (mark.kind) {
    case MarkKind::Audio:
        return mark.place + static_cast<std::int64_t>(heard - mark.out);
    case MarkKind::Silence:
        return mark.place >= 0 ? mark.place : m_place;
    case MarkKind::End:
        return mark.place;
    }
    return m_place;
}

void PlaybackEngine::closeOutputLocked()
{
    if (!m_output)
        return;
    m_output->close();
    m_output.reset();
}

// Points the worker and render() at a new stretch [from, end) (nothing to read when `reading`
// is false) and makes everything queued before it stale.
void PlaybackEngine::retargetLocked(std::int64_t from, std::int64_t end, bool reading)
{
    m_place = from;
    m_readFrom = from;
    m_end = end;
    m_reading = reading && from < end;
    m_recovering = false;
    m_producedFrames.store(0);
    m_consumedFrames.store(0);
    m_endQueued.store(false);
    m_generation.fetch_add(1, std::memory_order_acq_rel);
}

// Opens a fresh output and plays [from, end) from it. On failure the place is the one heard.
// The lock is let go while the output connects to its server (the slow part, a few ms to a
// server's answer timeout), so that the worker reads the play's first audio meanwhile: the
// output's first request, as large as most of its latency, then finds audio, not silence.
void PlaybackEngine::startLocked(std::unique_lock<std::mutex> &lock, std::int64_t from,
                                 std::int64_t end)
{
    const std::int64_t before = heardLocked();
    closeOutputLocked();
    retargetLocked(before, before, false);
    if (from >= end) {
        retargetLocked(end, end, false);
        m_state = PlaybackState::Stopped;
        return;
    }
    // No output is open: render() runs nowhere, and the next output's thread takes it over.
    m_ring.restartConsumer();
    m_feed = Feed{};
    m_markCount.store(0);

    std::unique_ptr<AudioOutput> output = m_makeOutput ? m_makeOutput() : nullptr;
    if (!output)
        throw AudioOutputError("No audio output is available");
    output->setVolume(m_volume);
    retargetLocked(from, end, true);
    const std::uint64_t generation = m_generation.load();
    lock.unlock();
    m_wake.notify_all();
    std::exception_ptr failed;
    try {
        output->open(*this);
    } catch (...) {
        failed = std::current_exception();
    }
    lock.lock();
    if (m_generation.load() != generation) {
        // The disc changed meanwhile, which stops any play; the place is the new disc's.
        if (!failed)
            output->close();
        return;
    }
    if (failed) {
        retargetLocked(before, before, false);
        std::rethrow_exception(failed);
    }
    m_output = std::move(output);
    try {
        m_output->start();
    } catch (const AudioOutputError &) {
        closeOutputLocked();
        retargetLocked(before, before, false);
        throw;
    }
    m_state = PlaybackState::Playing;
}

// ---- Output thread -------------------------------------------------------------------------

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
    // Before a play's first frame, a request the ring cannot fill whole (a drive still reading,
    // a long latency's first request) begins with the silence it lacks: the audio then starts
    // that much later and runs on without a gap after its first frames. A request beyond the
    // read-ahead waits only for the read-ahead.
    std::size_t done = 0;
    if (f.next < 0 && !f.ended && !m_endQueued.load(std::memory_order_relaxed)) {
        const std::int64_t available = m_producedFrames.load(std::memory_order_relaxed) -
                                       m_consumedFrames.load(std::memory_order_relaxed);
        const auto wanted =
            std::min<std::int64_t>(static_cast<std::int64_t>(frames), kReadAheadFrames);
        if (available < wanted) {
            done = frames - static_cast<std::size_t>(std::max<std::int64_t>(0, available));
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
    Feed &f = m_feed;
    MarkSlot &slot = m_marks[f.marks % kMarkSlots];
    // Release stores: a reader that sees any new field also sees the sequence cleared.
    slot.sequence.store(0, std::memory_order_relaxed);
    slot.out.store(out, std::memory_order_release);
    slot.place.store(place, std::memory_order_release);
    slot.generation.store(f.generation, std::memory_order_release);
    slot.kind.store(static_cast<std::uint8_t>(kind), std::memory_order_release);
    ++f.marks;
    slot.sequence.store(f.marks, std::memory_order_release);
    m_markCount.store(f.marks, std::memory_order_release);
    f.haveMark = true;
    f.lastKind = kind;
}

// The latest mark at or before frame `heard` of the session; false when none (or it has been
// overwritten, which takes far more breaks than fit in an output's latency).
bool PlaybackEngine::markAt(std::uint64_t heard, Mark &mark) const
{
    const std::uint64_t count = m_markCount.load(std::memory_order_acquire);
    for (std::uint64_t i = count; i > 0 && count - i < kMarkSlots; --i) {
        const MarkSlot &slot = m_marks[(i - 1) % kMarkSlots];
        if (slot.sequence.load(std::memory_order_acquire) != i)
            return false;
        // Acquire loads keep the second look at the sequence after them.
        mark.out = slot.out.load(std::memory_order_acquire);
        mark.place = slot.place.load(std::memory_order_acquire);
        mark.generation = slot.generation.load(std::memory_order_acquire);
        mark.kind = static_cast<MarkKind>(slot.kind.load(std::memory_order_acquire));
        if (slot.sequence.load(std::memory_order_relaxed) != i)
            return false;
        if (mark.out <= heard)
            return true;
    }
    return false;
}

// ---- Recovery thread -----------------------------------------------------------------------

void PlaybackEngine::recover()
{
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        if (!m_recovering) {
            m_recoverWake.wait(lock);
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now < m_nextTry) {
            m_recoverWake.wait_until(lock, m_nextTry);
            continue;
        }
        const std::int64_t end = m_recoverEnd;
        try {
            // Playing again on return, unless a command or a change of disc came meanwhile and
            // took over.
            startLocked(lock, m_place, end);
        } catch (const AudioOutputError &) {
            // Nothing came meanwhile: the play still waits at its place.
            const auto after = std::chrono::steady_clock::now();
            if (after < m_recoverUntil) {
                m_recovering = true;
                m_recoverEnd = end;
                m_nextTry = after + m_options.retryInterval;
            } else {
                m_state = PlaybackState::Stopped;
            }
        }
        if (m_quit)
            closeOutputLocked();
    }
}

// ---- Worker thread -------------------------------------------------------------------------

void PlaybackEngine::run()
{
    try {
        m_disc->setReadSpeed(m_options.readSpeed);
    } catch (...) {
        // A drive that will not slow down still plays.
    }
    m_watching = m_watch->watch(m_disc->files());
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(m_mutex);
    auto nextPoll = Clock::now() + m_options.monitorInterval;
    bool pollSoon = false; // the watch saw a change that the next poll, at nextPoll, looks at
    Reader reader;
    while (!m_quit) {
        if (m_ejectRequested) {
            const MediaState previous = m_status.media;
            lock.unlock();
            try {
                m_disc->eject();
            } catch (...) {
                // Refused: a tray stays as it is, and the poll below says so.
            }
            const MediaPoll poll = m_canEject ? pollMedia(previous) : MediaPoll{};
            lock.lock();
            if (m_canEject) {
                applyMedia(poll);
            } else {
                // No tray to open: the disc is out of reach until the engine is made anew.
                m_trayHeldOpen = true;
                m_status.media = MediaState::TrayOpen;
                m_status.toc = Toc{};
                ++m_status.changes;
            }
            m_ejectRequested = false;
            m_ejectDone = true;
            m_ejected.notify_all();
            nextPoll = Clock::now() + m_options.monitorInterval;
            continue;
        }
        if (Clock::now() >= nextPoll && m_trayHeldOpen) {
            nextPoll = Clock::now() + m_options.monitorInterval;
            continue;
        }
        if (Clock::now() >= nextPoll) {
            pollSoon = false;
            const MediaState previous = m_status.media;
            lock.unlock();
            const MediaPoll poll = pollMedia(previous);
            m_watching = m_watch->watch(m_disc->files()); // a new sheet may name other files
            lock.lock();
            applyMedia(poll);
            nextPoll = Clock::now() + m_options.monitorInterval;
            continue;
        }
        if (m_titlesWanted && m_titlesFor != m_status.changes &&
            m_status.media == MediaState::Ready) {
            readTitlesUnlocked(lock);
            continue;
        }
        settleLocked();

        const std::uint64_t generation = m_generation.load();
        if (reader.generation != generation) {
            reader = Reader{generation, m_readFrom, m_end, false, !m_reading};
        }
        const bool ahead = m_producedFrames.load() - m_consumedFrames.load() >= kReadAheadFrames;
        Block *block = reader.done || ahead ? nullptr : m_ring.writeSlot();
        if (block) {
            lock.unlock();
            fill(*block, reader);
            lock.lock();
            if (m_generation.load() == reader.generation) {
                m_ring.commit();
                if (block->last) {
                    reader.done = true;
                    m_endQueued.store(true);
                } else {
                    m_producedFrames.fetch_add(block->frames);
                    reader.next += block->frames;
                    reader.endPending = reader.next >= reader.end;
                }
            }
            continue;
        }
        // A change in the watched folders is looked at a moment later, once a save that writes
        // or renames several files is likely done, not between two of them.
        if (m_filesChanged) {
            m_filesChanged = false;
            pollSoon = true;
            nextPoll = std::min(nextPoll, Clock::now() + kFilesSettle);
        }
        // Nothing plays from a disc whose files are watched: only a command or the watch wakes
        // the worker.
        if (m_watching && !m_output && reader.done && !pollSoon)
            m_wake.wait(lock);
        else
            m_wake.wait_until(lock, nextPoll);
    }
}

// Lets go of the lock while the disc reads its titles and the callback runs.
void PlaybackEngine::readTitlesUnlocked(std::unique_lock<std::mutex> &lock)
{
    const std::uint64_t changes = m_status.changes;
    lock.unlock();
    DiscTitles titles;
    try {
        titles = m_disc->readTitles();
    } catch (...) {
        // A disc that cannot say has no titles.
    }
    lock.lock();
    if (m_status.changes != changes)
        return; // another disc came meanwhile: read again
    m_titles = std::move(titles);
    m_titlesFor = changes;
    const std::function<void()> onRead = m_onTitles;
    lock.unlock();
    if (onRead)
        onRead();
    lock.lock();
}

// Reads the next block of the reader's stretch; the block becomes the end mark once all of it
// is read. Unreadable or missing sectors become silence.
void PlaybackEngine::fill(Block &block, Reader &reader)
{
    block.generation = reader.generation;
    block.place = reader.next;
    block.last = reader.endPending;
    block.begin = 0;
    block.frames = 0;
    if (block.last)
        return;
    const auto sector = static_cast<std::int32_t>(reader.next / kSampleFramesPerSector);
    const auto endSector = static_cast<std::int32_t>((reader.end + kSampleFramesPerSector - 1) /
                                                     kSampleFramesPerSector);
    const int count = std::min(kBlockSectors, endSector - sector);
    ReadResult result;
    try {
        result = m_disc->readAudio(sector, count, block.bytes);
    } catch (...) {
        result = {}; // the drive is going away; the next media poll will tell
    }
    result.sectors = std::clamp(result.sectors, 0, count);
    const int missing = count - result.sectors;
    std::memset(block.bytes.data() + static_cast<std::size_t>(result.sectors) * kBytesPerSector, 0,
                static_cast<std::size_t>(missing) * kBytesPerSector);
    m_badSectors.fetch_add(static_cast<std::uint64_t>(std::max(0, result.badSectors) + missing));
    block.begin =
        static_cast<std::uint32_t>(reader.next - std::int64_t{sector} * kSampleFramesPerSector);
    const std::int64_t available = std::int64_t{count} * kSampleFramesPerSector - block.begin;
    block.frames = static_cast<std::uint32_t>(std::min(available, reader.end - reader.next));
}

void PlaybackEngine::requestTitles(std::function<void()> onRead)
{
    {
        const std::lock_guard lock(m_mutex);
        m_titlesWanted = true;
        m_onTitles = std::move(onRead);
    }
    m_wake.notify_all();
}

void PlaybackEngine::setVolume(double volume)
{
    const std::lock_guard lock(m_mutex);
    m_volume = volume;
    if (m_output)
        m_output->setVolume(volume);
}

DiscTitles PlaybackEngine::titles() const
{
    const std::lock_guard lock(m_mutex);
    return m_titlesFor == m_status.changes ? m_titles : DiscTitles{};
}

PlaybackEngine::MediaPoll PlaybackEngine::pollMedia(MediaState previous)
{
    MediaPoll poll;
    try {
        poll.media = m_disc->mediaState();
        poll.changed = m_disc->mediaChanged();
        if (poll.media == MediaState::Ready && (poll.changed || previous != MediaState::Ready)) {
            poll.toc = m_disc->readToc();
            poll.tocRead = !poll.toc.tracks.empty();
            if (!poll.tocRead)
                poll.media = MediaState::NotReady;
            m_disc->setReadSpeed(m_options.readSpeed);
        }
    } catch (...) {
        poll.media = MediaState::NotReady;
        poll.tocRead = false;
    }
    return poll;
}

void PlaybackEngine::applyMedia(const MediaPoll &poll)
{
    const bool tocChanged = poll.tocRead && poll.toc != m_status.toc;
    if (!poll.changed && !tocChanged && poll.media == m_status.media)
        return;
    m_status.media = poll.media;
    if (poll.media != MediaState::Ready)
        m_status.toc = Toc{};
    else if (poll.tocRead)
        m_status.toc = poll.toc;
    ++m_status.changes;
    // Whatever played came from the disc that was there before.
    closeOutputLocked();
    const std::int64_t start = firstPlace(m_status.toc);
    retargetLocked(start, start, false);
    m_state = PlaybackState::Stopped;
}

} // namespace cdaudio
