#include "bench/compare_capture.h"

#include "bench/monotonic_clock.h"
#include "support/heard_frame.h"

#include <algorithm>
#include <span>
#include <thread>

namespace compare
{

namespace
{

constexpr double kNsPerFrame = 1e9 / double(kFramesPerSecond);

} // namespace

SinkCapture::SinkCapture(const testkit::PulseServer &server, const std::string &logName)
{
    m_recorder = std::make_unique<testkit::MonitorRecorder>(
        server, [this](std::span<const std::int16_t> samples) { take(samples); },
        std::chrono::milliseconds(10), logName);
}

SinkCapture::~SinkCapture()
{
    m_recorder.reset(); // before what it feeds goes
}

void SinkCapture::take(std::span<const std::int16_t> samples)
{
    const std::int64_t at = bench::monotonicNanoseconds();
    std::lock_guard lock(m_mutex);
    m_samples.insert(m_samples.end(), samples.begin(), samples.end());
    m_chunks.push_back({at, m_samples.size() / 2});
}

std::optional<DiscFrame> SinkCapture::placeOf(std::uint64_t frame) const
{
    const auto place = testkit::heardFrame(m_samples[2 * frame], m_samples[2 * frame + 1]);
    if (!place)
        return std::nullopt;
    return DiscFrame{place->lba} * discimage::kFramesPerSector + place->frame;
}

std::size_t SinkCapture::chunkOf(std::uint64_t frame) const
{
    return static_cast<std::size_t>(
        std::upper_bound(m_chunks.begin(), m_chunks.end(), frame,
                         [](std::uint64_t f, const Chunk &c) { return f < c.endFrame; }) -
        m_chunks.begin());
}

std::optional<CapturedFrame>
SinkCapture::firstAfter(std::int64_t after,
                        const std::function<bool(std::optional<DiscFrame>)> &wanted,
                        std::chrono::milliseconds timeout) const
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    std::optional<std::uint64_t> next; // the first frame not yet looked at
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (!next) {
                const auto chunk = std::upper_bound(
                    m_chunks.begin(), m_chunks.end(), after,
                    [](std::int64_t t, const Chunk &c) { return t < c.arrivedAt; });
                if (chunk != m_chunks.end())
                    next = chunk == m_chunks.begin() ? 0 : std::prev(chunk)->endFrame;
            }
            const std::uint64_t end = m_chunks.empty() ? 0 : m_chunks.back().endFrame;
            for (; next && *next < end; ++*next) {
                const auto place = placeOf(*next);
                if (wanted(place))
                    return CapturedFrame{m_chunks[chunkOf(*next)].arrivedAt, *next, place};
            }
        }
        if (std::chrono::steady_clock::now() > until)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::optional<CapturedFrame> SinkCapture::playingAt(std::int64_t at) const
{
    std::lock_guard lock(m_mutex);
    const auto chunk =
        std::lower_bound(m_chunks.begin(), m_chunks.end(), at,
                         [](const Chunk &c, std::int64_t t) { return c.arrivedAt < t; });
    if (chunk == m_chunks.end() || chunk->endFrame == 0)
        return std::nullopt;
    const std::uint64_t first = chunk == m_chunks.begin() ? 0 : std::prev(chunk)->endFrame;
    const auto behind = static_cast<std::uint64_t>(double(chunk->arrivedAt - at) / kNsPerFrame);
    const std::uint64_t last = chunk->endFrame - 1;
    const std::uint64_t frame = std::max(std::min(first, last), last - std::min(behind, last));
    return CapturedFrame{chunk->arrivedAt, frame, placeOf(frame)};
}

SinkCapture::Jitter SinkCapture::jitter(std::int64_t from, std::int64_t to) const
{
    std::vector<double> offsets;
    std::vector<double> fragments;
    {
        std::lock_guard lock(m_mutex);
        for (std::size_t i = 1; i < m_chunks.size(); ++i) {
            const Chunk &c = m_chunks[i];
            if (c.arrivedAt < from || c.arrivedAt >= to)
                continue;
            offsets.push_back((double(c.arrivedAt) - double(c.endFrame) * kNsPerFrame) / 1e6);
            fragments.push_back(double(c.endFrame - m_chunks[i - 1].endFrame) * 1000 /
                                double(kFramesPerSecond));
        }
    }
    Jitter j;
    if (offsets.empty())
        return j;
    std::sort(offsets.begin(), offsets.end());
    std::sort(fragments.begin(), fragments.end());
    const double earliest = offsets.front();
    j.fragmentMs = fragments[fragments.size() / 2];
    j.medianMs = offsets[offsets.size() / 2] - earliest;
    j.p99Ms = offsets[offsets.size() * 99 / 100] - earliest;
    return j;
}

} // namespace compare
