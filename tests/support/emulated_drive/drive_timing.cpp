/*
 * Makes reads take time: a fixed delay first, then, on a speed-true drive, a wait for the end of
 * the read on a schedule kept across calls.
 */
#include "drive_timing.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace emulated_drive
{

void pause(double ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
}

int DriveTiming::readSpeed(const DriveState &state) const
{
    return m_speed > 0 && m_speed < state.maxSpeed ? m_speed : std::max(1, state.maxSpeed);
}

void DriveTiming::read(const DriveState &state, int sectors)
{
    pause(state.readDelayMs);
    if (!state.speedTrue)
        return;
    const double now = static_cast<double>(monotonicMs());
    const double start = std::max(now, m_freeAt);
    // At speed 10, 75 sectors take 100 ms; arriving 40 ms before m_freeAt, they wait 140 ms.
    m_freeAt = start + sectors * 1000.0 / (75.0 * readSpeed(state));
    pause(m_freeAt - now);
}

} // namespace emulated_drive
