// The changes of the engine's state that its control, worker and recovery threads share, each
// made with m_mutex held: settling a play that ended or whose output died, the place heard,
// closing the output, pointing the reader and render() at a new stretch, and starting a play.
#include "cdaudio/playback_engine.h"

namespace cdaudio
{

FramePlace PlaybackEngine::firstPlace(const Toc &toc)
{
    return toc.tracks.empty() ? FramePlace{} : placeOf(SectorAddress{toc.tracks.front().start});
}

void PlaybackEngine::settleLocked(std::optional<std::uint64_t> frame)
{
    if (!m_output)
        return;
    if (!m_output->failure().empty()) {
        const FramePlace place = frame ? placeAtLocked(*frame) : heardLocked();
        const FramePlace end = m_end;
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
    if (m_state == PlaybackState::Playing &&
        m_marks.endHeard(frame ? *frame : m_output->position(), m_generation.load())) {
        closeOutputLocked();
        retargetLocked(m_end, m_end, false);
        m_state = PlaybackState::Stopped;
    }
}

FramePlace PlaybackEngine::heardLocked()
{
    return m_output ? placeAtLocked(m_output->position()) : m_place;
}

// Until the new place's audio is heard, the place is the one the last command set.
FramePlace PlaybackEngine::placeAtLocked(std::uint64_t frame) const
{
    return m_marks.placeHeard(frame, m_generation.load()).value_or(m_place);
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
void PlaybackEngine::retargetLocked(FramePlace from, FramePlace end, bool reading)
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
void PlaybackEngine::startLocked(std::unique_lock<std::mutex> &lock, FramePlace from,
                                 FramePlace end)
{
    const FramePlace before = heardLocked();
    closeOutputLocked();
    retargetLocked(before, before, false);
    if (from >= end) {
        retargetLocked(end, end, false);
        m_state = PlaybackState::Stopped;
        return;
    }
    std::unique_ptr<AudioOutput> output = freshOutputLocked();
    retargetLocked(from, end, true);
    if (!connectUnlocked(lock, *output, before))
        return;
    m_output = std::move(output);
    m_firstFill.store(m_output->latencyFrames());
    try {
        m_output->start();
    } catch (const AudioOutputError &) {
        closeOutputLocked();
        retargetLocked(before, before, false);
        throw;
    }
    m_state = PlaybackState::Playing;
}

// A new output, not yet open, for render() to start afresh on.
std::unique_ptr<AudioOutput> PlaybackEngine::freshOutputLocked()
{
    // No output is open: render() runs nowhere, and the next output's thread takes it over.
    m_ring.restartConsumer();
    m_feed = Feed{};
    m_marks.reset();
    std::unique_ptr<AudioOutput> output = m_makeOutput ? m_makeOutput() : nullptr;
    if (!output)
        throw AudioOutputError("No audio output is available");
    output->setVolume(m_volume);
    return output;
}

// Opens `output` with the lock let go. False when the disc changed meanwhile, which stops any
// play (the place is then the new disc's); a failure to open throws, back at `before`.
bool PlaybackEngine::connectUnlocked(std::unique_lock<std::mutex> &lock, AudioOutput &output,
                                     FramePlace before)
{
    const std::uint64_t generation = m_generation.load();
    lock.unlock();
    m_wake.notify_all();
    std::exception_ptr failed;
    try {
        output.open(*this);
    } catch (...) {
        failed = std::current_exception();
    }
    lock.lock();
    if (m_generation.load() != generation) {
        if (!failed)
            output.close();
        return false;
    }
    if (failed) {
        retargetLocked(before, before, false);
        std::rethrow_exception(failed);
    }
    return true;
}

} // namespace cdaudio
