#pragma once
// The media-player control's device side: it opens and closes the CD audio device through a
// factory and carries out the operations the window logic commands and queries it with, with
// their rules: which need an open device, the start position that serves one play, the targets
// of next and previous, pause or resume, eject only where the device can. No widget: the
// control's buttons (transport_buttons.h) are another object.
//
// Units: places are cdaudio::TimeCode and lengths cdaudio::MsfCode (cdaudio/disc/disc_units.h);
// tracks are numbered from 1; the volume runs from 0 to 1.
// Threads: every call from the thread the holder lives in (the user-interface thread). The
// devices read titles on threads of their own; the holder hands that news to its own thread
// as titlesChanged(), and drops the news of a device it no longer holds. beginOpen() runs the
// device's own open() on a thread of the holder's, while nothing else calls that device; the
// holder's thread takes it back once it is done.
// Lifecycle: closed at creation; open() and beginOpen() open a new device from the factory
// (closing any open one first), close() and the destructor close it. Settings (title reading,
// volume) carry over to every device opened later, one being opened included. open(),
// beginOpen(), close() and the destructor, called while a beginOpen() is under way, first tell
// the device to wait no more for its drive (CdDevice::stopOpening()), wait for the open to end
// and drop what it opened: its `done` never comes.
// Failures: operations marked "needs an open device" throw EMCIDeviceError("No MCI device
// open") when none is open and do nothing else. open() throws EMCIDeviceError with the
// device's own text and leaves the holder closed; beginOpen() hands that text to its `done`
// instead. play() passes on the device's cdaudio::DeviceError when no sound can be made. Other
// refusals by the device change nothing and do not throw.

#include "cdaudio/cd_device.h"
#include "discnames/lookup_settings.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace discnames
{
class NameLookup;
}

namespace control
{

enum TMPDeviceTypes { dtAutoSelect, dtCDAudio };

// The device's modes under the control's names: each is defined as the device's own, so that
// a mode passes from the device to the window as it is.
enum TMPModes {
    mpNotReady = static_cast<int>(cdaudio::Mode::NotReady),
    mpStopped = static_cast<int>(cdaudio::Mode::Stopped),
    mpPlaying = static_cast<int>(cdaudio::Mode::Playing),
    mpRecording = static_cast<int>(cdaudio::Mode::Recording),
    mpSeeking = static_cast<int>(cdaudio::Mode::Seeking),
    mpPaused = static_cast<int>(cdaudio::Mode::Paused),
    mpOpen = static_cast<int>(cdaudio::Mode::Open),
};

class EMCIDeviceError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class MediaDevice : public QObject
{
    Q_OBJECT
public:
    // Makes the device that open() opens; called at every open.
    using DeviceFactory = std::function<std::unique_ptr<cdaudio::CdDevice>()>;

    explicit MediaDevice(DeviceFactory factory, QObject *parent = nullptr);
    // Closes the device without a word: nobody is left to hear of it.
    ~MediaDevice() override;

    // The one type and format there are: CD audio, places as TimeCode and lengths as MsfCode.
    // The window's set-up names them; nothing changes.
    void setDeviceType(TMPDeviceTypes) {}
    void setTimeFormatTmsf() {}

