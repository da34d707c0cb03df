#pragma once
// What the sink plays, as parec records its monitor: every frame with the time it arrived,
// decoded to the disc place it came from (tools/disc_image_writer.h).
//
// Timing: parec is asked for 10 ms fragments. A chunk's arrival time is taken for the moment
// its last frame plays, the frames before it 1/44100 s apart each; the monitor hands on what
// the sink has just rendered, so this lags the sink by the fragment and the hand-over, which
// jitter() shows (the spread of the chunks' arrival against their place in the stream).
// Threads: the reader is a thread of its own; the queries may be called from any thread.

#include "support/pulse_server.h"
#include "tools/disc_image_writer.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace compare
{

constexpr std::int64_t kFramesPerSecond = 44100;

// A disc place in sample frames: sector × 588 + frame.
using DiscFrame = std::int64_t;

struct CapturedFrame {
    std::int64_t arrivedAt = 0;     // monotonic nanoseconds, its chunk's arrival
    std::uint64_t index = 0;        // frames recorded before it
    std::optional<DiscFrame> place; // nothing: silence, or not a frame of the disc
};

class SinkCapture
{
public:
    // Starts parec on the server's monitor, logging to `logName` in its folder, and returns
    // once the recording runs.
    SinkCapture(const testkit::PulseServer &server, const std::string &logName);
    ~SinkCapture();
    SinkCapture(const SinkCapture &) = delete;
    SinkCapture &operator=(const SinkCapture &) = delete;

    // The first frame arriving after `after` that `wanted` accepts, waiting for it up to
    // `timeout`.
    std::optional<CapturedFrame>
    firstAfter(std::int64_t after, const std::function<bool(std::optional<DiscFrame>)> &wanted,
               std::chrono::milliseconds timeout) const;
    // The frame the sink plays at `at` (see Timing above); nothing before the recording has
    // reached `at`.
    std::optional<CapturedFrame> playingAt(std::int64_t at) const;

    struct Jitter {
        double fragmentMs = 0; // median chunk length
        double medianMs = 0;   // arrival against the earliest, median and 99th percentile
        double p99Ms = 0;
    };
    // Over the chunks that arrived in [from, to).
    Jitter jitter(std::int64_t from, std::int64_t to) const;

private:
    struct Chunk {
        std::int64_t arrivedAt = 0;
        std::uint64_t endFrame = 0; // frames recorded up to and including this chunk
    };
    std::optional<DiscFrame> placeOf(std::uint64_t frame) const; // with m_mutex held
    std::size_t chunkOf(std::uint64_t frame) const;              // with m_mutex held

    void take(std::span<const std::int16_t> samples);

    mutable std::mutex m_mutex;
    std::vector<std::int16_t> m_samples;
    std::vector<Chunk> m_chunks;
    std::unique_ptr<testkit::MonitorRecorder> m_recorder; // last: it feeds what is above
};

} // namespace compare
