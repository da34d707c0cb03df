#pragma once
// A disc to read audio from: a real drive or a disc image standing in for one.
//
// Contract
// - Units: places are logical block addresses (LBA, sector 0 = 00:02:00 MSF); one sector is
//   2352 bytes of 16-bit little-endian stereo samples (time_codes.h).
// - Threads: an object is used by one thread at a time; the owner serialises calls. readAudio()
//   may block on the drive (seconds, for a scratched disc); mediaState() is cheap.
// - Failures: openDisc() and readToc() throw DiscError with a text a user can read.
//   readAudio() never throws for a bad sector: it fills what it cannot read with silence and
//   says how many sectors were bad.

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace cdaudio {

class DiscError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TocTrack {
    int number = 0;       // as the disc numbers it
    std::int32_t start = 0; // index 1
    std::int32_t sectors = 0; // up to the next track's index 1, or the lead-out
    bool audio = true;
};

struct Toc {
    std::vector<TocTrack> tracks; // in disc order, at least one
    std::int32_t leadout = 0;     // LBA of the lead-out
    friend bool operator==(const Toc &, const Toc &) = default;
};
inline bool operator==(const TocTrack &a, const TocTrack &b)
{
    return a.number == b.number && a.start == b.start && a.sectors == b.sectors &&
           a.audio == b.audio;
}

enum class MediaState {
    Ready,    // a disc is in and readable
    NoDisc,   // tray closed, nothing in it
    TrayOpen,
    NotReady, // spinning up, or the drive cannot say
    Gone,     // the drive or image file has vanished
};

struct ReadResult {
    int sectors = 0;    // sectors written to the buffer (fewer only at the lead-out)
    int badSectors = 0; // of those, filled with silence because they could not be read
};

class Disc {
public:
    virtual ~Disc() = default;

    virtual Toc readToc() = 0;
    // Reads up to `count` sectors from `lba` into `out` (count * 2352 bytes). Never reads past
    // the lead-out.
    virtual ReadResult readAudio(std::int32_t lba, int count, std::span<std::uint8_t> out) = 0;
    virtual MediaState mediaState() = 0;
    // True once after the disc was changed since the last call (re-read the TOC then).
    virtual bool mediaChanged() = 0;
    virtual bool canEject() const = 0;
    // Opens the tray; throws DiscError when it cannot. Never called on an image.
    virtual void eject() = 0;
    // Best effort: a drive that ignores it still plays.
    virtual void setReadSpeed(int speed) = 0;
    // Human-readable name of what was opened (device path or image path).
    virtual std::string name() const = 0;
};

// Opens `source`: empty for the system's default drive, a device path (/dev/sr1) or a disc
// image (.cue, .toc, .nrg, or a .bin with its .cue beside it). Throws DiscError.
std::unique_ptr<Disc> openDisc(const std::string &source);

} // namespace cdaudio
