#include "bench/compare_measure.h"

#include "bench/monotonic_clock.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <thread>

namespace compare
{

namespace
{

using namespace std::chrono_literals;

void sleepUntil(std::int64_t at)
{
    const std::int64_t now = bench::monotonicNanoseconds();
    if (at > now)
        std::this_thread::sleep_for(std::chrono::nanoseconds(at - now));
}

std::int64_t seconds(double s)
{
    return static_cast<std::int64_t>(s * 1e9);
}

double milliseconds(std::int64_t ns)
{
    return double(ns) / 1e6;
}

bool isAudio(std::optional<DiscFrame> place)
{
    return place.has_value();
}

} // namespace

Spread spreadOf(const std::vector<double> &values)
{
    Spread s;
    s.count = static_cast<int>(values.size());
    if (values.empty())
        return s;
    s.min = *std::min_element(values.begin(), values.end());
    s.max = *std::max_element(values.begin(), values.end());
    s.mean = std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
    double squares = 0;
    for (double v : values)
        squares += (v - s.mean) * (v - s.mean);
    s.deviation = std::sqrt(squares / double(values.size()));
    return s;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

namespace
{

std::optional<double> latencyTo(const SinkCapture &capture, std::int64_t commandAt,
                                const std::function<bool(std::optional<DiscFrame>)> &wanted)
{
    const auto arrived = capture.firstAfter(commandAt, wanted, 10s);
    if (!arrived)
        return std::nullopt;
    return milliseconds(arrived->arrivedAt - commandAt);
}

// The places reported in [from, to) against the frames the sink played then.
void comparePositions(PlayerFigures &f, const std::vector<PositionSample> &samples,
                      const SinkCapture &capture)
{
    std::vector<double> errors, leads;
    for (const PositionSample &s : samples) {
        const auto heard = capture.playingAt(s.at);
        if (!heard || !heard->place)
            continue;
        const double sinkSeconds = double(*heard->place) / double(kFramesPerSecond);
        errors.push_back((s.seconds - sinkSeconds) * 1000);
        if (s.labelSeconds) {
            ++f.labelTicks;
            f.labelRight += *s.labelSeconds == static_cast<int>(std::floor(sinkSeconds));
            leads.push_back((*s.labelSeconds - sinkSeconds) * 1000);
        }
    }
    f.positionError = spreadOf(errors);
    f.labelLead = spreadOf(leads);
}

// Play, the position stretch, the seeks, pause and resume, all against the recorded sink.
void measurePlayback(PlayerFigures &f, PlayerUnderTest &player, const SinkCapture &capture,
                     const Timing &timing)
{
    const std::int64_t playAt = player.play();
    const auto first = capture.firstAfter(playAt, isAudio, 10s);
    if (!first)
        throw std::runtime_error(f.name + " played nothing within 10 s");
    f.playLatencyMs = milliseconds(first->arrivedAt - playAt);

    const std::int64_t from = first->arrivedAt + seconds(timing.settleSeconds);
    const std::int64_t to = from + seconds(timing.positionSeconds);
    for (std::int64_t next = from; next < to; next += seconds(1)) {
        sleepUntil(next);
        player.samplePosition();
    }
    sleepUntil(to);
    comparePositions(f, player.positions(from, to), capture);
    f.capture = capture.jitter(from, to);

    for (const int target : timing.seekTargets) {
        const DiscFrame place = DiscFrame{target} * kFramesPerSecond;
        f.seekLatencyMs.push_back(
            latencyTo(capture, player.seek(target), [place](std::optional<DiscFrame> p) {
                return p && *p >= place - kFramesPerSecond / 2 && *p < place + kFramesPerSecond;
            }));
        std::this_thread::sleep_for(2s);
    }
    // The menu's Next to track 2, the control's to track 3, then track 5's button.
    const auto atStartOf = [&timing](std::size_t track) {
        const DiscFrame start = timing.trackStarts.at(track - 1);
        return [start](std::optional<DiscFrame> p) {
            return p && *p >= start && *p < start + kFramesPerSecond;
        };
    };
    f.nextLatencyMs = latencyTo(capture, player.nextTrack(), atStartOf(2));
    std::this_thread::sleep_for(2s);
    if (const auto at = player.controlNext()) {
        f.controlNextLatencyMs = latencyTo(capture, *at, atStartOf(3));
        std::this_thread::sleep_for(2s);
    }
    if (const auto at = player.trackButton(5)) {
        f.trackButtonLatencyMs = latencyTo(capture, *at, atStartOf(5));
        std::this_thread::sleep_for(2s);
    }
    player.pause();
    std::this_thread::sleep_for(1s);
    f.resumeLatencyMs = latencyTo(capture, player.play(), isAudio);
}

} // namespace

namespace
{

// After a settle, the measured stretch of play; then the player ends and its whole-life figures
// are taken.
void measurePlayingAndQuit(PlayerFigures &f, PlayerUnderTest &player, const Session &session,
                           const Timing &timing, std::int64_t started, std::int64_t playedFrom)
{
    const ProcessCpu cpu(player.pid());
    const ProcessCpu server(session.soundServer().process().pid());
    std::this_thread::sleep_for(std::chrono::duration<double>(timing.settleSeconds));
    const CpuSample playFrom = cpu.sample(), serverPlayFrom = server.sample();
    std::this_thread::sleep_for(std::chrono::duration<double>(timing.cpuSeconds));
    f.playing = cpuBetween(playFrom, cpu.sample());
    f.serverPlaying = cpuBetween(serverPlayFrom, server.sample());
    f.playedSeconds = double(bench::monotonicNanoseconds() - playedFrom) / 1e9;
    f.whole = player.quit();
    f.wholeWallSeconds = double(bench::monotonicNanoseconds() - started) / 1e9;
    f.problems = player.problems();
}

} // namespace

PlayerFigures measurePlayer(PlayerUnderTest &player, const Session &session, const Timing &timing)
{
    PlayerFigures f;
    f.name = player.name();
    const std::int64_t started = bench::monotonicNanoseconds();
    player.waitReady();
    std::this_thread::sleep_for(1s); // what the start-up left to do settles

    const ProcessCpu cpu(player.pid());
    const ProcessCpu server(session.soundServer().process().pid());
    const CpuSample idleFrom = cpu.sample(), serverIdleFrom = server.sample();
    std::this_thread::sleep_for(std::chrono::duration<double>(timing.idleSeconds));
    f.idle = cpuBetween(idleFrom, cpu.sample());
    f.serverIdle = cpuBetween(serverIdleFrom, server.sample());

    const std::int64_t playedFrom = bench::monotonicNanoseconds();
    {
        const SinkCapture capture(session.soundServer(), f.name + "-parec.log");
        measurePlayback(f, player, capture, timing);
    }
    measurePlayingAndQuit(f, player, session, timing, started, playedFrom);
    return f;
}

PlayerFigures measurePlayingCpu(PlayerUnderTest &player, const Session &session,
                                const Timing &timing)
{
    PlayerFigures f;
    f.name = player.name() + " (pre-emphasis)";
    const std::int64_t started = bench::monotonicNanoseconds();
    player.waitReady();
    std::this_thread::sleep_for(1s);
    const std::int64_t playedFrom = player.play();
    measurePlayingAndQuit(f, player, session, timing, started, playedFrom);
    return f;
}

namespace
{

struct StartupRun {
    double ms = 0;
    long shownKiB = 0; // peak memory at the first frame
    long rssKiB = 0;   // peak memory at the end
};

std::optional<StartupRun> startOnce(const Session &session, const std::string &program,
                                    std::vector<std::string> arguments,
                                    std::vector<std::string> &problems)
{
    arguments.insert(arguments.begin(), program);
    Pipe out;
    const std::int64_t execAt = bench::monotonicNanoseconds();
    ChildProcess child(arguments, out.writeEnd, session.logPath(program + "-start.log"));
    out.closeWriteEnd();
    std::optional<StartupRun> run;
    {
        LineReader events(::dup(out.readEnd));
        const auto shown = events.waitForPrefix("shown ", 30s);
        const auto usage = waitForExit(child.pid(), 10s);
        if (!shown || !usage) {
            problems.push_back(program + (shown ? " did not end" : " showed no window"));
            child.stop();
        } else {
            const auto w = words(shown->text);
            run = StartupRun{milliseconds(std::stoll(w.at(1)) - execAt),
                             w.size() > 2 ? std::stol(w[2]) : 0L, usage->maxRssKiB};
        }
        for (const LineReader::Line &line : events.lines())
            if (line.text.rfind("error ", 0) == 0)
                problems.push_back(program + ": " + line.text.substr(6));
        child.stop(); // the reader ends once the child has gone
    }
    return run;
}

} // namespace

StartupFigures measureStartup(const Session &session, const std::string &platform, int runs)
{
    StartupFigures f;
    f.platform = platform;
    session.useQtPlatform(platform);
    for (int i = -1; i < runs; ++i) {
        session.forgetNames(); // a lookup at every start, not the cache
        const auto vinora = startOnce(session, "vinora_measure", {"--start-up-run"}, f.problems);
        const auto minimal = startOnce(session, "minimal_window", {}, f.problems);
        const auto labelled = startOnce(session, "labelled_window", {}, f.problems);
        if (i < 0)
            continue; // the first of each fills the file cache
        if (vinora) {
            f.vinoraMs.push_back(vinora->ms);
            f.vinoraRssKiB.push_back(vinora->rssKiB);
            f.vinoraShownKiB.push_back(vinora->shownKiB);
        }
        if (minimal) {
            f.minimalMs.push_back(minimal->ms);
            f.minimalRssKiB.push_back(minimal->rssKiB);
            f.minimalShownKiB.push_back(minimal->shownKiB);
        }
        if (labelled) {
            f.labelledMs.push_back(labelled->ms);
            f.labelledRssKiB.push_back(labelled->rssKiB);
            f.labelledShownKiB.push_back(labelled->shownKiB);
        }
    }
    return f;
}

} // namespace compare
