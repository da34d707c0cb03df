#pragma once
// A fake CD device for window tests, over a model of the drive: a disc given as a table of
// track lengths (TrackTable), a tray, faults on demand, and a clock the test moves. DriveModel
// is the drive and outlives every open; FakeCdDevice is the CdDevice a media-player control
// opens on it (one per open()). (support/fake_disc.h fakes one layer lower: a cdaudio::Disc.)
//
// It keeps time like an ideal device: a play, seek or stop shows in the very next query.

#include "cdaudio/cd_device.h"
#include "support/time_code_print.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fakedevice
{

struct TrackTable {
    std::vector<int> trackSectors; // length of each track, in 1/75 s sectors
    std::vector<bool> dataTracks;  // optional; true marks a data track

    static TrackTable ofSeconds(const std::vector<int> &seconds);
    static TrackTable ofTracks(int count, int secondsEach);
    long totalSectors() const;
    long trackStartSector(int track) const; // track 1..n, offset from the disc's start
};

class DriveModel
{
public:
    // --- what the test sets up ---
    std::optional<TrackTable> disc; // nullopt: no disc in the tray
    bool trayOpen = false;
    bool notReady = false;  // a disc spinning up
    bool openFails = false; // no drive at all
    std::string openError = "No CD drive found";
    bool canEject = true;     // false: an image
    bool outputFails = false; // play throws DeviceError (no sound server)
    bool refuseResume = false;

    // --- what the drive is doing (read freely; tests may also set it) ---
    cdaudio::Mode playMode = cdaudio::Mode::Stopped; // Stopped, Playing or Paused
    long place = 0;                                  // sectors from the disc's start
    std::vector<std::string> log; // every command, e.g. "play", "play 3:0:10:0", "seek 1:0:0:0"
    int opens = 0;
    int openDevices = 0;

    // Moves the clock: a playing disc moves on, and stops at its end.
    void advance(std::chrono::milliseconds ms);
    void advanceSectors(long sectors);

    // Puts another disc in (tray closed, stopped at its start).
    void insert(TrackTable d);
    void eject();

    cdaudio::TimeCode timeCodeAt(long sector) const;
    long sectorOf(cdaudio::TimeCode t) const;
    bool hasPlayableDisc() const { return disc && !trayOpen && !notReady; }
};

class FakeCdDevice : public cdaudio::CdDevice
{
public:
    explicit FakeCdDevice(std::shared_ptr<DriveModel> drive);
    ~FakeCdDevice() override;

    void open() override;
    void close() override;
    bool isOpen() const override { return m_open; }
    cdaudio::Mode mode() override;
    cdaudio::MsfCode length() override;
    int trackCount() override;
    cdaudio::MsfCode trackLength(int track) override;
    cdaudio::TimeCode trackStart(int track) override;
    cdaudio::TimeCode position() override;
    bool play(std::optional<cdaudio::TimeCode> from) override;
    void stop() override;
    void pause() override;
    bool resume() override;
    void seek(cdaudio::TimeCode to) override;
    void seekToStart() override;
    bool canEject() override;
    void eject() override;

private:
    std::shared_ptr<DriveModel> m_drive;
    bool m_open = false;
};

} // namespace fakedevice
