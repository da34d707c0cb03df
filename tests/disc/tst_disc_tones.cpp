// The generator's tones, as a player reads them back through the disc layer in every format:
// each track sounds its own note, softly and unclipped, both channels alike, from silence at
// its start to silence at its end, with silent pregaps.

#include "disc_test_support.h"
#include "support/temp_folder.h"
#include "tools/disc_image_tones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>

using namespace discimage;

namespace
{

struct ToneRow {
    const char *name;
    Format format;
    const char *sheet;
};

class Tones : public ::testing::TestWithParam<ToneRow>
{
protected:
    testkit::TempFolder m_dir;
};

std::vector<std::int16_t> channel(const std::vector<std::uint8_t> &bytes, int which)
{
    std::vector<std::int16_t> samples;
    for (std::size_t i = static_cast<std::size_t>(which) * 2; i + 1 < bytes.size(); i += 4)
        samples.push_back(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8));
    return samples;
}

// The strength of `frequency` in the first `count` samples (Goertzel).
double strength(const std::vector<std::int16_t> &samples, std::size_t count, double frequency)
{
    const double w = 2.0 * std::numbers::pi * frequency / 44100.0;
    double s1 = 0;
    double s2 = 0;
    for (std::size_t i = 0; i < count && i < samples.size(); ++i) {
        const double s0 = samples[i] + 2.0 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2;
}

TEST_P(Tones, EachTrackSoundsItsOwnNoteFromSilenceToSilence)
{
    const ToneRow &row = GetParam();
    constexpr int kTracks = 7; // past the scale's five notes, into the next octave
    DiscSpec spec;
    for (int t = 0; t < kTracks; ++t)
        spec.tracks.push_back({150, t == 0 ? 0 : 20, true});
    WriteOptions options;
    options.format = row.format;
    options.tones = true;
    const WrittenImage image = writeDiscImage(spec, options, m_dir / row.sheet);
    const std::unique_ptr<cdaudio::Disc> disc = cdaudio::openDisc(image.sheet.string());

    for (int t = 0; t < kTracks; ++t) {
        SCOPED_TRACE("track " + std::to_string(t + 1));
        const TrackLayout &place = image.layout.tracks[static_cast<std::size_t>(t)];
        if (place.start > place.index0) {
            const disctest::Read pregap =
                disctest::readSectors(*disc, place.index0, place.start - place.index0);
            EXPECT_TRUE(disctest::allZero(pregap.bytes.data(), pregap.bytes.size()));
        }
        const disctest::Read body = disctest::readSectors(*disc, place.start, 150);
        ASSERT_EQ(body.result.sectors, 150);
        const std::vector<std::int16_t> left = channel(body.bytes, 0);
        EXPECT_EQ(left, channel(body.bytes, 1));
        EXPECT_EQ(left.front(), 0);
        EXPECT_LT(std::abs(left.back()), 100);
        int peak = 0;
        for (const std::int16_t v : left)
            peak = std::max(peak, std::abs(static_cast<int>(v)));
        EXPECT_GT(peak, 32767 / 10);
        EXPECT_LE(peak, 32767 * 3 / 10 + 1);
        // Over its first second, of all the disc's notes its own is by far the strongest.
        const double own = strength(left, 44100, toneFrequency(t));
        for (int other = 0; other < kTracks; ++other) {
            if (other != t) {
                EXPECT_GT(own, 4 * strength(left, 44100, toneFrequency(other))) << other;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, Tones,
                         ::testing::Values(ToneRow{"cue", Format::Cue, "tones.cue"},
                                           ToneRow{"toc", Format::Toc, "tones.toc"},
                                           ToneRow{"nrg", Format::Nrg, "tones.nrg"}),
                         disctest::RowName{});

class Sines : public ::testing::TestWithParam<ToneRow>
{
protected:
    testkit::TempFolder m_dir;
};

// Each track's sine at its own frequency and the set amplitude; two neighbours of the same
// frequency run on across their boundary as one sine, whatever track is flagged.
TEST_P(Sines, EachTrackHoldsItsSineInPhaseWithTheDisc)
{
    const ToneRow &row = GetParam();
    DiscSpec spec = audioDisc({75, 75, 75});
    spec.tracks[0].sineHz = 1000;
    spec.tracks[1].sineHz = 1000;
    spec.tracks[1].preemphasis = true;
    spec.tracks[2].sineHz = 10000;
    WriteOptions options;
    options.format = row.format;
    const WrittenImage image = writeDiscImage(spec, options, m_dir / row.sheet);
    const std::unique_ptr<cdaudio::Disc> disc = cdaudio::openDisc(image.sheet.string());
    const disctest::Read read = disctest::readSectors(*disc, 0, 225);
    ASSERT_EQ(read.result.sectors, 225);
    const std::vector<std::int16_t> left = channel(read.bytes, 0);
    EXPECT_EQ(left, channel(read.bytes, 1));
    for (std::size_t i = 0; i < left.size(); ++i) {
        const double hertz = i < 2 * 75 * 588 ? 1000.0 : 10000.0;
        const double expected = kSineAmplitude * std::sin(2 * std::numbers::pi * hertz *
                                                          static_cast<double>(i) / 44100);
        ASSERT_LE(std::abs(left[i] - expected), 0.5) << "frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, Sines,
                         ::testing::Values(ToneRow{"cue", Format::Cue, "sines.cue"},
                                           ToneRow{"toc", Format::Toc, "sines.toc"},
                                           ToneRow{"nrg", Format::Nrg, "sines.nrg"}),
                         disctest::RowName{});

} // namespace
