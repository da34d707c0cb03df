// The de-emphasis filter on its own: its response against the analogue 50/15 us curve, measured
// on what it makes of sines; the same output whatever the blocks; untouched unflagged audio; and
// clean changes between flagged and unflagged audio.

#include "cdaudio/deemphasis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace
{

using cdaudio::Deemphasis;

constexpr double kRate = 44100.0;

// The analogue curve, written out here rather than taken from the code under test.
double analogueDb(double hertz)
{
    const double w = 2 * std::numbers::pi * hertz;
    return 10 * std::log10((1 + std::pow(w * 15e-6, 2)) / (1 + std::pow(w * 50e-6, 2)));
}

// `frames` stereo frames of a sine at `amplitude`, phase counted from frame `first`.
std::vector<std::int16_t> sine(double hertz, std::size_t frames, double amplitude = 16384,
                               std::size_t first = 0)
{
    std::vector<std::int16_t> out(frames * 2);
    for (std::size_t f = 0; f < frames; ++f) {
        const double v = amplitude * std::sin(2 * std::numbers::pi * hertz *
                                              static_cast<double>(first + f) / kRate);
        out[2 * f] = out[2 * f + 1] = static_cast<std::int16_t>(std::lround(v));
    }
    return out;
}

// RMS of one channel over frames [from, to).
double rms(const std::vector<std::int16_t> &samples, std::size_t from, std::size_t to, int channel)
{
    double sum = 0;
    for (std::size_t f = from; f < to; ++f) {
        const double v = samples[2 * f + static_cast<std::size_t>(channel)];
        sum += v * v;
    }
    return std::sqrt(sum / static_cast<double>(to - from));
}

// Noise and a few tones, different on the two channels: every coefficient and rounding shows.
std::vector<std::int16_t> music(std::size_t frames)
{
    std::vector<std::int16_t> out(frames * 2);
    std::uint32_t seed = 12345;
    for (std::size_t f = 0; f < frames; ++f) {
        for (int c = 0; c < 2; ++c) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = static_cast<double>(seed >> 16) - 32768.0;
            const double tone =
                12000 * std::sin(2 * std::numbers::pi * (440.0 + 3000.0 * c) * f / kRate);
            out[2 * f + static_cast<std::size_t>(c)] =
                static_cast<std::int16_t>(std::clamp(tone + 0.5 * noise, -32768.0, 32767.0));
        }
    }
    return out;
}

// ---- The response -----------------------------------------------------------------------------

struct ResponseRow {
    const char *name;
    double hertz;
};

class DeemphasisResponse : public testing::TestWithParam<ResponseRow>
{
};

TEST_P(DeemphasisResponse, FollowsTheAnalogueCurveWithinATenthOfADecibel)
{
    const ResponseRow row = GetParam();
    const std::size_t frames = 44100;
    std::vector<std::int16_t> in = sine(row.hertz, frames);
    std::vector<std::int16_t> out = in;
    Deemphasis filter;
    filter.process(out, true);
    // Past the start's transient, over a second of whole and part periods.
    const std::size_t from = 441;
    for (int channel = 0; channel < 2; ++channel) {
        const double measured =
            20 * std::log10(rms(out, from, frames, channel) / rms(in, from, frames, channel));
        EXPECT_NEAR(measured, analogueDb(row.hertz), 0.1) << row.hertz << " Hz";
        if (channel == 0) {
            RecordProperty("measured_dB", std::to_string(measured));
            RecordProperty("analogue_dB", std::to_string(analogueDb(row.hertz)));
        }
        // The design's own figure, from its coefficients, says the same.
        EXPECT_NEAR(
            cdaudio::deemphasisResponseDb(cdaudio::designDeemphasis(kRate), row.hertz, kRate),
            analogueDb(row.hertz), 0.1);
    }
}

