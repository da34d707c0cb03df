#pragma once
// The figures of one player, taken the same way for each (compare_players.h), and of the
// start-up race against a minimal Qt Widgets program.

#include "bench/compare_capture.h"
#include "bench/compare_players.h"
#include "bench/compare_session.h"

#include <optional>
#include <string>
#include <vector>

namespace compare
{

// A player's run: ready; idle; then with the sink recorded, play, the position stretch, the
// seeks, a pause and a resume; then, with nothing recording the sink, the CPU stretch. The
// recorder makes the server render in 10 ms steps, which costs every client more wake-ups
// than a desktop's sink does, so no CPU figure is taken while it runs.
struct Timing {
    double idleSeconds = 10;      // stopped (Vinora, its poll running) or paused (mpv)
    double positionSeconds = 60;  // the place sampled once a second against the sink's
    double cpuSeconds = 30;       // the measured stretch of play
    double settleSeconds = 2;     // from a change to the stretch measured after it
    std::vector<int> seekTargets; // seconds into track 1, each far from the place before it
    std::vector<std::int64_t> trackStarts; // where each track starts, in frames
};

struct Spread {
    int count = 0;
    double mean = 0, min = 0, max = 0, deviation = 0; // milliseconds
};
Spread spreadOf(const std::vector<double> &values);

struct PlayerFigures {
    std::string name;
    CpuSpan idle, playing;             // the player
    CpuSpan serverIdle, serverPlaying; // the sound server meanwhile
    ExitUsage whole;                   // from start to end of the player
    double wholeWallSeconds = 0;
    double playedSeconds = 0;              // audio from the play command to the end
    std::optional<double> playLatencyMs;   // play command to its first sample
    std::optional<double> resumeLatencyMs; // play while paused, to its first sample
    std::optional<double> nextLatencyMs;   // next track while playing, to the track's first sample
    std::optional<double> controlNextLatencyMs;       // the same by the control's Next (Vinora)
    std::optional<double> trackButtonLatencyMs;       // a track button while playing (Vinora)
    std::vector<std::optional<double>> seekLatencyMs; // a seek to the first sample of its place
    Spread positionError;                             // reported place minus the place at the sink
    int labelTicks = 0;                               // ticks sampled while playing (Vinora)
    int labelRight = 0; // of them, the label showed the second at the sink
    Spread labelLead;   // the label's second minus the place at the sink
    SinkCapture::Jitter capture;
    std::vector<std::string> problems;
};

PlayerFigures measurePlayer(PlayerUnderTest &player, const Session &session, const Timing &timing);
// The CPU stretch alone: ready, play, settle, the player's and the server's CPU while playing.
// For a disc whose frames no longer name their place at the sink (every track de-emphasised).
PlayerFigures measurePlayingCpu(PlayerUnderTest &player, const Session &session,
                                const Timing &timing);

struct StartupFigures {
    std::string platform;
    // Exec to the first frame shown and peak resident memory, one of each per run: Vinora, the
    // bare window, and the window with a menu bar and labels. The peak at the first frame, and
    // at the end: the yardsticks end at their first frame, Vinora a second after it, once what
    // it leaves until then (the audio library, the session bus) is done.
    std::vector<double> vinoraMs, minimalMs, labelledMs;
    std::vector<long> vinoraShownKiB, minimalShownKiB, labelledShownKiB;
    std::vector<long> vinoraRssKiB, minimalRssKiB, labelledRssKiB;
    std::vector<std::string> problems;
};

// Alternates the three programs `runs` times each, after one run of each that is not counted.
StartupFigures measureStartup(const Session &session, const std::string &platform, int runs);

double median(std::vector<double> values);

} // namespace compare
