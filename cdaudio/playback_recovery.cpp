// The recovery thread: after an output died under a play, it opens and starts fresh outputs,
// every retry interval, until one works, a command takes over, or the recovery time is up.
#include "cdaudio/playback_engine.h"

namespace cdaudio
{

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
        const FramePlace end = m_recoverEnd;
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

} // namespace cdaudio
