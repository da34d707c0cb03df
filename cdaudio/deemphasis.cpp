#include "cdaudio/deemphasis.h"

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
constexpr double kCdRate = 44100.0;
// A state this small adds nothing to a 16-bit sample; flushing it keeps a long silence out of
// denormal arithmetic, which is many times slower.
constexpr double kNegligible = 1e-12;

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

Deemphasis::Deemphasis() : m_filter(designDeemphasis(kCdRate)) {}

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
    const double b0 = m_filter.b0;
    const double b1 = m_filter.b1;
    const double a1 = m_filter.a1;
    const std::size_t frames = samples.size() / 2;
    for (std::size_t f = 0; f < frames; ++f) {
        if (m_mix != target)
            m_mix += m_mix < target ? 1 : -1;
        const double weight = static_cast<double>(m_mix) / kCrossfadeFrames;
        for (int c = 0; c < 2; ++c) {
            std::int16_t &sample = samples[2 * f + static_cast<std::size_t>(c)];
            const double x = sample;
            const double y = b0 * x + m_state[c];
            const double next = b1 * x - a1 * y;
            m_state[c] = std::abs(next) < kNegligible ? 0 : next;
            if (m_mix == 0)
                continue; // untouched, bit for bit
            const double out = std::nearbyint(m_mix == kCrossfadeFrames ? y : x + weight * (y - x));
            sample = static_cast<std::int16_t>(std::clamp(out, -32768.0, 32767.0));
        }
    }
}

} // namespace cdaudio
