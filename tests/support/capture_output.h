#pragma once
// An audio output that plays into memory on a clock the caller moves: a stand-in sound card
// for tests, benchmarks and sped-up soak runs, never linked into the program. It behaves like an
// ideal device with a fixed latency and can be told to fail.
//
// Contract
// - CaptureCard is the card; factory() makes AudioOutputs on it (audio_output.h). One output
//   is attached at a time: the most recently opened one; closing it detaches it.
// - Time: the card's clock stands still until advance(frames). Then the attached, started
//   output first takes frames until latencyFrames are queued (as a real card fills its buffer),
//   then takes `frames` more, and those `frames` count as heard. render() runs synchronously on
//   the thread that calls advance(). Nothing is taken or heard while paused; the queue survives
//   pause() and start(), and close() drops it.
// - Capture: every frame handed over is kept in order (up to Options::keepFrames, then further
//   frames are only counted) or, with a sink set, passed to the sink instead of being kept.
//   heard() is the part of what was kept that was heard: less what close() dropped and what
//   is still queued.
// - Failures: failOpens(reason) makes open() throw AudioOutputError(reason) until it is called
//   with an empty reason. kill(reason) is a sound server dying: the attached output stops taking
//   frames and reports `reason` in failure(); its start() still returns as if all were well;
//   new opens fail until revive().
// - Threads: every member may be called from any thread; one mutex guards the card and is held
//   while render() runs, so render() must not wait for a thread that calls into the card.

#include "cdaudio/audio_output.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace cdaudio
{

class CaptureCard : public std::enable_shared_from_this<CaptureCard>
{
public:
    struct Options {
        std::uint32_t latencyFrames = 0;
        std::size_t keepFrames = 30 * 60 * 44100; // half an hour
    };
    using Sink = std::function<void(std::span<const std::int16_t> samples)>;

    static std::shared_ptr<CaptureCard> create();
    static std::shared_ptr<CaptureCard> create(Options options);

    // Outputs on this card; the factory keeps the card alive.
    OutputFactory factory();

    // Moves the clock on by `frames`; returns the frames heard (0 when nothing plays).
    std::uint64_t advance(std::uint64_t frames);

    // Interleaved samples of every frame handed over so far (2 values a frame).
    std::vector<std::int16_t> captured() const;
    // The frames of captured() that were heard, in order.
    std::vector<std::int16_t> heard() const;
    // Frames handed over but not kept (beyond keepFrames).
    std::uint64_t droppedFrames() const;
    void clearCaptured();
    // Passes every frame handed over to `sink` (on the advancing thread) instead of keeping it;
    // an empty sink goes back to keeping.
    void setSink(Sink sink);

    void failOpens(std::string reason);
    void kill(std::string reason);
    void revive();

    int opens() const; // successful opens so far
    // The volume the last opened output plays at (audio_output.h); the card does not apply it.
    double volume() const;
    bool playing() const; // an output is attached, started, and alive
    // Frames the attached output has handed over and not yet played.
    std::uint32_t queuedFrames() const;

    explicit CaptureCard(Options options); // use create()

private:
    class Output;
    friend class Output;

    // With m_mutex held.
    void take(std::uint64_t frames);
    // The last `queued` frames handed over will never be heard.
    void unheard(std::uint64_t queued);

    mutable std::mutex m_mutex;
    double m_volume = 1.0;
    Options m_options;
    std::vector<std::int16_t> m_scratch;
    std::vector<std::int16_t> m_captured;
    std::uint64_t m_dropped = 0;
    std::uint64_t m_handed = 0; // since the last clearCaptured()
    // [first, end) of the frames handed over since then that close() dropped.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> m_unheard;
    Sink m_sink;
    std::string m_openFailure;
    std::string m_killed;
    int m_opens = 0;
    Output *m_attached = nullptr;
};

} // namespace cdaudio
