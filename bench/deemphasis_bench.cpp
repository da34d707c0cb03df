// What de-emphasis costs: one second of CD audio (44100 stereo frames) through the filter, in the
// engine's blocks of four sectors, on a flagged track (filtered, rounded, clamped) and on an
// unflagged one of a disc that has flagged tracks (the filter runs on, the samples untouched).
// The time per iteration is the CPU cost per second of audio.
//
//   vinora_deemphasis_bench [Google Benchmark options]

#include "cdaudio/deemphasis.h"
#include "cdaudio/disc/disc_units.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace
{

constexpr std::size_t kBlockFrames = 4 * cdaudio::kSampleFramesPerSector;

// A second of music-like audio: two tones and some noise on each channel.
std::vector<std::int16_t> oneSecond()
{
    std::vector<std::int16_t> out(std::size_t{cdaudio::kSampleRate} * cdaudio::kChannels);
    std::uint32_t seed = 1;
    for (std::size_t i = 0; i < out.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double t = static_cast<double>(i / 2) / cdaudio::kSampleRate;
        const double v = 9000 * std::sin(2 * std::numbers::pi * 440 * t) +
                         6000 * std::sin(2 * std::numbers::pi * 7000 * t) +
                         static_cast<double>(static_cast<int>(seed >> 20) - 2048);
        out[i] = static_cast<std::int16_t>(v);
    }
    return out;
}

void secondOfAudio(benchmark::State &state, bool flagged)
{
    const std::vector<std::int16_t> source = oneSecond();
    std::vector<std::int16_t> samples = source;
    cdaudio::Deemphasis filter;
    for (auto _ : state) {
        state.PauseTiming();
        samples = source;
        state.ResumeTiming();
        for (std::size_t at = 0; at < samples.size(); at += kBlockFrames * cdaudio::kChannels) {
            const std::size_t n = std::min(kBlockFrames * cdaudio::kChannels, samples.size() - at);
            filter.process(std::span(samples).subspan(at, n), flagged);
        }
        benchmark::DoNotOptimize(samples.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * cdaudio::kSampleRate);
}

void flaggedTrack(benchmark::State &state)
{
    secondOfAudio(state, true);
}
void unflaggedTrackOfAFlaggedDisc(benchmark::State &state)
{
    secondOfAudio(state, false);
}

BENCHMARK(flaggedTrack)->Unit(benchmark::kMicrosecond);
BENCHMARK(unflaggedTrackOfAFlaggedDisc)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
