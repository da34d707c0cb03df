#pragma once
// What the window's device must come to show after a step of a randomized run over a drive
// (a disc ready, an open tray, or nothing), and the wait for it to show that.
//
// Threads: the user-interface thread, which owns the window's device; the wait only polls it,
// while the engine's worker catches up with the drive.

#include "cdaudio/cd_device.h"

#include <functional>
#include <string>

namespace reliability
{

// The device's mode, Stopped standing for any mode of a ready disc (Stopped, Playing, Paused),
// and its track count.
struct Shown {
    cdaudio::Mode mode = cdaudio::Mode::NotReady;
    int tracks = 0;
};

// What a device shows of a drive once it has seen it: nothing when the drive is not `present`
// or holds no disc behind a closed tray, an open tray (no tracks), else the disc's `tracks`.
Shown driveShown(bool present, bool trayOpen, bool discIn, int tracks);

// Waits until `device` shows what `expected` gives (asked at every look, as the drive may change
// under the wait: the window's own eject opens the tray), 20 s at the most. Empty when it did,
// else what was expected and what it showed.
std::string waitUntilShown(cdaudio::CdDevice &device, const std::function<Shown()> &expected);

} // namespace reliability
