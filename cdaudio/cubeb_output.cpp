#include "cdaudio/cubeb_output.h"

#include "cdaudio/disc/disc_units.h"
#include "cdaudio/heard_clock.h"

#include <cubeb/cubeb.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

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

const char *kNoAnswer = "The sound server does not answer";

std::string streamErrorText(int rv, const char *backend)
{
    switch (rv) {
    case CUBEB_ERROR_INVALID_FORMAT:
        return "The sound device cannot play CD audio (44.1 kHz, 16-bit stereo)";
    case CUBEB_ERROR_DEVICE_UNAVAILABLE:
        return "The sound device is not available";
    default:
        return std::string("No sound server or sound card took the audio (") + backend +
               ", error " + std::to_string(rv) + ")";
    }
}

// What the output, its call thread and cubeb's callbacks share. The call thread keeps it
// alive until the stream is torn down, also after the output itself is gone.
struct Shared {
    explicit Shared(CubebOptions o) : options(std::move(o)), clock(options.latency / 3) {}

    const CubebOptions options;
    std::atomic<AudioSource *> source{nullptr};
    std::atomic<bool> started{false};
    std::atomic<int> rendering{0}; // callbacks now inside render()
    std::atomic<bool> errorState{false};
    std::atomic<bool> hung{false};
    std::atomic<std::int64_t> lastCallback{0};
    std::atomic<std::uint64_t> handed{0}; // frames handed to the stream, silence included
    // The place heard. Servers ask for audio about four times per latency, so a third of it
    // without a request is a server standing still.
    HeardClock clock;
    std::atomic<std::int64_t> silentSince{0}; // a look found the started stream silent too long
    std::atomic<bool> stalled{false};
    std::atomic<std::uint32_t> latencyFrames{0}; // of the stream last opened
    std::atomic<float> volume{1.0F}; // cubeb's stream volume, given to every stream it opens
    // Guards the handles against teardown; held by the call thread while it makes or destroys
    // them, only tried by the threads that read positions.
    std::mutex handles;
    ContextPtr context;
    StreamPtr stream;

    // Until it returns, render() may still run; afterwards it sees the change.
    void quiesce() const
    {
        while (rendering.load() != 0)
            std::this_thread::yield();
    }
};

long dataCallback(cubeb_stream *, void *user, const void *, void *output, long frames)
{
    auto &s = *static_cast<Shared *>(user);
    s.rendering.fetch_add(1);
    const std::int64_t now = nowNanoseconds();
    s.lastCallback.store(now, std::memory_order_relaxed);
    const std::span<std::int16_t> samples(static_cast<std::int16_t *>(output),
                                          static_cast<std::size_t>(frames) * kChannels);
    AudioSource *source = s.started.load() ? s.source.load() : nullptr;
    if (source)
        source->render(samples);
    else
        std::fill(samples.begin(), samples.end(), std::int16_t{0});
    s.clock.request(s.handed.fetch_add(static_cast<std::uint64_t>(frames)) +
                        static_cast<std::uint64_t>(frames),
                    now);
    s.rendering.fetch_sub(1);
    return frames;
}

void stateCallback(cubeb_stream *, void *user, cubeb_state state)
{
    if (state == CUBEB_STATE_ERROR)
        static_cast<Shared *>(user)->errorState.store(true);
}

// Runs cubeb's calls one after another on a thread of their own, so that a sound server that
// hangs (libpulse waits 30 s per request) never holds up the caller for longer than a timeout.
class CallThread
{
public:
    CallThread() : m_queue(std::make_shared<Queue>())
    {
        m_thread = std::thread([queue = m_queue] { run(*queue); });
    }
    // A thread stuck in a hung call, or left work, finishes on its own.
    ~CallThread()
    {
        {
            std::lock_guard lock(m_queue->mutex);
            m_queue->quit = true;
        }
        m_queue->wake.notify_all();
        if (m_stuck)
            m_thread.detach();
        else
            m_thread.join();
    }
    CallThread(const CallThread &) = delete;
    CallThread &operator=(const CallThread &) = delete;

