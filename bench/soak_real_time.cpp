// The soak in real time: a whole disc (74 minutes unless --minutes says otherwise) played from
// its start to its end through the main window, the CD audio device and the program's own
// sound output, into a private PulseAudio server's null sink, while busy threads load every
// core but one. parec records the sink's monitor; every frame of the disc must arrive, in order,
// once, and the window must end on "Track N Finished" for the last track, with no error box.
//
//   vinora_soak_real_time [--minutes N]
//
// Not run by CTest: it takes as long as the disc. (The sped-up run of the same is the test
// tst_soak_capture.) The disc is a fake one whose audio is computed from the place, so it takes
// no room. Needs pulseaudio and parec (Debian: pulseaudio, pulseaudio-utils). Exit status 0 when
// the run passes, 1 when it fails, 2 when it cannot run.

#include "cdaudio/cd_audio_device.h"
#include "cdaudio/cubeb_output.h"
#include "platform/message_boxes.h"
#include "player/tform1.h"
#include "support/captured_boxes.h"
#include "support/fake_disc.h"
#include "support/frame_check.h"
#include "support/pulse_server.h"
#include "support/temp_folder.h"

#include <QApplication>
#include <QLabel>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kDefaultMinutes = 74;
constexpr auto kProgressEvery = 60s;
constexpr auto kGraceAfterTheEnd = 90s;

std::optional<int> minutesFrom(int argc, char **argv)
{
    int minutes = kDefaultMinutes;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--minutes") == 0 && i + 1 < argc) {
            char *end = nullptr;
            const long value = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || value < 1 || value > 99)
                return std::nullopt;
            minutes = static_cast<int>(value);
        } else {
            return std::nullopt;
        }
    }
    return minutes;
}

std::string clock(double seconds)
{
    const long whole = static_cast<long>(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

// Threads that keep the other cores busy until stopped.
class BusyCores
{
public:
    explicit BusyCores(unsigned count)
    {
        for (unsigned i = 0; i < count; ++i)
            m_threads.emplace_back([this, i] {
                std::uint64_t x = 0x9E3779B97F4A7C15u + i;
                while (!m_stop.load(std::memory_order_relaxed)) {
                    for (int k = 0; k < 4096; ++k) {
                        x ^= x << 13;
                        x ^= x >> 7;
                        x ^= x << 17;
                    }
                    m_sink.fetch_add(x & 1, std::memory_order_relaxed);
                }
            });
    }
    ~BusyCores() { stop(); }
    BusyCores(const BusyCores &) = delete;
    BusyCores &operator=(const BusyCores &) = delete;

    void stop()
    {
        m_stop = true;
        for (std::thread &t : m_threads) {
            if (t.joinable())
                t.join();
        }
    }
    std::size_t count() const { return m_threads.size(); }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<std::uint64_t> m_sink{0}; // keeps the work from being optimised away
    std::vector<std::thread> m_threads;
};

// Every box the window would show, kept instead: no modal loop holds the run up.
class Boxes : public testkit::CapturedBoxes
{
public:
    Boxes()
    {
        onBox = [this](const QString &kind, const QString &text) {
            if (kind != QLatin1String("beep"))
                shown << kind + QStringLiteral(": ") + text;
        };
        platform::setMessagePresenter(this);
    }
    ~Boxes() override { platform::setMessagePresenter(nullptr); }
    Boxes(const Boxes &) = delete;
    Boxes &operator=(const Boxes &) = delete;

    QStringList shown; // "error: TEXT", "warning: TEXT" in the order they came
};

// What the sink's monitor brought, checked as it comes on the recorder's thread.
class Heard
{
public:
    explicit Heard(const cdaudio::Toc &toc) : m_run(toc) {}
    void feed(std::span<const std::int16_t> samples)
    {
        std::lock_guard lock(m_mutex);
        m_run.feed(samples);
    }
    struct Snapshot {
        bool complete = false;
        std::int64_t audio = 0;
        std::int64_t leading = 0;
        std::int64_t faults = 0;
        std::string verdict;
    };
    Snapshot snapshot() const
    {
        std::lock_guard lock(m_mutex);
        return {m_run.complete(), m_run.audioFrames(), m_run.leadingSilence(), m_run.faults(),
                m_run.verdict()};
    }

private:
    mutable std::mutex m_mutex;
    testkit::FrameRun m_run;
};

struct Outcome {
    std::string failure; // empty: the run reached the disc's end
    double seconds = 0;
};

// Plays the disc to its end in the window, watching once a second.
Outcome play(player::TForm1 &form, const Heard &heard, const Boxes &boxes, const QString &finished,
             int minutes)
{
    Outcome outcome;
    const auto started = Clock::now();
    auto nextProgress = started + kProgressEvery;
    std::int64_t faultsShown = 0;
    QTimer watch;
    watch.setInterval(1s);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const Heard::Snapshot now = heard.snapshot();
        const auto at = Clock::now();
        outcome.seconds = std::chrono::duration<double>(at - started).count();
        if (now.faults > 0 && faultsShown == 0)
            std::printf("[%s] %s\n", clock(outcome.seconds).c_str(), now.verdict.c_str());
        faultsShown = now.faults;
        if (at >= nextProgress) {
            nextProgress += kProgressEvery;
            std::printf("[%s] heard %s of the disc; %s; %lld faults\n",
                        clock(outcome.seconds).c_str(),
                        clock(double(now.audio) / cdaudio::kSampleRate).c_str(),
                        qPrintable(form.Label1->text()), static_cast<long long>(now.faults));
            std::fflush(stdout);
        }
        if (!boxes.shown.isEmpty())
            outcome.failure = "the window showed a box";
        else if (form.Label1->text() == finished && now.complete)
            outcome.failure.clear();
        else if (at - started > std::chrono::minutes(minutes) + kGraceAfterTheEnd)
            outcome.failure = "the disc did not reach its end in time";
        else
            return;
        QApplication::quit();
    });
    QTimer::singleShot(0, &form, [&] {
        form.Vinora->click(platform::btPlay);
        watch.start();
    });
    QApplication::exec();
    return outcome;
}

} // namespace

