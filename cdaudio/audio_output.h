#pragma once
// Where the disc's audio goes: a sound server, a sound card, or a capture for tests.
//
// Contract
// - Format: always CD audio, 44 100 frames per second, 2 channels, 16-bit signed samples in the
//   machine's byte order, interleaved left/right. A frame is one left and one right sample.
// - Pull model: once started, the output calls AudioSource::render() from a thread of its own
//   choosing whenever it wants more frames; the source fills every frame asked for.
// - Lifecycle: open() -> start() -> pause() -> start() ... -> close(). render() is never called
//   before start() nor once pause() or close() has returned. Frames handed over and not yet
//   heard stay queued across pause() and start() (so nothing is lost or repeated) and are
//   dropped by close(): none of them is heard once close() has returned, however long the
//   latency. That is how a caller makes the next thing heard something new. The destructor
//   closes.
// - Units: position() counts frames heard since open(): frames handed over minus those still
//   queued in the output, the server or the card (its latency). It never goes back and stands
//   still while paused.
// - Threads: open, start, pause and close are called by one thread at a time (the owner
//   serialises them). position() and failure() may be called from any thread,
//   also while render() runs. None of them waits for render() to finish.
// - Failures: open() and start() throw AudioOutputError with a text a user can read. An output
//   that dies while playing (server gone, device unplugged, no more callbacks) reports it in
//   failure() from then on, whatever start() later says; it cannot recover and must be closed
//   and replaced by a fresh one.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

namespace cdaudio
{

class AudioOutputError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class AudioSource
{
public:
    virtual ~AudioSource() = default;
    // Fills all of `samples` (2 × frames values). Runs on the output's thread: it must not block,
    // allocate, or lock a mutex that any other work can hold for long.
    virtual void render(std::span<std::int16_t> samples) noexcept = 0;
};

class AudioOutput
{
public:
    virtual ~AudioOutput() = default;

    // Prepares to play from `source`, which must outlive the output's open state.
    virtual void open(AudioSource &source) = 0;
    virtual void start() = 0;
    virtual void pause() = 0;
    virtual void close() = 0;

    // Volume of what is heard, 0 (silent) to 1 (as the disc has it), from now on and in every
    // stream this output opens later; set before open() it holds from the first frame. Called
    // as open() is. An output without a volume of its own ignores it.
    virtual void setVolume(double volume) { (void)volume; }

    virtual std::uint64_t position() = 0;
    // Frames the output takes at once when it starts, before it plays the first (its queue, about
    // its latency), in one render() or in several one after another; 0 when it cannot say. Known
    // once open() has returned; called as open() is.
    virtual std::uint32_t latencyFrames() const { return 0; }
    // Empty while the output works; else why it stopped playing.
    virtual std::string failure() const = 0;
};

// Makes a new output, not yet open. Called again to replace one that failed.
using OutputFactory = std::function<std::unique_ptr<AudioOutput>()>;

} // namespace cdaudio
