#include "support/capture_output.h"

#include "cdaudio/disc/disc_units.h"

#include <algorithm>

namespace cdaudio
{

namespace
{
constexpr std::size_t kChunkFrames = 4096;
}

// Every member is guarded by the card's mutex.
class CaptureCard::Output final : public AudioOutput
{
public:
    explicit Output(std::shared_ptr<CaptureCard> card) : m_card(std::move(card)) {}
    ~Output() override { close(); }
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;

    void open(AudioSource &source) override
    {
        std::lock_guard lock(m_card->m_mutex);
        if (!m_card->m_openFailure.empty())
            throw AudioOutputError(m_card->m_openFailure);
        if (!m_card->m_killed.empty())
            throw AudioOutputError(m_card->m_killed);
        if (m_card->m_attached && m_card->m_attached != this)
            m_card->m_attached->detach();
        m_source = &source;
        m_started = false;
        m_queued = 0;
        m_heard = 0;
        m_failure.clear();
        m_card->m_attached = this;
        m_card->m_volume = m_volume;
        ++m_card->m_opens;
    }

    void setVolume(double volume) override
    {
        std::lock_guard lock(m_card->m_mutex);
        m_volume = volume;
        if (m_card->m_attached == this)
            m_card->m_volume = volume;
    }
    void start() override
    {
        std::lock_guard lock(m_card->m_mutex);
        if (!m_source)
            throw AudioOutputError("The audio output is not open");
        m_started = true; // also when dead: a dead server may still say it started
    }
    void pause() override
    {
        std::lock_guard lock(m_card->m_mutex);
        m_started = false;
    }
    void close() override
    {
        std::lock_guard lock(m_card->m_mutex);
        if (m_card->m_attached == this)
            m_card->m_attached = nullptr;
        detach();
    }
    std::uint64_t position() override
    {
        std::lock_guard lock(m_card->m_mutex);
        return m_heard;
    }
    std::uint32_t latencyFrames() const override { return m_card->m_options.latencyFrames; }
    std::string failure() const override
    {
        std::lock_guard lock(m_card->m_mutex);
        return m_failure;
    }

private:
    friend class CaptureCard;

    void detach()
    {
        m_card->unheard(m_queued);
        m_source = nullptr;
        m_started = false;
        m_queued = 0;
    }
    bool live() const { return m_source && m_started && m_failure.empty(); }

    std::shared_ptr<CaptureCard> m_card;
    AudioSource *m_source = nullptr;
    double m_volume = 1.0;
    bool m_started = false;
    std::uint64_t m_queued = 0;
    std::uint64_t m_heard = 0;
    std::string m_failure;
};

std::shared_ptr<CaptureCard> CaptureCard::create()
{
    return create(Options{});
}

std::shared_ptr<CaptureCard> CaptureCard::create(Options options)
{
    return std::make_shared<CaptureCard>(options);
}

CaptureCard::CaptureCard(Options options) : m_options(options), m_scratch(kChunkFrames * kChannels)
{
}

OutputFactory CaptureCard::factory()
{
    return [card = shared_from_this()]() -> std::unique_ptr<AudioOutput> {
        return std::make_unique<Output>(card);
    };
}

std::uint64_t CaptureCard::advance(std::uint64_t frames)
{
    std::lock_guard lock(m_mutex);
    if (!m_attached || !m_attached->live())
        return 0;
    const std::uint64_t latency = m_options.latencyFrames;
    if (m_attached->m_queued < latency)
        take(latency - m_attached->m_queued);
    take(frames);
    m_attached->m_queued -= frames;
    m_attached->m_heard += frames;
    return frames;
}

void CaptureCard::take(std::uint64_t frames)
{
    while (frames > 0) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(frames, kChunkFrames));
        const std::span<std::int16_t> chunk(m_scratch.data(), n * kChannels);
        m_attached->m_source->render(chunk);
        if (m_sink) {
            m_sink(chunk);
        } else {
            const std::size_t kept = m_captured.size() / kChannels;
            const std::size_t keep =
                kept < m_options.keepFrames ? std::min(n, m_options.keepFrames - kept) : 0;
            m_captured.insert(m_captured.end(), chunk.begin(),
                              chunk.begin() + static_cast<std::ptrdiff_t>(keep * kChannels));
            m_dropped += n - keep;
        }
        m_attached->m_queued += n;
        m_handed += n;
        frames -= n;
    }
}

void CaptureCard::unheard(std::uint64_t queued)
{
    queued = std::min(queued, m_handed);
    if (queued > 0)
        m_unheard.emplace_back(m_handed - queued, m_handed);
}

std::vector<std::int16_t> CaptureCard::heard() const
{
    std::lock_guard lock(m_mutex);
    auto gaps = m_unheard;
    if (m_attached) {
        const std::uint64_t queued = std::min(m_attached->m_queued, m_handed);
        gaps.emplace_back(m_handed - queued, m_handed);
    }
    std::vector<std::int16_t> out;
    out.reserve(m_captured.size());
    const std::uint64_t kept = m_captured.size() / kChannels;
    std::uint64_t from = 0;
    for (const auto &[first, end] : gaps) {
        const std::uint64_t to = std::min(first, kept);
        if (to > from)
            out.insert(out.end(),
                       m_captured.begin() + static_cast<std::ptrdiff_t>(from * kChannels),
                       m_captured.begin() + static_cast<std::ptrdiff_t>(to * kChannels));
        from = std::max(from, end);
    }
    if (kept > from)
        out.insert(out.end(), m_captured.begin() + static_cast<std::ptrdiff_t>(from * kChannels),
                   m_captured.end());
    return out;
}

std::vector<std::int16_t> CaptureCard::captured() const
{
    std::lock_guard lock(m_mutex);
    return m_captured;
}

std::uint64_t CaptureCard::droppedFrames() const
{
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

void CaptureCard::clearCaptured()
{
    std::lock_guard lock(m_mutex);
    m_captured.clear();
    m_dropped = 0;
    m_handed = 0;
    m_unheard.clear();
}

void CaptureCard::setSink(Sink sink)
{
    std::lock_guard lock(m_mutex);
    m_sink = std::move(sink);
}

void CaptureCard::failOpens(std::string reason)
{
    std::lock_guard lock(m_mutex);
    m_openFailure = std::move(reason);
}

void CaptureCard::kill(std::string reason)
{
    std::lock_guard lock(m_mutex);
    m_killed = reason.empty() ? std::string("The sound server stopped") : std::move(reason);
    if (m_attached)
        m_attached->m_failure = m_killed;
}

void CaptureCard::revive()
{
    std::lock_guard lock(m_mutex);
    m_killed.clear();
}

double CaptureCard::volume() const
{
    std::lock_guard lock(m_mutex);
    return m_volume;
}

int CaptureCard::opens() const
{
    std::lock_guard lock(m_mutex);
    return m_opens;
}

bool CaptureCard::playing() const
{
    std::lock_guard lock(m_mutex);
    return m_attached && m_attached->live();
}

std::uint32_t CaptureCard::queuedFrames() const
{
    std::lock_guard lock(m_mutex);
    return m_attached ? static_cast<std::uint32_t>(m_attached->m_queued) : 0;
}

} // namespace cdaudio
