#pragma once
// What an output received from a fake disc (support/fake_disc.h), checked against the disc:
// a capture decoded into the places its frames came from, and the soak's check that a whole
// disc played from its start to its end arrived as the disc's frames in order, none missing,
// none repeated. No Qt, no widgets.

#include "cdaudio/disc/disc.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace testkit
{

// What a capture holds: per frame, the place it came from, or nothing for silence.
struct Captured {
    std::vector<std::optional<std::int64_t>> places;
    std::size_t dataFrames = 0; // frames made of data-track bytes

    // The index of the first frame from the disc, or places.size().
    std::size_t firstAudio() const;
    // Frames from `index` on that continue one place after another.
    std::size_t runFrom(std::size_t index) const;
};
// Interleaved samples, two a frame.
Captured decode(const std::vector<std::int16_t> &samples);

// A disc of `minutes` minutes of audio in tracks of about 3:42 (at least three tracks), laid
// out from sector 0. Its audio is computed from the place (support/fake_disc.h), so even 74
// minutes take no room.
cdaudio::Toc soakToc(int minutes);

// Follows a captured stream frame by frame. Before the disc's first frame and after its last
// only silence may come; in between, every frame must be the one after the frame before.
// Not thread-safe: one thread feeds it, or the caller locks.
class FrameRun
{
public:
    explicit FrameRun(const cdaudio::Toc &toc);

    // Interleaved samples, two a frame; a frame may be split across calls.
    void feed(std::span<const std::int16_t> samples);

    // The disc's last frame has come.
    bool complete() const { return m_complete; }
    // Empty when the stream so far is the disc in order; else the first fault, where it lay,
    // and how many faults came in all.
    std::string verdict() const;

    std::int64_t audioFrames() const { return m_audio; }
    std::int64_t leadingSilence() const { return m_leading; }
    std::int64_t faults() const { return m_faults; }

private:
    void frame(std::int16_t left, std::int16_t right);
    void fault(std::string what);

    std::int64_t m_begin = 0; // the disc's first and one past its last frame
    std::int64_t m_end = 0;
    std::int64_t m_next = -1; // the frame that must come next; -1 before the first
    std::int64_t m_index = 0; // frames fed
    std::int64_t m_audio = 0;
    std::int64_t m_leading = 0;
    std::int64_t m_silence = 0; // silence since the last audio frame
    std::int64_t m_faults = 0;
    std::string m_firstFault;
    std::int16_t m_half = 0; // the left sample of a frame split across calls
    bool m_haveHalf = false;
    bool m_complete = false;
};

} // namespace testkit
