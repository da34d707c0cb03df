#pragma once
// De-emphasis: undoes the treble boost of audio mastered with pre-emphasis, the standard
// 50 us / 15 us curve (a pole at 3183 Hz, a zero at 10610 Hz, 0.3 = -10.46 dB at the top), as a
// CD player's DAC once did in hardware.
//
// The filter is first order, y[n] = b0 x[n] + b1 x[n-1] - a1 y[n-1], matched to the analogue
// magnitude at DC, 6.75 kHz and 14.5 kHz: the largest error up to 16 kHz is 0.03 dB (a plain
// bilinear transform is 1 dB off there, and pre-warping one corner does not mend the other).
//
// Contract
// - Units: interleaved 16-bit stereo frames at 44.1 kHz (disc_units.h). Each channel runs through
//   its own filter in double precision; the output is rounded to the nearest sample and clamped
//   to 16 bits.
// - Threads: one thread at a time; no locks, no allocation.
// - Lifecycle: the state runs on from one call to the next, so a stream cut into blocks of any
//   size comes out the same. reset() starts clean: the state zero, and the next call's frames
//   taken as they are flagged, with no crossfade.
// - Flagged and unflagged audio: process() filters the frames it is told are flagged and hands
//   the others on untouched, bit for bit. The filter runs on through unflagged frames too (their
//   output unused), so that it is in step with the music when a flagged track follows; where the
//   flag changes within a stream, the output crossfades between the filtered and the untouched
//   signal over kCrossfadeFrames, which keeps the boundary free of a step larger than the
//   signal's own (the filter's delay, 1.5 frames at low frequencies, would otherwise leave one).
// - Failures: none.

#include <cstdint>
#include <span>

namespace cdaudio
{

struct DeemphasisCoefficients {
    double b0 = 1;
    double b1 = 0;
    double a1 = 0;
};

// The filter for `sampleRate` hertz (44100 for a CD), matched as said above.
DeemphasisCoefficients designDeemphasis(double sampleRate);

// The analogue curve's gain at `hertz`, in dB (0 at DC, -10.46 at the top).
double analogueDeemphasisDb(double hertz);

// The gain of `filter` at `hertz` for `sampleRate`, in dB.
double deemphasisResponseDb(const DeemphasisCoefficients &filter, double hertz, double sampleRate);

class Deemphasis
{
public:
    // 64 frames, 1.45 ms.
    static constexpr int kCrossfadeFrames = 64;

    Deemphasis();

    void reset();
    // Filters `samples` (whole stereo frames) in place when `flagged`, else leaves them as they
    // are; see above.
    void process(std::span<std::int16_t> samples, bool flagged);

private:
    // s[n+1] = b1 x[n] - a1 y[n] = k x[n] - a1 s[n]: one multiply and one add from one state to
    // the next, the rest computed beside them.
    struct Taps {
        double b0;
        double a1;
        double k;
    };
    struct Channels {
        double left;
        double right;
    };
    std::int16_t *crossfade(const Taps &taps, Channels &state, std::int16_t *p, std::int16_t *end,
                            int target);
    static void keepInStep(const Taps &taps, Channels &state, const std::int16_t *p,
                           const std::int16_t *end);
    static void filter(const Taps &taps, Channels &state, std::int16_t *p, std::int16_t *end);

    DeemphasisCoefficients m_filter;
    double m_state[2] = {0, 0}; // per channel: what the past adds to the next output
    int m_mix = 0;              // 0 untouched .. kCrossfadeFrames filtered
    bool m_fresh = true;        // since reset(): the next call sets m_mix without a crossfade
};

} // namespace cdaudio