    void open();
    // As open(), without waiting for the device: its open(), which may wait seconds for a drive
    // that is spinning up, runs on a thread of the holder's. Returns at once; `done` comes later
    // on this thread, never from within beginOpen(), with nothing once the device is open, or
    // with the device's error text when it could not be opened (the holder then stays closed):
    // beginOpen() itself throws nothing. `done` runs from the event loop and must not throw.
    // Meanwhile isOpening() is true and the holder is closed to every operation.
    using OpenDone = std::function<void(const std::optional<std::string> &error)>;
    void beginOpen(OpenDone done);
    bool isOpening() const { return m_opening != nullptr; }
    void close();
    bool isDeviceOpen() const { return m_device != nullptr; }
    TMPModes mode() const;                         // mpNotReady when no device is open
    cdaudio::MsfCode length();                     // needs an open device
    int trackCount();                              // needs an open device
    cdaudio::TimeCode position() const;            // 0 when no device is open
    cdaudio::MsfCode trackLength(int track);       // needs an open device
    cdaudio::TimeCode trackStart(int track) const; // 0 when no device is open
    // The next play starts here; then the start position is forgotten.
    void setStartPosition(cdaudio::TimeCode v) { m_startPos = v; }
    // Needs an open device. True when the device took the play, false when it refused it (no
    // disc, tray open, a start in a data track), which changes nothing. The start position
    // serves this play whatever comes of it.
    bool play();
    void stop();                      // needs an open device
    void pauseOnly();                 // needs an open device
    void pauseOrResume();             // needs an open device; falls back to play()
    void seekToStart();               // needs an open device
    void seekTo(cdaudio::TimeCode v); // needs an open device
    // Needs an open device. The start of the next track (the current one's on the last): a
    // playing device plays from there, any other waits there.
    void next();
    // Needs an open device. The start of the current track, or of the one before when the place
    // lies within the first second of a track other than track 1; played or waited at as next().
    void previous();
    void eject(); // needs an open device; only when the device can eject

    // The disc's titles. Only once readTitles() was called: from then on every device the
    // holder opens reads its disc's titles, and titlesChanged() says when they are in, and
    // whenever a device opens or closes.
    void readTitles();
    // The disc's own titles, else the names looked up for it (lookUpNames()).
    cdaudio::DiscTitles titles() const;
    // Also reads the titles: from then on a disc without titles of its own has its names looked
    // up (discnames/name_lookup.h), in the background, and titlesChanged() says when they are
    // in. `settings` is asked now and at every open() and beginOpen(). A change of the disc in
    // (seen by the device, or the device closed) stops a lookup of the disc before.
    void lookUpNames(std::function<discnames::LookupSettings()> settings);
    // The looked-up cover of the disc in, a file; empty without one.
    QString coverFile() const;

    // The volume of what is heard, clamped to 0..1, for this device and every one opened later;
    // 1 at first. Not stored anywhere.
    void setVolume(double volume);
    double volume() const { return m_volume; }

    // The device, for tests and for the program's own diagnostics; nullptr when closed.
    cdaudio::CdDevice *device() const { return m_device.get(); }

Q_SIGNALS:
    void titlesChanged();

protected:
    bool event(QEvent *event) override;

private:
    struct Opening;

    cdaudio::CdDevice &requireOpen();
    // A new device from the factory, the lookup's settings read afresh for it. Throws
    // EMCIDeviceError when the factory makes none.
    std::unique_ptr<cdaudio::CdDevice> makeDevice();
    // The opened `device` becomes the holder's: given the volume, and asked for its titles when
    // they are read.
    void adopt(std::unique_ptr<cdaudio::CdDevice> device);
    // The end of the beginOpen() numbered `serial`, on the holder's thread.
    void finishOpening(std::uint64_t serial);
    // Waits for a beginOpen() under way to end and drops what it opened.
    void dropOpening();
    // Asks the held device for its titles; their news comes to deviceTitlesIn().
    void askForTitles();
    // The titles of the device held as number `held` are in.
    void deviceTitlesIn(std::uint64_t held);
    // The held device's disc changed, or the device went: the lookup is told.
    void discChanged();
    // Starts the lookup of the names of the disc in when its titles are in and it has none.
    void lookUpIfUntitled();
    cdaudio::Toc discToc() const;
    // Next and previous: a playing device plays on from `start`, any other waits there.
    void goToTrackStart(cdaudio::TimeCode start);

    DeviceFactory m_factory;
    std::unique_ptr<cdaudio::CdDevice> m_device;
    std::uint64_t m_held = 0;           // devices held so far: the one held now is the last
    bool m_titlesIn = false;            // the held device has read its disc's titles
    std::unique_ptr<Opening> m_opening; // a beginOpen() under way
    std::uint64_t m_openings = 0;       // beginOpen() calls so far
    std::optional<cdaudio::TimeCode> m_startPos;
    bool m_readTitles = false;
    std::function<discnames::LookupSettings()> m_lookupSettings;
    std::unique_ptr<discnames::NameLookup> m_names; // once lookUpNames() was called
    double m_volume = 1.0;
};

} // namespace control
