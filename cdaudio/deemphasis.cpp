#include "cdaudio/deemphasis.h"

#include "cdaudio/disc/disc_units.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace cdaudio
{

namespace
{

constexpr double kPoleSeconds = 50e-6; // 3183 Hz
constexpr double kZeroSeconds = 15e-6; // 10610 Hz
constexpr double kMatchLow = 6750.0;
constexpr double kMatchHigh = 14500.0;
// Added to the state at every sample: far below a 16-bit step, it keeps a long silence out of
// denormal numbers (many times slower to compute), with no branch and whatever the blocks.
constexpr double kAntiDenormal = 1e-18;
// 1.5 * 2^52: adding and taking it away again rounds a double below 2^51 in magnitude to the
// nearest integer (ties to even, the default rounding), with no library call.
constexpr double kRounder = 6755399441055744.0;

std::int16_t toSample(double value)
{
    const double clamped = std::min(std::max(value, -32768.0), 32767.0);
    return static_cast<std::int16_t>(static_cast<int>((clamped + kRounder) - kRounder));
}

// The analogue curve's power gain at `hertz`.
double analoguePower(double hertz)
{
    const double w = 2 * std::numbers::pi * hertz;
    return (1 + w * w * kZeroSeconds * kZeroSeconds) / (1 + w * w * kPoleSeconds * kPoleSeconds);
}

// A first-order section with its DC gain at 1 has the power gain
//   (1 + A W^2) / (1 + B W^2),  W^2 = 4 rate^2 sin^2(pi f / rate),
// A = q / ((1 - q) rate)^2 for its zero q and B likewise for its pole: the analogue form in a
// warped frequency. Matching the analogue gain at two frequencies is then a linear system in A
// and B; this gives back q (or p) from A (or B), the root inside the unit circle.
double rootFor(double value, double rate)
{
    const double c = value * rate * rate;
    return ((2 * c + 1) - std::sqrt(4 * c + 1)) / (2 * c);
}

} // namespace

DeemphasisCoefficients designDeemphasis(double sampleRate)
{
    double row[2][3];
    const double at[2] = {kMatchLow, kMatchHigh};
    for (int i = 0; i < 2; ++i) {
        const double warped = 2 * sampleRate * std::sin(std::numbers::pi * at[i] / sampleRate);
        const double target = analoguePower(at[i]);
        // A W^2 - target B W^2 = target - 1
        row[i][0] = warped * warped;
        row[i][1] = -target * warped * warped;
        row[i][2] = target - 1;
    }
    const double det = row[0][0] * row[1][1] - row[0][1] * row[1][0];
    const double a = (row[0][2] * row[1][1] - row[0][1] * row[1][2]) / det;
    const double b = (row[0][0] * row[1][2] - row[1][0] * row[0][2]) / det;
    const double zero = rootFor(a, sampleRate);
    const double pole = rootFor(b, sampleRate);
    const double gain = (1 - pole) / (1 - zero);
    return {gain, -gain * zero, -pole};
}

double analogueDeemphasisDb(double hertz)
{
    return 10 * std::log10(analoguePower(hertz));
}

double deemphasisResponseDb(const DeemphasisCoefficients &filter, double hertz, double sampleRate)
{
    const std::complex<double> z1 = std::polar(1.0, -2 * std::numbers::pi * hertz / sampleRate);
    return 20 * std::log10(std::abs((filter.b0 + filter.b1 * z1) / (1.0 + filter.a1 * z1)));
}

Deemphasis::Deemphasis() : m_filter(designDeemphasis(kSampleRate)) {}

void Deemphasis::reset()
{
    m_state[0] = m_state[1] = 0;
    m_mix = 0;
    m_fresh = true;
}

void Deemphasis::process(std::span<std::int16_t> samples, bool flagged)
{
    const int target = flagged ? kCrossfadeFrames : 0;
    if (m_fresh) {
        m_mix = target;
        m_fresh = false;
    }
    const Taps taps{m_filter.b0, m_filter.a1, m_filter.b1 - m_filter.a1 * m_filter.b0};
    Channels state{m_state[0], m_state[1]};
    std::int16_t *p = samples.data();
    std::int16_t *const end = p + samples.size() / 2 * 2;
    p = crossfade(taps, state, p, end, target);
    if (m_mix == 0)
        keepInStep(taps, state, p, end);
    else
        filter(taps, state, p, end);
    m_state[0] = state.left;
    m_state[1] = state.right;
}

// The crossfade, a frame at a time, until the mix reaches what the flag asks for; gives the
// first frame past it.
std::int16_t *Deemphasis::crossfade(const Taps &taps, Channels &state, std::int16_t *p,
                                    std::int16_t *end, int target)
{
    for (; p != end && m_mix != target; p += 2) {
        m_mix += m_mix < target ? 1 : -1;
        const double weight = static_cast<double>(m_mix) / kCrossfadeFrames;
        double *channel[2] = {&state.left, &state.right};
        for (int c = 0; c < 2; ++c) {
            const double x = p[c];
            const double y = taps.b0 * x + *channel[c];
            *channel[c] = (taps.k * x + kAntiDenormal) - taps.a1 * *channel[c];
            if (m_mix != 0) // at 0, untouched
                p[c] = toSample(m_mix == kCrossfadeFrames ? y : x + weight * (y - x));
        }
    }
    return p;
}

// Unflagged: the filter keeps in step, the samples stay as they are.
void Deemphasis::keepInStep(const Taps &taps, Channels &state, const std::int16_t *p,
                            const std::int16_t *end)
{
    double left = state.left;
    double right = state.right;
    for (; p != end; p += 2) {
        const double x0 = p[0];
        const double x1 = p[1];
        left = (taps.k * x0 + kAntiDenormal) - taps.a1 * left;
        right = (taps.k * x1 + kAntiDenormal) - taps.a1 * right;
    }
    state = {left, right};
}

// Flagged: every sample filtered.
void Deemphasis::filter(const Taps &taps, Channels &state, std::int16_t *p, std::int16_t *end)
{
    double left = state.left;
    double right = state.right;
    for (; p != end; p += 2) {
        const double x0 = p[0];
        const double x1 = p[1];
        const double y0 = taps.b0 * x0 + left;
        const double y1 = taps.b0 * x1 + right;
        left = (taps.k * x0 + kAntiDenormal) - taps.a1 * left;
        right = (taps.k * x1 + kAntiDenormal) - taps.a1 * right;
        p[0] = toSample(y0);
        p[1] = toSample(y1);
    }
    state = {left, right};
}

} // namespace cdaudio
