#include "bench/compare_capture.h"

#include "bench/monotonic_clock.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <span>
#include <sstream>
#include <stdexcept>

namespace compare
{

namespace
{

constexpr int kBytesPerFrame = 4;
constexpr double kNsPerFrame = 1e9 / double(kFramesPerSecond);

} // namespace

SinkCapture::SinkCapture(const std::string &monitor, const std::string &logPath)
{
    m_parec = std::make_unique<ChildProcess>(
        std::vector<std::string>{"parec", "-d", monitor, "--raw", "--format=s16le", "--rate=44100",
                                 "--channels=2", "--latency-msec=10"},
        m_pipe.writeEnd, logPath);
    m_pipe.closeWriteEnd();
    m_thread = std::thread([this] { run(); });
    // The idle sink plays silence, so frames arriving mean the recording runs.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_bytes.size() >= kFramesPerSecond / 10 * kBytesPerFrame)
                return;
        }
        if (m_parec->exited() || std::chrono::steady_clock::now() > until) {
            std::ifstream log(logPath);
            std::stringstream text;
            text << log.rdbuf();
            m_parec.reset();
            m_thread.join();
            throw std::runtime_error("parec records nothing: " + text.str());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

SinkCapture::~SinkCapture()
{
    m_parec.reset(); // its end of the pipe goes with it, and the reader sees the end
    if (m_thread.joinable())
        m_thread.join();
}

void SinkCapture::run()
{
    std::vector<std::uint8_t> buffer(65536);
    for (;;) {
        const ssize_t n = ::read(m_pipe.readEnd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        const std::int64_t at = bench::monotonicNanoseconds();
        std::lock_guard lock(m_mutex);
        m_bytes.insert(m_bytes.end(), buffer.begin(), buffer.begin() + n);
        m_chunks.push_back({at, m_bytes.size() / kBytesPerFrame});
    }
}

std::optional<DiscFrame> SinkCapture::placeOf(std::uint64_t frame) const
{
    const std::span<const std::uint8_t, kBytesPerFrame> bytes(
        m_bytes.data() + frame * kBytesPerFrame, kBytesPerFrame);
    const auto place = discimage::decodeFrame(bytes);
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