    // Runs `task` after those before it, without waiting for it, now or at destruction.
    void leave(std::function<void()> task)
    {
        m_stuck = true;
        post(std::move(task));
    }
    // True when `task` finished within `timeout`; else it goes on in the background.
    bool call(std::function<void()> task, std::chrono::milliseconds timeout)
    {
        auto done = std::make_shared<Done>();
        post([task = std::move(task), done] {
            task();
            {
                std::lock_guard doneLock(done->mutex);
                done->finished = true;
            }
            done->wake.notify_all();
        });
        std::unique_lock lock(done->mutex);
        if (!done->wake.wait_for(lock, timeout, [&] { return done->finished; }))
            m_stuck = true;
        return done->finished;
    }

private:
    void post(std::function<void()> task)
    {
        {
            std::lock_guard lock(m_queue->mutex);
            m_queue->tasks.push_back(std::move(task));
        }
        m_queue->wake.notify_all();
    }
    struct Queue {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> tasks;
        bool quit = false;
    };
    struct Done {
        std::mutex mutex;
        std::condition_variable wake;
        bool finished = false;
    };
    static void run(Queue &queue)
    {
        std::unique_lock lock(queue.mutex);
        for (;;) {
            queue.wake.wait(lock, [&] { return queue.quit || !queue.tasks.empty(); });
            if (queue.tasks.empty())
                return;
            auto task = std::move(queue.tasks.front());
            queue.tasks.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
    }

    std::shared_ptr<Queue> m_queue;
    std::thread m_thread;
    bool m_stuck = false;
};

class CubebOutput final : public AudioOutput
{
public:
    explicit CubebOutput(CubebOptions options)
        : m_shared(std::make_shared<Shared>(std::move(options)))
    {
    }
    ~CubebOutput() override { close(); }
    CubebOutput(const CubebOutput &) = delete;
    CubebOutput &operator=(const CubebOutput &) = delete;

    void open(AudioSource &source) override
    {
        close();
        if (m_shared->hung.load())
            throw AudioOutputError(kNoAnswer);
        // The result outlives a call that does not answer in time.
        auto error = std::make_shared<std::string>();
        const bool answered = m_calls.call(
            [s = m_shared, error] {
                std::lock_guard lock(s->handles);
                openHandles(*s, *error);
            },
            m_shared->options.answerTimeout);
        if (!answered) {
            m_shared->hung.store(true);
            throw AudioOutputError(kNoAnswer);
        }
        if (!error->empty())
            throw AudioOutputError(*error);
        m_shared->errorState.store(false);
        m_shared->stalled.store(false);
        m_shared->handed.store(0);
        m_shared->clock.reset();
        m_shared->source.store(&source);
        m_open = true;
    }

    void start() override
    {
        if (!m_open)
            throw AudioOutputError("The audio output is not open");
        if (m_shared->hung.load())
            throw AudioOutputError(kNoAnswer);
        m_shared->lastCallback.store(nowNanoseconds());
        m_shared->silentSince.store(0);
        m_shared->started.store(true);
        auto rv = std::make_shared<int>(CUBEB_OK);
        if (!m_calls.call([s = m_shared, rv] { *rv = cubeb_stream_start(s->stream.get()); },
                          m_shared->options.answerTimeout)) {
            m_shared->hung.store(true);
            throw AudioOutputError(kNoAnswer);
        }
        if (*rv != CUBEB_OK) {
            stopRendering();
            throw AudioOutputError("The sound output refused to start");
        }
    }

    void pause() override
    {
        if (!m_open)
            return;
        stopRendering();
        if (!m_shared->hung.load() &&
            !m_calls.call([s = m_shared] { cubeb_stream_stop(s->stream.get()); },
                          m_shared->options.answerTimeout))
            m_shared->hung.store(true);
    }

    void close() override
    {
        if (!m_open)
            return;
        const bool failed = !failure().empty();
        stopRendering();
        m_shared->source.store(nullptr);
        m_open = false;
        auto teardown = [s = m_shared] {
            std::lock_guard lock(s->handles);
            s->stream.reset();
            s->context.reset();
        };
        // A stream that failed may well have a server that will not answer: do not wait.
        if (failed)
            m_calls.leave(std::move(teardown));
        else if (!m_calls.call(std::move(teardown), m_shared->options.answerTimeout))
            m_shared->hung.store(true);
    }

