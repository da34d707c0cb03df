#pragma once
// A CD audio device on a fake drive, playing into a capture card whose clock the test moves.

#include "cdaudio/capture_output.h"
#include "cdaudio/cd_audio_device.h"
#include "support/fake_disc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace enginetest
{

using namespace std::chrono_literals;

constexpr std::int64_t kFramesPerSector = cdaudio::kSampleFramesPerSector;
constexpr std::int64_t kFramesPerSecond = cdaudio::kSampleRate;

// Polls `condition` until it holds or a generous deadline passes; the worker thread is real.
inline bool waitUntil(const std::function<bool()> &condition,
                      std::chrono::milliseconds deadline = 20s)
{
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// What the card captured: per frame, the place it came from, or nothing for silence.
struct Captured {
    std::vector<std::optional<std::int64_t>> places;
    std::size_t dataFrames = 0; // frames made of data-track bytes

    // The index of the first frame from the disc, or places.size().
    std::size_t firstAudio() const;
    // Frames from `index` on that continue one place after another.
    std::size_t runFrom(std::size_t index) const;
};
Captured decode(const std::vector<std::int16_t> &samples);

inline std::int64_t placeOf(std::int32_t sector, std::int64_t frame = 0)
{
    return sector * kFramesPerSector + frame;
}

class DeviceFixture
{
public:
    explicit DeviceFixture(cdaudio::Toc toc, std::uint32_t latencyFrames = 0, bool image = true);
    ~DeviceFixture();

    // Waits until the play has `frames` read ahead (or is read to its end).
    void waitBuffered(std::int64_t frames);
    // Moves the card's clock on by `frames`, in steps the read-ahead keeps up with; returns the
    // frames heard.
    std::int64_t playFor(std::int64_t frames);
    // The device's position as a sector of the disc opened.
    std::int32_t positionSector();

    cdaudio::Toc toc; // as opened
    std::shared_ptr<fakedisc::Drive> drive;
    std::shared_ptr<cdaudio::CaptureCard> card;
    std::unique_ptr<cdaudio::CdAudioDevice> device;
    std::uint32_t latency = 0;
};

} // namespace enginetest