int main(int argc, char **argv)
{
    const std::optional<int> minutes = minutesFrom(argc, argv);
    if (!minutes) {
        std::fprintf(stderr, "usage: %s [--minutes N]   (N from 1 to 99, default %d)\n", argv[0],
                     kDefaultMinutes);
        return 2;
    }
    if (const std::string missing = testkit::missingSoundTools(); !missing.empty()) {
        std::fprintf(stderr, "soak: %s not installed (Debian: pulseaudio, pulseaudio-utils)\n",
                     missing.c_str());
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);

    try {
        // Before any thread starts: it sets the environment cubeb and parec find the server by.
        const testkit::TempFolder folder("vinora-soak", "/tmp");
        const testkit::PulseServer server(folder.path(), "vinora_soak");
        const cdaudio::Toc toc = testkit::soakToc(*minutes);
        const int tracks = static_cast<int>(toc.tracks.size());
        const std::int64_t discFrames = std::int64_t{toc.leadout} * cdaudio::kSampleFramesPerSector;
        Heard heard(toc);
        const testkit::MonitorRecorder recorder(
            server, [&heard](std::span<const std::int16_t> samples) { heard.feed(samples); });

        int qtArgc = 1;
        QApplication app(qtArgc, argv);
        const Boxes boxes;
        const auto drive = fakedisc::Drive::create(toc, false);
        player::TForm1 form([drive](const control::DeviceSettings &) {
            return cdaudio::makeCdAudioDevice(drive->opener(), cdaudio::makeCubebOutput());
        });
        // The start-up opens the disc on the control's thread and ends from the event loop.
        while (form.startingUp())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        form.show();
        const QString finished = QStringLiteral("Track %1 Finished").arg(tracks);
        if (!boxes.shown.isEmpty()) {
            std::fprintf(stderr, "soak: the window did not start: %s\n",
                         qPrintable(boxes.shown.join(QLatin1Char(' '))));
            return 2;
        }

        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        BusyCores busy(cores - 1);
        std::printf("Vinora soak in real time: a %d-minute disc of %d tracks through the window, "
                    "the CD audio device and a private PulseAudio server, %zu busy threads on %u "
                    "cores\n",
                    *minutes, tracks, busy.count(), cores);
        std::fflush(stdout);
        const Outcome outcome = play(form, heard, boxes, finished, *minutes);
        busy.stop();

        const Heard::Snapshot end = heard.snapshot();
        const auto *device = dynamic_cast<const cdaudio::CdAudioDevice *>(form.Vinora->device());
        const cdaudio::PlaybackStats stats = device ? device->stats() : cdaudio::PlaybackStats{};
        std::vector<std::string> failures;
        if (!outcome.failure.empty())
            failures.push_back(outcome.failure);
        if (!end.verdict.empty())
            failures.push_back("the audio has gaps or repeats");
        if (end.audio != discFrames)
            failures.push_back("not every frame of the disc arrived");
        if (stats.underrunFrames > 0)
            failures.push_back("the engine ran dry");
        if (form.Label1->text() != finished)
            failures.push_back("the window does not say the disc finished");

        std::printf("heard: %lld of %lld disc frames in order, after %.2f s of silence\n",
                    static_cast<long long>(end.audio), static_cast<long long>(discFrames),
                    double(end.leading) / cdaudio::kSampleRate);
        std::printf("gaps or repeats: %s\n", end.verdict.empty() ? "none" : end.verdict.c_str());
        std::printf("engine: %llu frames of underrun, %llu bad sectors\n",
                    static_cast<unsigned long long>(stats.underrunFrames),
                    static_cast<unsigned long long>(stats.badSectors));
        std::printf("window: Label1 \"%s\"; %s\n", qPrintable(form.Label1->text()),
                    boxes.shown.isEmpty() ? "no box"
                                          : qPrintable(boxes.shown.join(QStringLiteral("; "))));
        std::printf("took %s\n", clock(outcome.seconds).c_str());
        for (const std::string &failure : failures)
            std::printf("FAIL: %s\n", failure.c_str());
        if (failures.empty())
            std::printf("PASS\n");
        return failures.empty() ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "soak: %s\n", e.what());
        return 2;
    }
}
