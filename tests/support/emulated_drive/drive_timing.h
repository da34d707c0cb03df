#pragma once
// The emulated drive's time: how long its reads take. A read waits the description's fixed
// delay; a speed-true drive also spins at the speed last selected, so a READ CD of n sectors
// ends n / (75 * speed) s after the drive became free (a read that comes early waits for the
// one before it).
//
// Units: speeds are multiples of 1x (75 sectors/s, 176 kB/s); times are milliseconds on the
// monotonic clock of drive_state.h.
// Threads: the DriveUnit's lock guards it; a wait blocks its caller, as a busy drive does.

#include "drive_state.h"

namespace emulated_drive
{

// Blocks the caller `ms` milliseconds (nothing when 0 or less).
void pause(double ms);

class DriveTiming
{
public:
    // CDROM_SELECT_SPEED or SET CD SPEED; 0 selects the fastest.
    void selectSpeed(int speed) { m_speed = speed; }
    int selectedSpeed() const { return m_speed; }
    // The speed a read spins at, 1 to state.maxSpeed.
    int readSpeed(const DriveState &state) const;
    // Returns when a READ CD of `sectors` would end.
    void read(const DriveState &state, int sectors);

private:
    int m_speed = 0;
    double m_freeAt = 0; // when a speed-true read may start
};

} // namespace emulated_drive
