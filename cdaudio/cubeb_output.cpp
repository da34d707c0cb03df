#include "cdaudio/cubeb_output.h"

#include "cdaudio/time_codes.h"

#include <cubeb/cubeb.h>

#include <algorithm>
#include <atomic>
#include <memory>

namespace cdaudio
{

namespace
{

constexpr const char *kName = "Vinora";

struct ContextDeleter {
    void operator()(cubeb *context) const { cubeb_destroy(context); }
};
struct StreamDeleter {
    // cubeb requires a stop before the stream is destroyed.
    void operator()(cubeb_stream *stream) const
    {
        cubeb_stream_stop(stream);
        cubeb_stream_destroy(stream);
    }
};
using ContextPtr = std::unique_ptr<cubeb, ContextDeleter>;
using StreamPtr = std::unique_ptr<cubeb_stream, StreamDeleter>;

std::int64_t nowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string streamErrorText(int rv)
{
    switch (rv) {
    case CUBEB_ERROR_INVALID_FORMAT:
        return "The sound device cannot play CD audio (44.1 kHz, 16-bit stereo)";
    case CUBEB_ERROR_DEVICE_UNAVAILABLE:
        return "The sound device is not available";
    default:
        return "The sound output could not be opened (cubeb error " + std::to_string(rv) + ")";
    }
}

class CubebOutput final : public AudioOutput
{
public:
    explicit CubebOutput(CubebOptions options) : m_options(std::move(options)) {}
    ~CubebOutput() override { close(); }
    CubebOutput(const CubebOutput &) = delete;
    CubebOutput &operator=(const CubebOutput &) = delete;

    void open(AudioSource &source) override
    {
        close();
        cubeb *rawContext = nullptr;
        const char *backend = m_options.backend.empty() ? nullptr : m_options.backend.c_str();
        if (cubeb_init(&rawContext, kName, backend) != CUBEB_OK || !rawContext)
            throw AudioOutputError("No sound server or sound card answered");
        ContextPtr context(rawContext);

        cubeb_stream_params params{};
        params.format = CUBEB_SAMPLE_S16NE;
        params.rate = kSampleRate;
        params.channels = kChannels;
        params.layout = CUBEB_LAYOUT_STEREO;
        params.prefs = CUBEB_STREAM_PREF_NONE;

        auto latency = static_cast<std::uint32_t>(m_options.latency.count() * kSampleRate / 1000);
        std::uint32_t minimum = 0;
        if (cubeb_get_min_latency(context.get(), &params, &minimum) == CUBEB_OK)
            latency = std::max(latency, minimum);

        m_source = &source;
        m_errorState.store(false);
        m_started.store(false);
        m_position.store(0);
        cubeb_stream *rawStream = nullptr;
        const int rv = cubeb_stream_init(context.get(), &rawStream, kName, nullptr, nullptr,
                                         nullptr, &params, latency, &CubebOutput::dataCallback,
                                         &CubebOutput::stateCallback, this);
        if (rv != CUBEB_OK || !rawStream) {
            m_source = nullptr;
            throw AudioOutputError(streamErrorText(rv));
        }
        m_context = std::move(context);
        m_stream.reset(rawStream);
    }

    void start() override
    {
        if (!m_stream)
            throw AudioOutputError("The audio output is not open");
        m_lastCallback.store(nowNanoseconds());
        if (cubeb_stream_start(m_stream.get()) != CUBEB_OK)
            throw AudioOutputError("The sound output refused to start");
        m_started.store(true);
    }

    void pause() override
    {
        m_started.store(false);
        if (m_stream)
            cubeb_stream_stop(m_stream.get());
    }

    void close() override
    {
        m_started.store(false);
        m_stream.reset();
        m_context.reset();
        m_source = nullptr;
    }

    std::uint64_t position() override
    {
        std::uint64_t now = 0;
        if (m_stream && cubeb_stream_get_position(m_stream.get(), &now) == CUBEB_OK) {
            auto last = m_position.load();
            while (now > last && !m_position.compare_exchange_weak(last, now)) {
            }
        }
        return m_position.load();
    }

    std::uint32_t latencyFrames() override
    {
        std::uint32_t latency = 0;
        if (m_stream && cubeb_stream_get_latency(m_stream.get(), &latency) == CUBEB_OK)
            return latency;
        return 0;
    }

    std::string failure() const override
    {
        if (m_errorState.load())
            return "The sound server stopped playing (the audio stream failed)";
        if (m_started.load()) {
            const auto silentFor =
                std::chrono::nanoseconds(nowNanoseconds() - m_lastCallback.load());
            if (silentFor > m_options.stallTimeout)
                return "The sound output stopped taking audio";
        }
        return {};
    }

private:
    static long dataCallback(cubeb_stream *, void *user, const void *, void *output, long frames)
    {
        auto *self = static_cast<CubebOutput *>(user);
        self->m_lastCallback.store(nowNanoseconds(), std::memory_order_relaxed);
        self->m_source->render(std::span<std::int16_t>(
            static_cast<std::int16_t *>(output), static_cast<std::size_t>(frames) * kChannels));
        return frames;
    }
    static void stateCallback(cubeb_stream *, void *user, cubeb_state state)
    {
        if (state == CUBEB_STATE_ERROR)
            static_cast<CubebOutput *>(user)->m_errorState.store(true);
    }

    CubebOptions m_options;
    AudioSource *m_source = nullptr;
    std::atomic<bool> m_errorState{false};
    std::atomic<bool> m_started{false};
    std::atomic<std::int64_t> m_lastCallback{0};
    std::atomic<std::uint64_t> m_position{0};
    // The stream before the context: members are destroyed in reverse order.
    ContextPtr m_context;
    StreamPtr m_stream;
};

} // namespace

OutputFactory makeCubebOutput()
{
    return makeCubebOutput(CubebOptions{});
}

OutputFactory makeCubebOutput(CubebOptions options)
{
    return [options]() -> std::unique_ptr<AudioOutput> {
        return std::make_unique<CubebOutput>(options);
    };
}

} // namespace cdaudio
