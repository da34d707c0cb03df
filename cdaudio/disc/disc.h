#pragma once
// A disc to read audio from: a real drive or a disc image standing in for one.
//
// Contract
// - Units: places are sectors counted as libcdio's LSN: sector 0 is 00:02:00 MSF, the usual
//   start of track 1. One sector is 2352 bytes: 588 stereo frames of 16-bit signed samples,
//   little-endian, left then right (disc_units.h), whatever the drive or image stores.
// - Threads: an object is used by one thread at a time; the owner serialises calls. readAudio()
//   may block on the drive (a few seconds at most for a scratched disc: retries are capped);
//   mediaState() and mediaChanged() answer within milliseconds and never spin the disc up.
// - Failures: openDisc() and readToc() throw DiscError with a text a user can read.
//   readAudio() never throws for a bad sector: it fills what it cannot read with silence and
//   says how many sectors were bad. No call ends the process; libcdio's messages never reach
//   the terminal (libcue still prints its syntax errors to stderr, for a sheet whose lines look
//   like a cue sheet's). openDisc() of a named source also writes its DiscError's text as one
//   line on stderr, "vinora: <text>", for the user the warning box tells only to load a disc.
// - Titles: readTitles() hands out what the disc says of itself: a drive's CD-Text, a cue sheet's
//   TITLE and PERFORMER, a .toc's CD_TEXT. Units: text in UTF-8 (bytes that are not valid UTF-8
//   are taken for Latin-1, as old rippers wrote it; a cue sheet saved as UTF-16, its byte-order
//   mark first, is read as such); tracks by their place in the TOC. Threads:
//   as every other call; an image answers from what it read at open, a drive asks the disc,
//   which can take seconds, so a caller that must not wait calls it from its own thread.
//   Lifecycle: the titles of the disc the last readToc() read. Failures: none; a disc without
//   titles, or a drive that cannot read them, gives empty titles.
// - Changes: a drive whose disc is removed, swapped or whose tray opens, and an image file that
//   is deleted, replaced or cut short, show in mediaState() and, once, in mediaChanged(); the
//   next readToc() then reads the new disc (or throws when there is none). An image whose files
//   are saved again and open as the same table of contents is the same disc: no change shows,
//   and reads come from the new files. Saved again as another disc, the image is Gone for good
//   (readToc() throws): only a new openDisc() reads the new disc.
// - Pre-emphasis: a track mastered with its treble boosted (50/15 us) says so in its control
//   bits, and TocTrack::preemphasis carries that: a drive's TOC (the bit libcdio reports), a cue
//   sheet's FLAGS PRE, a .toc's PRE_EMPHASIS, an .nrg's cue points. The audio is handed out as
//   the disc holds it; undoing the emphasis is the player's part. A change of the flag is a
//   change of the TOC.

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

namespace cdaudio
{

class DiscError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct TocTrack {
    int number = 0;         // as the disc numbers it (the first need not be 1)
    std::int32_t start = 0; // index 1
    // Up to the next track's index 1 (its pregap counts to this track), or the lead-out. The
    // last audio track of an Enhanced CD ends at its session's lead-out, not at the data track.
    std::int32_t sectors = 0;
    bool audio = true;        // false for a data track, whose bytes are never handed out
    bool preemphasis = false; // audio mastered with pre-emphasis (see Pre-emphasis above)
};

struct Toc {
    std::vector<TocTrack> tracks; // in disc order, at least one
    std::int32_t leadout = 0;     // place of the disc's (last session's) lead-out
    friend bool operator==(const Toc &, const Toc &) = default;
};
inline bool operator==(const TocTrack &a, const TocTrack &b)
{
    return a.number == b.number && a.start == b.start && a.sectors == b.sectors &&
           a.audio == b.audio && a.preemphasis == b.preemphasis;
}

// What a disc says of itself or of one track; an empty field is not known.
struct TitleFields {
    std::string title;
    std::string performer;
    bool empty() const { return title.empty() && performer.empty(); }
    friend bool operator==(const TitleFields &, const TitleFields &) = default;
};

struct DiscTitles {
    TitleFields disc;
    // tracks[i] belongs to the TOC's tracks[i]; empty, or as many as the TOC has tracks.
    std::vector<TitleFields> tracks;
    bool empty() const
    {
        for (const TitleFields &track : tracks) {
            if (!track.empty())
                return false;
        }
        return disc.empty();
    }
    friend bool operator==(const DiscTitles &, const DiscTitles &) = default;
};

enum class MediaState {
    Ready,  // a disc is in and readable
    NoDisc, // tray closed, nothing in it
    TrayOpen,
    NotReady, // spinning up, or the drive cannot say
    Gone,     // the drive or image file has vanished
};

struct ReadResult {
    int sectors = 0;    // sectors written to the buffer (fewer only at the lead-out)
    int badSectors = 0; // of those, filled with silence because they could not be read
    friend bool operator==(const ReadResult &, const ReadResult &) = default;
};

class Disc
{
public:
    virtual ~Disc() = default;

    // The disc's table of contents. Throws DiscError without a readable disc.
    virtual Toc readToc() = 0;
    // Reads up to `count` sectors from `lba` into `out`, which holds at least count * 2352
    // bytes (a smaller buffer shortens the read). Never reads past the lead-out: sectors before
    // 0 or from the lead-out on are not read, so a read starting there returns 0 sectors.
    // Sectors of a data track (up to the next track's start) come back as silence and are not
    // counted bad; so do those of an Enhanced CD's session gap.
    virtual ReadResult readAudio(std::int32_t lba, int count, std::span<std::uint8_t> out) = 0;
    virtual MediaState mediaState() = 0;
    // True once after the disc was changed since the last call (re-read the TOC then).
    virtual bool mediaChanged() = 0;
    virtual bool canEject() const = 0;
    // Opens the tray; throws DiscError when it cannot (always on an image).
    virtual void eject() = 0;
    // Drive speed in CD-ROM speed units (1 = 150 KiB/s of data, real time for audio). Best
    // effort: a drive that ignores it still plays; an image ignores it.
    virtual void setReadSpeed(int speed) = 0;
    // The disc's titles (see Titles above); none unless the disc carries them.
    virtual DiscTitles readTitles() { return {}; }
    // The files the disc is read from when a change of the disc can only be a change of them (an
    // image's sheet and data files), so that a watch on them may stand in for polling; empty for
    // a drive, which must be polled.
    virtual std::vector<std::string> files() const { return {}; }
    // Human-readable name of what was opened (device path or image path).
    virtual std::string name() const = 0;
};

// Opens `source`: empty for the system's default drive, a device path (/dev/sr1) or a disc
// image (.cue, .toc, .nrg, or a .bin with its .cue beside it). Throws DiscError, whose text
// names what failed and why; a FIFO, a folder or a device that is not a CD drive is refused
// from its stat, without being opened. A drive that is becoming ready (its tray just shut) is
// waited for, up to ten seconds; once `stop` is requested, from any thread, it is opened as it
// stands.
std::unique_ptr<Disc> openDisc(const std::string &source, std::stop_token stop = {});

} // namespace cdaudio
