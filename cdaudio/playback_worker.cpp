// The worker thread, the only user of the disc: it reads ahead into the ring, polls the media
// state (or waits for the watch on an image's folders, whose thread only wakes it), ejects,
// reads the disc's titles, and settles plays that ended or whose output died.
#include "cdaudio/playback_engine.h"

#include <algorithm>
#include <cstring>

namespace cdaudio
{

namespace
{

// From a change the file watch sees to the poll that looks at it.
constexpr std::chrono::milliseconds kFilesSettle{100};

} // namespace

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
    // The watch saw a change that the next poll, at nextPoll, looks at. The files may have
    // changed since the disc was read and before the watch was armed: that is looked at once.
    bool pollSoon = m_watching;
    if (pollSoon)
        nextPoll = std::min(nextPoll, Clock::now() + kFilesSettle);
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
        if (m_onChange && m_changesTold != m_status.changes) {
            tellChangeUnlocked(lock);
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
            reader = Reader{generation, m_readFrom, m_end, false, !m_reading, {}};
            if (m_options.deemphasis && m_reading)
                reader.flagged = flaggedPlaces(m_status.toc, m_readFrom, m_end);
            m_deemphasis.reset();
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

// On the file watch's thread: the next poll is to look at the disc's files.
void PlaybackEngine::filesChanged()
{
    {
        std::lock_guard lock(m_mutex);
        m_filesChanged = true;
    }
    m_wake.notify_all();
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

// Lets go of the lock while the change's callback runs.
void PlaybackEngine::tellChangeUnlocked(std::unique_lock<std::mutex> &lock)
{
    m_changesTold = m_status.changes;
    const std::function<void()> onChange = m_onChange;
    lock.unlock();
    onChange();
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
    if (!reader.flagged.empty())
        deemphasise(block, reader);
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
