#pragma once
// A CD audio device on a fake drive, playing into a capture card whose clock the test moves.

#include "cdaudio/cd_audio_device.h"
#include "support/capture_output.h"
#include "support/fake_disc.h"
#include "support/frame_check.h"
#include "support/time_code_print.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

namespace cdaudio
{

// A failed comparison of places shows the frame and the sector it lies in.
inline void PrintTo(FramePlace place, std::ostream *os)
{
    *os << "frame " << place.raw() << " (sector " << sectorOf(place).raw() << ")";
}

inline void PrintTo(SectorAddress sector, std::ostream *os)
{
    *os << "sector " << sector.raw();
}

} // namespace cdaudio

namespace enginetest
{

using namespace std::chrono_literals;

constexpr std::int64_t kFramesPerSector = cdaudio::kSampleFramesPerSector;
constexpr std::int64_t kFramesPerSecond = cdaudio::kSampleRate;

using testkit::Captured;
using testkit::decode;
using testkit::waitUntil;

inline std::int64_t placeOf(std::int32_t sector, std::int64_t frame = 0)
{
    return sector * kFramesPerSector + frame;
}

class DeviceFixture
{
public:
    // `recoverFor`: how long a play whose output died tries fresh ones.
    explicit DeviceFixture(cdaudio::Toc toc, std::uint32_t latencyFrames = 0, bool image = true,
                           std::chrono::milliseconds recoverFor = 5s);
    ~DeviceFixture();

    // Waits until the play has `frames` read ahead (or is read to its end, or has ended or
    // paused: the card plays nothing then).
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