    void setVolume(double volume) override
    {
        m_shared->volume.store(static_cast<float>(volume));
        if (!m_open || m_shared->hung.load())
            return;
        if (!m_calls.call(
                [s = m_shared] {
                    std::lock_guard lock(s->handles);
                    if (s->stream)
                        cubeb_stream_set_volume(s->stream.get(), s->volume.load());
                },
                m_shared->options.answerTimeout))
            m_shared->hung.store(true);
    }

    std::uint64_t position() override
    {
        std::optional<std::uint64_t> time;
        {
            std::unique_lock lock(m_shared->handles, std::try_to_lock);
            std::uint64_t frames = 0;
            if (lock.owns_lock() && m_shared->stream &&
                cubeb_stream_get_position(m_shared->stream.get(), &frames) == CUBEB_OK)
                time = frames;
        }
        return m_shared->clock.heard(nowNanoseconds(), time, m_shared->started.load());
    }

    std::uint32_t latencyFrames() const override { return m_shared->latencyFrames.load(); }

    std::string failure() const override
    {
        if (m_shared->hung.load())
            return kNoAnswer;
        if (m_shared->errorState.load())
            return "The sound server stopped playing (the audio stream failed)";
        if (m_shared->started.load() && stalled())
            return "The sound output stopped taking audio";
        return {};
    }

private:
    // A stream silent for stallTimeout may only be one whose program stood still (stopped, or
    // not scheduled) and resumes asking at once: it has died once a look a third of a latency
    // after the first that found it silent finds it silent still. Once died, it stays so.
    bool stalled() const
    {
        Shared &s = *m_shared;
        if (s.stalled.load())
            return true;
        const std::int64_t now = nowNanoseconds();
        const std::int64_t last = s.lastCallback.load();
        if (std::chrono::nanoseconds(now - last) <= s.options.stallTimeout) {
            s.silentSince.store(0);
            return false;
        }
        std::int64_t since = s.silentSince.load();
        if (since == 0 || since < last) {
            s.silentSince.store(now);
            return false;
        }
        if (std::chrono::nanoseconds(now - since) < s.options.latency / 3)
            return false;
        s.stalled.store(true);
        return true;
    }

    // On the call thread, with `handles` held.
    static void openHandles(Shared &s, std::string &error)
    {
        s.stream.reset();
        s.context.reset();
        cubeb *rawContext = nullptr;
        const char *backend = s.options.backend.empty() ? nullptr : s.options.backend.c_str();
        if (cubeb_init(&rawContext, kName, backend) != CUBEB_OK || !rawContext) {
            error = "No sound server or sound card answered";
            return;
        }
        ContextPtr context(rawContext);

        cubeb_stream_params params{};
        params.format = CUBEB_SAMPLE_S16NE;
        params.rate = kSampleRate;
        params.channels = kChannels;
        params.layout = CUBEB_LAYOUT_STEREO;
        params.prefs = CUBEB_STREAM_PREF_NONE;
        auto latency = static_cast<std::uint32_t>(s.options.latency.count() * kSampleRate / 1000);
        std::uint32_t minimum = 0;
        if (cubeb_get_min_latency(context.get(), &params, &minimum) == CUBEB_OK)
            latency = std::max(latency, minimum);

        cubeb_stream *rawStream = nullptr;
        const int rv =
            cubeb_stream_init(context.get(), &rawStream, kName, nullptr, nullptr, nullptr, &params,
                              latency, &dataCallback, &stateCallback, &s);
        if (rv != CUBEB_OK || !rawStream) {
            error = streamErrorText(rv, cubeb_get_backend_id(context.get()));
            return;
        }
        s.context = std::move(context);
        s.stream.reset(rawStream);
        s.latencyFrames.store(latency);
        cubeb_stream_set_volume(s.stream.get(), s.volume.load());
    }

    // Once it returns, no callback is inside the source's render() and none enters it.
    void stopRendering()
    {
        m_shared->started.store(false);
        m_shared->quiesce();
    }

    std::shared_ptr<Shared> m_shared;
    bool m_open = false;
    CallThread m_calls; // last: its destructor waits for (or leaves) the calls made above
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
