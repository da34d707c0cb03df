// What playing a disc costs: CPU time per minute of audio and the memory the device takes,
// playing a fake disc through the capture output, once in real time (pulled as often as a
// sound server pulls from the cubeb output) and once as fast as the read-ahead allows.
//
//   vinora_bench [real-time seconds = 15] [sped-up minutes = 2]
//
// The aim is under 0.2 % of one core while playing in real time.

#include "cdaudio/cd_audio_device.h"
#include "cdaudio/cubeb_output.h"
#include "support/capture_output.h"
#include "support/fake_disc.h"

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kFramesPerSecond = cdaudio::kSampleRate;

struct Usage {
    double cpuSeconds = 0; // user + system, all threads
    double userSeconds = 0;
    double systemSeconds = 0;
    long maxRssKiB = 0;
};

Usage usageNow()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    const auto seconds = [](const timeval &t) {
        return double(t.tv_sec) + double(t.tv_usec) / 1e6;
    };
    Usage u;
    u.userSeconds = seconds(r.ru_utime);
    u.systemSeconds = seconds(r.ru_stime);
    u.cpuSeconds = u.userSeconds + u.systemSeconds;
    u.maxRssKiB = r.ru_maxrss;
    return u;
}

// A 72-minute disc of 18 tracks.
cdaudio::Toc longDisc()
{
    return fakedisc::layout(1, 0, std::vector<std::int32_t>(18, 4 * 60 * 75));
}

struct Player {
    Player()
        : drive(fakedisc::Drive::create(longDisc())), card(cdaudio::CaptureCard::create()),
          device(drive->opener(), card->factory())
    {
        // Nothing kept: the bench measures the engine, not a growing capture.
        card->setSink([this](std::span<const std::int16_t> samples) {
            frames.fetch_add(samples.size() / 2, std::memory_order_relaxed);
        });
        device.open();
    }
    std::shared_ptr<fakedisc::Drive> drive;
    std::shared_ptr<cdaudio::CaptureCard> card;
    cdaudio::CdAudioDevice device;
    std::atomic<std::uint64_t> frames{0};
};

void report(const char *what, double audioSeconds, const Usage &before, const Usage &after,
            double wallSeconds)
{
    const double cpu = after.cpuSeconds - before.cpuSeconds;
    const double perMinute = cpu / (audioSeconds / 60);
    std::printf("%s: %.1f s of audio in %.1f s; CPU %.4f s (user %.4f, system %.4f)\n", what,
                audioSeconds, wallSeconds, cpu, after.userSeconds - before.userSeconds,
                after.systemSeconds - before.systemSeconds);
    std::printf("  %.4f CPU seconds per minute of audio = %.3f %% of one core in real time\n",
                perMinute, perMinute / 60 * 100);
}

// A server asks for a quarter of the output's latency at a time (PulseAudio: 50 ms every
// 50 ms at the cubeb output's 200 ms).
const std::chrono::microseconds kPullPeriod =
    std::chrono::duration_cast<std::chrono::microseconds>(cdaudio::CubebOptions{}.latency) / 4;

// Pulls `seconds` of audio from the card in real time; `touch` runs after every pull.
template <typename Touch>
std::pair<Usage, Usage> pullRealTime(cdaudio::CaptureCard &card, double seconds, Touch touch,
                                     double &wall, std::int64_t &frames)
{
    const auto pull = kFramesPerSecond * kPullPeriod.count() / 1'000'000;
    const auto pulls = static_cast<std::int64_t>(seconds * 1e6 / double(kPullPeriod.count()));
    const Usage before = usageNow();
    const auto start = Clock::now();
    auto next = start;
    for (std::int64_t i = 0; i < pulls; ++i) {
        next += kPullPeriod;
        std::this_thread::sleep_until(next);
        card.advance(static_cast<std::uint64_t>(pull));
        touch();
    }
    const Usage after = usageNow();
    wall = std::chrono::duration<double>(Clock::now() - start).count();
    frames = pulls * pull;
    return {before, after};
}

void playRealTime(Player &p, double seconds)
{
    double wall = 0;
    std::int64_t frames = 0;
    // The same pulls with nothing playing: what the pulling thread's wake-ups cost alone.
    auto idleCard = cdaudio::CaptureCard::create();
    const auto [idleBefore, idleAfter] = pullRealTime(
        *idleCard, seconds, [] {}, wall, frames);

    p.device.play(std::nullopt);
    // The window asks for the place about once a second; this asks at every pull.
    const auto [before, after] = pullRealTime(
        *p.card, seconds, [&] { (void)p.device.position(); }, wall, frames);
    p.device.stop();
    const double audio = double(frames) / kFramesPerSecond;
    report("real time", audio, before, after, wall);
    const double net =
        (after.cpuSeconds - before.cpuSeconds) - (idleAfter.cpuSeconds - idleBefore.cpuSeconds);
    std::printf("  net of the pulling thread's own wake-ups (%.0f a second): %.4f CPU seconds "
                "per minute = %.3f %% of one core\n",
                1e6 / double(kPullPeriod.count()), net / (audio / 60), net / audio * 100);
    std::printf("  underruns: %llu frames\n",
                static_cast<unsigned long long>(p.device.stats().underrunFrames));
}

// As fast as the read-ahead keeps up: the engine's own cost with no idle time in between.
void playSpedUp(Player &p, double minutes)
{
    p.device.seekToStart();
    p.device.play(std::nullopt);
    const auto total = static_cast<std::int64_t>(minutes * 60 * kFramesPerSecond);
    const Usage before = usageNow();
    const auto start = Clock::now();
    std::int64_t played = 0;
    while (played < total) {
        const auto buffered = p.device.stats().bufferedFrames;
        if (buffered < kFramesPerSecond) {
            std::this_thread::sleep_for(20ms); // the read-ahead refills twice a second
            continue;
        }
        p.card->advance(static_cast<std::uint64_t>(buffered));
        played += buffered;
    }
    const Usage after = usageNow();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    p.device.stop();
    report("sped up", double(played) / kFramesPerSecond, before, after, wall);
}

} // namespace

int main(int argc, char **argv)
{
    const double realTimeSeconds = argc > 1 ? std::atof(argv[1]) : 15;
    const double spedUpMinutes = argc > 2 ? std::atof(argv[2]) : 2;

    const Usage start = usageNow();
    auto player = std::make_unique<Player>();
    const Usage opened = usageNow();
    playRealTime(*player, realTimeSeconds);
    if (spedUpMinutes > 0)
        playSpedUp(*player, spedUpMinutes);
    const Usage end = usageNow();

    std::printf("memory: engine object %zu KiB; peak resident %ld KiB before the device, %ld "
                "KiB once open, %ld KiB after playing (+%ld KiB)\n",
                sizeof(cdaudio::PlaybackEngine) / 1024, start.maxRssKiB, opened.maxRssKiB,
                end.maxRssKiB, end.maxRssKiB - start.maxRssKiB);
    return 0;
}
