// The engine's commands, on the control thread (the device's caller): every public member,
// and the construction and destruction that start and stop the engine's own threads.
#include "cdaudio/playback_engine.h"

#include <algorithm>

namespace cdaudio
{

PlaybackEngine::PlaybackEngine(std::unique_ptr<Disc> disc, DiscStatus status,
                               OutputFactory makeOutput, Options options)
    : m_disc(std::move(disc)), m_makeOutput(std::move(makeOutput)), m_options(options),
      m_status(std::move(status))
{
    m_canEject = m_disc->canEject();
    m_place = firstPlace(m_status.toc);
    m_watch = std::make_unique<FileWatch>([this] { filesChanged(); });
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

FramePlace PlaybackEngine::position()
{
    std::lock_guard lock(m_mutex);
    if (!m_output)
        return m_place;
    // One look at the output (a call into the sound server's library) serves both.
    const std::uint64_t frame = m_output->position();
    settleLocked(frame);
    return m_output ? placeAtLocked(frame) : m_place;
}

void PlaybackEngine::play(FramePlace from, FramePlace end)
{
    std::unique_lock lock(m_mutex);
    settleLocked();
    try {
        startLocked(lock, from, end);
    } catch (const AudioOutputError &) {
        // The output that played, or the retries that stood for it, went with the attempt:
        // nothing plays now.
        if (m_state == PlaybackState::Playing)
            m_state = PlaybackState::Stopped;
        throw;
    }
    lock.unlock();
    m_wake.notify_all();
}

bool PlaybackEngine::resume(FramePlace end)
{
    std::unique_lock lock(m_mutex);
    settleLocked();
    if (m_state != PlaybackState::Paused)
        return false;
    if (m_output && end == m_end) {
        try {
            m_output->start();
        } catch (const AudioOutputError &) {
            const FramePlace place = heardLocked();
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
    const FramePlace place = heardLocked();
    closeOutputLocked();
    retargetLocked(place, place, false);
    m_state = PlaybackState::Stopped;
}

void PlaybackEngine::seek(FramePlace place)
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

void PlaybackEngine::requestTitles(std::function<void()> onRead)
{
    {
        const std::lock_guard lock(m_mutex);
        m_titlesWanted = true;
        m_onTitles = std::move(onRead);
    }
    m_wake.notify_all();
}

void PlaybackEngine::watchChanges(std::function<void()> onChange)
{
    const std::lock_guard lock(m_mutex);
    m_onChange = std::move(onChange);
    m_changesTold = m_status.changes; // only what comes from now on is news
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

} // namespace cdaudio
