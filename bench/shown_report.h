#pragma once
// What the comparison's Qt programs (vinora_measure, minimal_window) tell it on standard
// output, one event a line: "<kind> <steady-clock nanoseconds> [fields]". The steady clock is
// CLOCK_MONOTONIC, the same in every process of the machine, so the comparison sets the
// times it takes itself (exec, first sample at the sink) against them.
//
// "shown T PEAK": the first top-level window has been exposed, painted and flushed; on X11 also
// taken by the X server (a round trip after the flush). PEAK is the process's peak resident
// memory then, in KiB (VmHWM). User-interface thread only.

#include "bench/monotonic_clock.h"

#include <QApplication>

#include <cstdint>
#include <functional>
#include <string>

namespace bench
{

// Writes one event line and flushes it at once.
void writeEvent(const std::string &line);

// The "shown" line for the time `at`, with the peak memory so far.
std::string shownEvent(std::int64_t at);

// Calls `shown` once, with the time, when the first window is on the screen. Install before
// the window is shown.
void whenFirstShown(QApplication &app, std::function<void(std::int64_t)> shown);

// What a yardstick does: shows `window`, reports "shown" once it is on the screen, and
// quits; returns the event loop's status.
int showReportAndQuit(QApplication &app, QWidget &window);

} // namespace bench
