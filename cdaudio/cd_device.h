#pragma once
// The CD audio device: what the window's media-player control commands and queries.
//
// Contract
// - Places are TimeCode and lengths MsfCode (disc_units.h). Tracks are numbered 1..trackCount()
//   as the disc is laid out, whatever number its first track carries; data tracks count.
// - Threads: every call comes from the user-interface thread, but for open(), which may come
//   from another thread while no other call is made: it may block for seconds while a drive
//   spins up, so its caller may run it off the window's thread and take the device back when
//   it returns; and for stopOpening(), which any thread may call, also while open() runs.
//   Queries (mode, position, trackCount, lengths, starts) answer from state the device holds
//   and never wait on the drive, so a 950 ms poll cannot freeze the window; commands return
//   within a few tens of milliseconds on an image.
// - Failures: open() throws DeviceError with a text a user can read. play() throws
//   DeviceError when no sound can be made (no audio output, the sound server gone): a silent
//   play must not pass for a working one. Any other command the device cannot carry out
//   (play with the tray open, a play asked to start in a data track, eject of an image) is
//   refused: it returns and leaves everything as it was; play() and resume() say so by
//   returning false. A query the device cannot answer (no disc) returns 0.
// - Calls other than open() on a device that is not open behave as on a disc with no tracks.

#include "cdaudio/disc/disc.h"
#include "cdaudio/disc/disc_units.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace cdaudio
{

// Ordinals as the window logic uses them.
enum class Mode : int {
    NotReady = 0,
    Stopped = 1,
    Playing = 2,
    Recording = 3,
    Seeking = 4,
    Paused = 5,
    Open = 6,
};

class DeviceError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class CdDevice
{
public:
    virtual ~CdDevice() = default;

    // Opens the drive or image. Throws DeviceError on failure and stays closed.
    virtual void open() = 0;
    // From any thread, also while open() runs on another: this device's opens wait for a drive
    // becoming ready no more (the one under way stops waiting at once) and open the drive as it
    // stands. For a caller that gives up on an open, so that it ends soon.
    virtual void stopOpening() {}
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    virtual Mode mode() = 0;
    // The whole disc: from the first track's start to the lead-out.
    virtual MsfCode length() = 0;
    // Live: a removed, swapped or ejected disc shows in the next answer; 0 without a disc.
    virtual int trackCount() = 0;
    virtual MsfCode trackLength(int track) = 0;
    virtual TimeCode trackStart(int track) = 0;
    // What is being heard now, net of the output's latency.
    virtual TimeCode position() = 0;

    // Plays from `from`, or from the current place, to the end of the disc. A play with no
    // start place given at the end of the disc starts again from the disc's start. True when
    // the device took the play (it plays, or played already); false when it refused it (no
    // disc, tray open, a start in a data track or off the disc), which changes nothing.
    virtual bool play(std::optional<TimeCode> from) = 0;
    virtual void stop() = 0;
    virtual void pause() = 0;
    // Resumes a paused play; false (and nothing changes) when not paused.
    virtual bool resume() = 0;
    // Moves to `to` and waits there, stopped (a paused device stays paused).
    virtual void seek(TimeCode to) = 0;
    virtual void seekToStart() = 0;
    virtual bool canEject() = 0;
    virtual void eject() = 0;

    // The disc's titles (disc.h), read off the caller's thread once asked for: from then on
    // every disc this device takes has its titles read and `onRead` is called, from another
    // thread, when they are in. titles() answers at once with what is read; none before, none
    // without a disc. A device that reads no titles keeps these defaults.
    virtual void requestTitles(std::function<void()> onRead) { (void)onRead; }
    virtual DiscTitles titles() { return {}; }
    // From now on `onChange` is called, from another thread, after every change of disc the
    // device sees (tray opened, disc removed, swapped or come in, drive gone); the titles of a
    // new disc come later, with requestTitles()'s call. A device that sees none never calls it.
    virtual void watchDisc(std::function<void()> onChange) { (void)onChange; }
    // The table of contents of the disc in, as the device read it; empty without a disc.
    // Answers at once, never asking the drive.
    virtual Toc toc() { return {}; }
    // Volume of what is heard, 0 to 1, kept for every play from now on; 1 at open.
    virtual void setVolume(double volume) { (void)volume; }
};

} // namespace cdaudio
