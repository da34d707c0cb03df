#pragma once
// A long seeded run of random user actions on the main window (the control's buttons, the
// menu, the track buttons, the slider, Reset, Always on Top, keys), interleaved with poll ticks
// and faults of the device below it, with the window's rules checked after every step.
//
// - Deterministic for a seed: every choice comes from one generator; no step depends on the
//   wall clock. The wall clock only ends a run early (it then passes).
// - Every action goes in through the window's own event entry points (triggered actions,
//   clicks, scroll events, key presses, the timer's timeout), which guard their handlers: an
//   exception that comes out of one is a failure, an error box is not (it is captured).
// - User-interface thread only. A run that makes no progress for two minutes prints its seed
//   and last actions and aborts, so a hang names its way there.

#include "player/tform1.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>

namespace reliability
{

using Random = std::mt19937_64;

// VINORA_SEED when set; else a fixed seed under CI (CI set) and one from the clock otherwise.
std::uint64_t runSeed();

// An integer in [low, high].
int pick(Random &random, int low, int high);
// True with `percent` per cent.
bool chance(Random &random, int percent);
// A disc's track count: mostly 1 to 12, often up to 40, now and then up to `most`; never one of
// `avoid`, so that the window can tell the disc from the one it had.
int pickTrackCount(Random &random, int most, std::initializer_list<int> avoid);

// The device side of a run: what the window's control opens, how time passes on it, and what
// can go wrong with it.
class DeviceSide
{
public:
    virtual ~DeviceSide() = default;
    virtual control::TMediaPlayer::DeviceFactory factory() = 0;
    // `interval` passes on the device's clock. Empty when it could, else what went wrong.
    virtual std::string pass(player::TForm1 &form, std::chrono::milliseconds interval) = 0;
    // One random fault or repair of the drive, the disc or the output; says what it did.
    virtual std::string event(player::TForm1 &form, Random &random) = 0;
    // After every step: waits until the device shows what the step did and checks what the
    // side can see (what reached the output, how many devices are open). Empty when all is well.
    virtual std::string settle(player::TForm1 &form) = 0;
    // A line on what the side saw during the run.
    virtual std::string summary() const { return {}; }
};

struct RunLimits {
    int steps = 0;
    std::chrono::seconds wallClock{60};
};

// Steps from VINORA_STEPS when set, else `steps`.
RunLimits runLimits(int steps);

struct RunResult {
    // Empty when every step kept every rule; else the seed, the step, what broke, the window
    // as it stood and the last actions.
    QString failure;
    int steps = 0;            // steps done
    std::uint64_t digest = 0; // of every action and the window after it: equal runs, equal digests
    QString summary;          // what the run saw
};

// Runs the window over `side`, which has its disc in.
RunResult runRandomWindow(DeviceSide &side, std::uint64_t seed, RunLimits limits);

// A Qt Test function's whole run: the seed from runSeed() (printed), a side made for it, up to
// `steps` steps (runLimits), then QFAIL with the failure or the summary printed.
void runRandomTest(const std::function<std::unique_ptr<DeviceSide>(std::uint64_t seed)> &makeSide,
                   int steps);

} // namespace reliability