INSTANTIATE_TEST_SUITE_P(Frequencies, DeemphasisResponse,
                         testing::Values(ResponseRow{"f100Hz", 100}, ResponseRow{"f1kHz", 1000},
                                         ResponseRow{"f3180Hz", 3183}, ResponseRow{"f5kHz", 5000},
                                         ResponseRow{"f10kHz", 10000},
                                         ResponseRow{"f16kHz", 16000}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(DeemphasisCurve, HasTheStandardFigures)
{
    EXPECT_NEAR(cdaudio::analogueDeemphasisDb(1000), -0.37, 0.005);
    EXPECT_NEAR(cdaudio::analogueDeemphasisDb(10000), -7.60, 0.005);
    EXPECT_NEAR(cdaudio::analogueDeemphasisDb(1e9), 20 * std::log10(0.3), 0.005);
    EXPECT_NEAR(cdaudio::analogueDeemphasisDb(0), 0, 1e-12);
}

TEST(DeemphasisLevels, FullScaleDirectCurrentPassesUnchanged)
{
    for (const std::int16_t level : {std::int16_t{32767}, std::int16_t{-32768}}) {
        std::vector<std::int16_t> samples(2 * 4000, level);
        Deemphasis filter;
        filter.process(samples, true);
        // The filter rises to the level within a few dozen frames and never passes it.
        for (std::size_t i = 0; i < samples.size(); ++i) {
            if (i >= 2 * 100) {
                ASSERT_EQ(samples[i], level) << i;
            }
            ASSERT_LE(std::abs(samples[i]), std::abs(static_cast<int>(level))) << i;
        }
    }
}

// ---- Blocks -----------------------------------------------------------------------------------

class DeemphasisBlocks : public testing::TestWithParam<std::size_t>
{
};

// Whatever the block size, and with the flag changing mid-stream, the same samples come out.
TEST_P(DeemphasisBlocks, GiveTheSameOutputAsOneCall)
{
    const std::size_t frames = 3 * 2352 + 17;
    const std::size_t change = 5000; // flagged up to here, unflagged after, flagged again at 6000
    const auto flaggedAt = [&](std::size_t f) {
        return f < change || f >= 6000;
    };
    const std::vector<std::int16_t> in = music(frames);

    std::vector<std::int16_t> whole = in;
    Deemphasis one;
    for (std::size_t at = 0; at < frames;) {
        const std::size_t end = at < change ? change : (at < 6000 ? 6000 : frames);
        one.process(std::span(whole).subspan(2 * at, 2 * (end - at)), flaggedAt(at));
        at = end;
    }

    const std::size_t block = GetParam();
    std::vector<std::int16_t> cut = in;
    Deemphasis pieces;
    for (std::size_t at = 0; at < frames;) {
        std::size_t end = std::min(frames, at + block);
        if (at < change && end > change)
            end = change;
        if (at < 6000 && end > 6000)
            end = 6000;
        pieces.process(std::span(cut).subspan(2 * at, 2 * (end - at)), flaggedAt(at));
        at = end;
    }
    ASSERT_EQ(cut, whole);
    EXPECT_NE(whole, in);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DeemphasisBlocks, testing::Values(1, 7, 63, 588, 2352, 4096));

TEST(DeemphasisFlag, LeavesUnflaggedAudioUntouched)
{
    const std::vector<std::int16_t> in = music(4000);
    std::vector<std::int16_t> out = in;
    Deemphasis filter;
    filter.process(out, false);
    EXPECT_EQ(out, in);

    // After a flagged stretch, everything past the crossfade is untouched too.
    std::vector<std::int16_t> flaggedFirst = music(8000);
    const std::vector<std::int16_t> original = flaggedFirst;
    Deemphasis again;
    again.process(std::span(flaggedFirst).first(2 * 4000), true);
    again.process(std::span(flaggedFirst).subspan(2 * 4000), false);
    const std::size_t untouchedFrom = 4000 + Deemphasis::kCrossfadeFrames;
    EXPECT_TRUE(std::equal(flaggedFirst.begin() + 2 * untouchedFrom, flaggedFirst.end(),
                           original.begin() + 2 * untouchedFrom));
    EXPECT_FALSE(
        std::equal(flaggedFirst.begin(), flaggedFirst.begin() + 2 * 4000, original.begin()));
}

TEST(DeemphasisReset, StartsAsAFreshFilter)
{
    const std::vector<std::int16_t> in = music(3000);
    std::vector<std::int16_t> fresh = in;
    Deemphasis a;
    a.process(fresh, true);

    std::vector<std::int16_t> before = music(1000);
    std::vector<std::int16_t> afterReset = in;
    Deemphasis b;
    b.process(before, false); // another place, and a flag the next play does not have
    b.reset();
    b.process(afterReset, true);
    EXPECT_EQ(afterReset, fresh);
}

// ---- Changes of the flag ----------------------------------------------------------------------

struct BoundaryRow {
    const char *name;
    double hertz;
    bool flaggedFirst;
};

class DeemphasisBoundary : public testing::TestWithParam<BoundaryRow>
{
};

// One sine running on across a change of the flag, as across two tracks of a gapless disc:
// around the change no sample steps further from the last than the sine's own largest step.
TEST_P(DeemphasisBoundary, MakesNoStepLargerThanTheSignalsOwn)
{
    const BoundaryRow row = GetParam();
    const std::size_t frames = 4000;
    const std::size_t change = 2000;
    int worstRatio = 0;
    for (std::size_t shift = 0; shift < 50; ++shift) { // the change at every phase
        const std::vector<std::int16_t> in = sine(row.hertz, frames, 20000, shift * 7);
        std::vector<std::int16_t> out = in;
        Deemphasis filter;
        filter.process(std::span(out).first(2 * change), row.flaggedFirst);
        filter.process(std::span(out).subspan(2 * change), !row.flaggedFirst);
        int own = 0;
        for (std::size_t f = 1; f < frames; ++f)
            own = std::max(own, std::abs(in[2 * f] - in[2 * (f - 1)]));
        int step = 0;
        for (std::size_t f = change - 4; f < change + Deemphasis::kCrossfadeFrames + 4; ++f)
            step = std::max(step, std::abs(out[2 * f] - out[2 * (f - 1)]));
        EXPECT_LE(step, own * 103 / 100 + 2) << "phase shift " << shift;
        worstRatio = std::max(worstRatio, 100 * step / std::max(own, 1));
    }
    RecordProperty("worst_step_percent_of_own", worstRatio);
}

INSTANTIATE_TEST_SUITE_P(Changes, DeemphasisBoundary,
                         testing::Values(BoundaryRow{"f100HzIntoUnflagged", 100, true},
                                         BoundaryRow{"f100HzIntoFlagged", 100, false},
                                         BoundaryRow{"f1kHzIntoUnflagged", 1000, true},
                                         BoundaryRow{"f1kHzIntoFlagged", 1000, false},
                                         BoundaryRow{"f5kHzIntoUnflagged", 5000, true},
                                         BoundaryRow{"f10kHzIntoUnflagged", 10000, true},
                                         BoundaryRow{"f10kHzIntoFlagged", 10000, false}),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
