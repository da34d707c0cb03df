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

using Clock = std::chrono::steady_clock;

// From a change the file watch sees to the poll that looks at it.
constexpr std::chrono::milliseconds kFilesSettle{100};

} // namespace

// The worker's loop, one step at a time: each step that did something starts the round again,
// so that an eject, a poll that is due and titles asked for come before the next refill.
void PlaybackEngine::run()
{
    startWorking();
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        if (m_ejectRequested) {
            serveEject(lock);
            continue;
        }
        if (pollDue()) {
            pollNow(lock);
            continue;
        }
        if (changeUntold()) {
            tellChangeUnlocked(lock);
            continue;
        }
        if (titlesDue()) {
            readTitlesUnlocked(lock);
            continue;
        }
        settleWhenWoken();
        if (refillOnce(lock))
            continue;
        sleepUntilWork(lock);
    }
}

// Before the loop, without the lock: the drive slowed down, the image's files watched.
void PlaybackEngine::startWorking()
{
    try {
        m_disc->setReadSpeed(m_options.readSpeed);
    } catch (...) {
        // A drive that will not slow down still plays.
    }
    m_watching = m_watch->watch(m_disc->files());
    m_nextPoll = Clock::now() + m_options.monitorInterval;
    // The files may have changed since the disc was read and before the watch was armed: that
    // is looked at once.
    m_pollSoon = m_watching;
    if (m_pollSoon)
        m_nextPoll = std::min(m_nextPoll, Clock::now() + kFilesSettle);
}

// Opens the tray (lets go of the lock meanwhile) and tells eject() it is done.
void PlaybackEngine::serveEject(std::unique_lock<std::mutex> &lock)
{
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
    m_nextPoll = Clock::now() + m_options.monitorInterval;
}

// A disc whose files are watched is polled only when the watch saw a change; any other, every
// monitor interval.
bool PlaybackEngine::pollDue() const
{
    return (!m_watching || m_pollSoon) && Clock::now() >= m_nextPoll;
}

// Polls the media state (lets go of the lock meanwhile) and takes what changed. An image
// ejected stays out: nothing is polled.
void PlaybackEngine::pollNow(std::unique_lock<std::mutex> &lock)
{
    if (!m_trayHeldOpen) {
        m_pollSoon = false;
        const MediaState previous = m_status.media;
        lock.unlock();
        const MediaPoll poll = pollMedia(previous);
        m_watching = m_watch->watch(m_disc->files()); // a new sheet may name other files
        lock.lock();
        applyMedia(poll);
    }
    m_nextPoll = Clock::now() + m_options.monitorInterval;
}

bool PlaybackEngine::titlesDue() const
{
    return m_titlesWanted && m_titlesFor != m_status.changes && m_status.media == MediaState::Ready;
}

// A play that ended or whose output died is settled once each time the worker wakes, not before
// every block it reads then: a look at the output is a call into the sound server's library.
void PlaybackEngine::settleWhenWoken()
{
    if (!m_settleDue)
        return;
    m_settleDue = false;
    settleLocked();
}

// Reads one block of the current play into the ring (lets go of the lock meanwhile), unless
// the play is read to its end or far enough ahead. True when it read one.
bool PlaybackEngine::refillOnce(std::unique_lock<std::mutex> &lock)
{
    followReader();
    const bool ahead = m_producedFrames.load() - m_consumedFrames.load() >= kReadAheadFrames;
    Block *block = m_reader.done || ahead ? nullptr : m_ring.writeSlot();
    if (!block)
        return false;
    lock.unlock();
    fill(*block, m_reader);
    lock.lock();
    if (m_generation.load() == m_reader.generation)
        commitBlock(*block);
    return true;
}

// A command moved the play: the reader starts on its stretch, the filter clean.
void PlaybackEngine::followReader()
{
    const std::uint64_t generation = m_generation.load();
    if (m_reader.generation == generation)
        return;
    m_reader = Reader{generation, m_readFrom, m_end, false, !m_reading, {}};
    if (m_options.deemphasis && m_reading)
        m_reader.flagged = flaggedPlaces(m_status.toc, m_readFrom, m_end);
    m_deemphasis.reset();
}

// Hands the block just filled to render(), and moves the reader on past it.
void PlaybackEngine::commitBlock(const Block &block)
{
    m_ring.commit();
    if (block.last) {
        m_reader.done = true;
        m_endQueued.store(true);
        return;
    }
    m_producedFrames.fetch_add(block.frames);
    m_reader.next += block.frames;
    m_reader.endPending = m_reader.next >= m_reader.end;
}

// Waits for a command, the file watch, the next poll or room in the ring.
void PlaybackEngine::sleepUntilWork(std::unique_lock<std::mutex> &lock)
{
    // A change in the watched folders is looked at a moment later, once a save that writes or
    // renames several files is likely done, not between two of them.
    if (m_filesChanged) {
        m_filesChanged = false;
        const auto settled = Clock::now() + kFilesSettle;
        m_nextPoll = m_pollSoon ? std::min(m_nextPoll, settled) : settled;
        m_pollSoon = true;
    }
    if (const std::optional<Clock::time_point> until = wakeAt())
        m_wake.wait_until(lock, *until);
    else
        m_wake.wait(lock);
    m_settleDue = true;
}

// When the worker has work without being woken. A disc that is not watched: at its next poll
// (and reads ahead then). A watched one: at the poll the watch asked for; once the read-ahead
// has run half down; at the monitor interval while the end of a play is heard (to settle it) or
// the ring has no room; never while nothing plays (only a command or the watch wakes it).
std::optional<std::chrono::steady_clock::time_point> PlaybackEngine::wakeAt() const
{
    if (!m_watching || m_pollSoon)
        return m_nextPoll;
    const auto now = Clock::now();
    const std::int64_t above =
        m_producedFrames.load() - m_consumedFrames.load() - kReadAheadFrames / 2;
    if (!m_reader.done && above > 0)
        return now + std::chrono::microseconds(above * 1'000'000 / kSampleRate);
    if (!m_reader.done || m_output)
        return now + m_options.monitorInterval;
    return std::nullopt;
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
bool PlaybackEngine::changeUntold() const
{
    return m_onChange && m_changesTold != m_status.changes;
}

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
    const SectorAddress sector = sectorOf(reader.next);
    const int count = std::min(kBlockSectors, sectorFrom(reader.end) - sector);
    ReadResult result;
    try {
        result = m_disc->readAudio(sector.raw(), count, block.bytes);
    } catch (...) {
        result = {}; // the drive is going away; the next media poll will tell
    }
    result.sectors = std::clamp(result.sectors, 0, count);
    const int missing = count - result.sectors;
    std::memset(block.bytes.data() + static_cast<std::size_t>(result.sectors) * kBytesPerSector, 0,
                static_cast<std::size_t>(missing) * kBytesPerSector);
    m_badSectors.fetch_add(static_cast<std::uint64_t>(std::max(0, result.badSectors) + missing));
    block.begin = static_cast<std::uint32_t>(reader.next - placeOf(sector));
    const std::int64_t available = placeOf(sector + count) - reader.next;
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
    const FramePlace start = firstPlace(m_status.toc);
    retargetLocked(start, start, false);
    m_state = PlaybackState::Stopped;
}

} // namespace cdaudio
