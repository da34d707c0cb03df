#include "device_shows.h"

#include "support/wait.h"

namespace reliability
{

using namespace std::chrono_literals;

namespace
{

// The engine's worker sees a change of the drive at its next look (every 10 ms in the runs);
// the deadline is for a loaded machine under sanitizers.
constexpr auto kDeadline = 20s;
constexpr auto kPause = 50us;

bool ready(cdaudio::Mode mode)
{
    return mode == cdaudio::Mode::Stopped || mode == cdaudio::Mode::Playing ||
           mode == cdaudio::Mode::Paused;
}

} // namespace

Shown driveShown(bool present, bool trayOpen, bool discIn, int tracks)
{
    if (!present || (!trayOpen && !discIn))
        return {};
    if (trayOpen)
        return {cdaudio::Mode::Open, 0};
    return {cdaudio::Mode::Stopped, tracks};
}

std::string waitUntilShown(cdaudio::CdDevice &device, const std::function<Shown()> &expected)
{
    const bool seen = testkit::waitUntil(
        [&] {
            const Shown want = expected();
            const cdaudio::Mode mode = device.mode();
            return device.trackCount() == want.tracks &&
                   (mode == want.mode || (ready(mode) && ready(want.mode)));
        },
        kDeadline, kPause);
    if (seen)
        return {};
    const Shown want = expected();
    return "the device never showed mode " + std::to_string(static_cast<int>(want.mode)) +
           " with " + std::to_string(want.tracks) + " tracks; it shows mode " +
           std::to_string(static_cast<int>(device.mode())) + " with " +
           std::to_string(device.trackCount());
}

} // namespace reliability
