#include "bench/compare_report.h"

#include <algorithm>
#include <cstdio>

namespace compare
{

namespace
{

// One row: Vinora's figure, the peer's (when there is one) and their ratio.
void ratioLine(const char *what, double vinora, std::optional<double> peer, const char *unit)
{
    std::printf("   %-36s %10.4f", what, vinora);
    if (peer)
        std::printf(" %10.4f  %-2s ratio %.2f\n", *peer, unit, *peer > 0 ? vinora / *peer : 0.0);
    else
        std::printf(" %10s  %s\n", "-", unit);
}

// One row of a figure taken of both players.
template <typename F>
void bothLine(const char *what, const PlayerFigures &vinora, const PlayerFigures *peer,
              const char *unit, F figure)
{
    ratioLine(what, figure(vinora), peer ? std::optional<double>(figure(*peer)) : std::nullopt,
              unit);
}

double perMinuteOf(double seconds, const CpuSpan &span)
{
    return span.wallSeconds > 0 ? seconds * 60 / span.wallSeconds : 0;
}

double wholePerMinute(const PlayerFigures &f)
{
    return f.wholeWallSeconds > 0
               ? (f.whole.userSeconds + f.whole.systemSeconds) * 60 / f.wholeWallSeconds
               : 0;
}

void printCpu(const Report &r, const PlayerFigures &v, const PlayerFigures *m)
{
    std::printf("\n1. CPU while playing, %.0f s of audio each, nothing recording the sink "
                "(Vinora's window on %s)\n",
                r.timing.cpuSeconds, r.platform.c_str());
    std::printf("   %-36s %10s %10s\n", "", "Vinora", "mpv");
    bothLine("CPU s per minute of audio", v, m, "s",
             [](const PlayerFigures &f) { return f.playing.perMinute(); });
    bothLine("  of which user", v, m, "s",
             [](const PlayerFigures &f) { return perMinuteOf(f.playing.userSeconds, f.playing); });
    bothLine("  of which system", v, m, "s", [](const PlayerFigures &f) {
        return perMinuteOf(f.playing.systemSeconds, f.playing);
    });
    bothLine("% of one core", v, m, "%",
             [](const PlayerFigures &f) { return f.playing.perMinute() / 60 * 100; });
    bothLine("sound server, CPU s per minute", v, m, "s",
             [](const PlayerFigures &f) { return f.serverPlaying.perMinute(); });
    bothLine("whole run (wait4), CPU s per minute", v, m, "s", wholePerMinute);
    std::printf("   %-36s %10.1f %10.1f  s of wall time, %.0f and %.0f s of them playing\n",
                "  over", v.wholeWallSeconds, m ? m->wholeWallSeconds : 0.0, v.playedSeconds,
                m ? m->playedSeconds : 0.0);

    if (r.vinoraFlagged) {
        const double plain = v.playing.perMinute();
        const double flagged = r.vinoraFlagged->playing.perMinute();
        std::printf("   %-36s %10.4f %10s  s, %+.1f %% against the unflagged disc\n",
                    "the same, every track pre-emphasised", flagged, "-",
                    plain > 0 ? (flagged - plain) / plain * 100 : 0.0);
    }

    std::printf("\n2. CPU idle, %.0f s each, CPU s per minute\n", r.timing.idleSeconds);
    bothLine("Vinora stopped, poll on / mpv paused", v, m, "s",
             [](const PlayerFigures &f) { return f.idle.perMinute(); });
    bothLine("sound server meanwhile", v, m, "s",
             [](const PlayerFigures &f) { return f.serverIdle.perMinute(); });
}

double medianOf(const std::vector<long> &values)
{
    return median(std::vector<double>(values.begin(), values.end()));
}

void printStartup(const Report &r)
{
    std::printf("\n3. Start-up, from exec to the first frame of the main window shown; median "
                "of the runs (min-max)\n");
    for (const StartupFigures &s : r.startup) {
        if (s.vinoraMs.empty() || s.minimalMs.empty())
            continue;
        const auto [vMin, vMax] = std::minmax_element(s.vinoraMs.begin(), s.vinoraMs.end());
        const auto [mMin, mMax] = std::minmax_element(s.minimalMs.begin(), s.minimalMs.end());
        const double vinora = median(s.vinoraMs), minimal = median(s.minimalMs);
        std::printf("   %-9s Vinora %6.1f ms (%.1f-%.1f), minimal Qt window %6.1f ms "
                    "(%.1f-%.1f), ratio %.2f, %zu runs each\n",
                    s.platform.c_str(), vinora, *vMin, *vMax, minimal, *mMin, *mMax,
                    vinora / minimal, s.vinoraMs.size());
        const double vinoraRss = medianOf(s.vinoraRssKiB), minimalRss = medianOf(s.minimalRssKiB);
        const double vinoraShown = medianOf(s.vinoraShownKiB);
        const double minimalShown = medianOf(s.minimalShownKiB);
        std::printf("             peak memory at the first frame (VmHWM): Vinora %.1f MiB, minimal "
                    "%.1f MiB, ratio %.2f\n",
                    vinoraShown / 1024, minimalShown / 1024,
                    minimalShown > 0 ? vinoraShown / minimalShown : 0.0);
        std::printf("             peak memory at the end (ru_maxrss; Vinora a second after its "
                    "first frame): Vinora %.1f MiB, minimal %.1f MiB, ratio %.2f\n",
                    vinoraRss / 1024, minimalRss / 1024,
                    minimalRss > 0 ? vinoraRss / minimalRss : 0.0);
        if (s.labelledMs.empty())
            continue;
        const auto [lMin, lMax] = std::minmax_element(s.labelledMs.begin(), s.labelledMs.end());
        const double labelled = median(s.labelledMs), labelledRss = medianOf(s.labelledRssKiB);
        const double labelledShown = medianOf(s.labelledShownKiB);
        std::printf("             against a window with a menu bar of four entries and three "
                    "labels, %.1f ms (%.1f-%.1f), %.1f MiB at its first frame, %.1f MiB at "
                    "its end: ratios %.2f, %.2f and %.2f\n",
                    labelled, *lMin, *lMax, labelledShown / 1024, labelledRss / 1024,
                    vinora / labelled, labelledShown > 0 ? vinoraShown / labelledShown : 0.0,
                    labelledRss > 0 ? vinoraRss / labelledRss : 0.0);
    }
    if (r.vinora)
        std::printf("   peak memory over the whole play run (ru_maxrss): Vinora %.1f MiB, mpv "
                    "%.1f MiB\n",
                    double(r.vinora->whole.maxRssKiB) / 1024,
                    r.mpv ? double(r.mpv->whole.maxRssKiB) / 1024 : 0.0);
}

std::string seekLatencies(const PlayerFigures *f)
{
    if (!f)
        return "-";
    std::string out;
    for (const auto &ms : f->seekLatencyMs) {
        if (!out.empty())
            out += ", ";
        out += ms ? std::to_string(static_cast<int>(*ms + 0.5)) : std::string("none");
    }
    return out + " ms";
}

void printLatency(const Report &r, const PlayerFigures &v, const PlayerFigures *m)
{
    std::printf("\n4. Latency, as measured: the command given to the first frame of its place "
                "arriving from the sink's monitor\n");
    std::printf("   play (Vinora stopped, mpv paused at its start): Vinora %.0f ms, mpv %.0f ms\n",
                v.playLatencyMs.value_or(-1), m ? m->playLatencyMs.value_or(-1) : -1.0);
    std::printf("   resume after a pause: Vinora %.0f ms, mpv %.0f ms\n",
                v.resumeLatencyMs.value_or(-1), m ? m->resumeLatencyMs.value_or(-1) : -1.0);
    std::printf("   next track while playing (the menu's Next): Vinora %.0f ms, mpv %.0f ms\n",
                v.nextLatencyMs.value_or(-1), m ? m->nextLatencyMs.value_or(-1) : -1.0);
    std::printf("   the control's Next while playing: Vinora %.0f ms\n",
                v.controlNextLatencyMs.value_or(-1));
    std::printf("   a track button while playing: Vinora %.0f ms\n",
                v.trackButtonLatencyMs.value_or(-1));
    std::printf("   seek while playing, to");
    for (const int t : r.timing.seekTargets)
        std::printf(" %d:%02d", t / 60, t % 60);
    std::printf(": Vinora %s; mpv %s\n", seekLatencies(&v).c_str(), seekLatencies(m).c_str());
}

void positionLines(const PlayerFigures &f)
{
    const Spread &e = f.positionError;
    std::printf("   %-7s reported place - sink place, %d samples: mean %+.0f ms, sd %.0f, "
                "min %+.0f, max %+.0f\n",
                f.name.c_str(), e.count, e.mean, e.deviation, e.min, e.max);
    if (f.labelTicks > 0)
        std::printf("           time label: the sink's second in %d of %d ticks; label - sink "
                    "place %+.0f to %+.0f ms (a label that truncates the place it plays reads "
                    "-1000 to 0)\n",
                    f.labelRight, f.labelTicks, f.labelLead.min, f.labelLead.max);
}

void printPosition(const Report &r, const PlayerFigures &v, const PlayerFigures *m)
{
    std::printf("\n5. Position accuracy over the %.0f s of play: the player's place against the "
                "frame the sink plays then\n",
                r.timing.positionSeconds);
    positionLines(v);
    if (m)
        positionLines(*m);
    const SinkCapture::Jitter &j = v.capture;
    std::printf("   method: parec delivers %.0f ms fragments; their arrival against their place "
                "in the stream spreads %.1f ms (median) and %.1f ms (99th percentile) past the "
                "earliest\n",
                j.fragmentMs, j.medianMs, j.p99Ms);
}

void printProblems(const Report &r)
{
    std::vector<std::string> problems;
    for (const auto &f : {r.vinora, r.vinoraFlagged, r.mpv})
        if (f)
            for (const std::string &p : f->problems)
                problems.push_back(f->name + ": " + p);
    for (const StartupFigures &s : r.startup)
        for (const std::string &p : s.problems)
            problems.push_back("start-up (" + s.platform + "): " + p);
    if (problems.empty())
        return;
    std::printf("\nProblems:\n");
    for (const std::string &p : problems)
        std::printf("   %s\n", p.c_str());
}

} // namespace

void printReport(const Report &r)
{
    std::printf("\nVinora compared with mpv; one disc image (%s), one private PulseAudio server "
                "with a null sink, one run.\n",
                r.disc.c_str());
    const PlayerFigures *m = r.mpv ? &*r.mpv : nullptr;
    if (r.vinora)
        printCpu(r, *r.vinora, m);
    printStartup(r);
    if (r.vinora) {
        printLatency(r, *r.vinora, m);
        printPosition(r, *r.vinora, m);
    }
    printProblems(r);
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace compare
