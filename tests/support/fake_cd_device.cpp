/*
 * Simulates a CD drive in memory, with time that moves only when a test advances it. A track table
 * gives the disc's layout in sectors, the drive model holds the disc, tray, play mode and place,
 * and the device turns player commands into changes of that model. The model is shared through a
 * shared_ptr, so a test can change the disc or read the log while a device uses it. A device must
 * be opened before its queries and commands take effect, though commands are logged even when they
 * do nothing.
 */
#include "support/fake_cd_device.h"

#include <algorithm>

namespace fakedevice
{

using cdaudio::Mode;
using cdaudio::TimeCode;

namespace
{
constexpr long kSectorsPerMinute = 60L * cdaudio::kSectorsPerSecond;
} // namespace

TrackTable TrackTable::ofSeconds(const std::vector<int> &seconds)
{
    TrackTable d;
    for (int s : seconds)
        d.trackSectors.push_back(s * cdaudio::kSectorsPerSecond);
    return d;
}

TrackTable TrackTable::ofTracks(int count, int secondsEach)
{
    return ofSeconds(std::vector<int>(static_cast<size_t>(count), secondsEach));
}

long TrackTable::totalSectors() const
{
    long total = 0;
    for (int s : trackSectors)
        total += s;
    return total;
}

// Tracks count from 1 and sectors from 0: with lengths 100, 200 and 300, track 3 starts at 300. A
// track below 1 gives 0 and one past the last gives the disc's total.
long TrackTable::trackStartSector(int track) const
{
    long start = 0;
    for (int i = 1; i < track && i <= static_cast<int>(trackSectors.size()); ++i)
        start += trackSectors[static_cast<size_t>(i - 1)];
    return start;
}

void DriveModel::advance(std::chrono::milliseconds ms)
{
    // Only whole sectors count and the remainder isn't carried over: at 75 sectors a second, 100
    // ms moves 7 sectors.
    advanceSectors(static_cast<long>(ms.count() * cdaudio::kSectorsPerSecond / 1000));
}

void DriveModel::advanceSectors(long sectors)
{
    if (playMode != Mode::Playing || !hasPlayableDisc())
        return;
    place += sectors;
    const long end = disc->totalSectors();
    // Reaching the end stops playback with place at the total, one past the last sector. A later
    // play() without a position recognises this and starts over.
    if (place >= end) {
        place = end;
        playMode = Mode::Stopped;
    }
}

void DriveModel::insert(TrackTable d)
{
    disc = std::move(d);
    trayOpen = false;
    notReady = false;
    playMode = Mode::Stopped;
    place = 0;
}

void DriveModel::eject()
{
    // The disc stays in the model; mode() reports Open because it checks the tray before the disc.
    trayOpen = true;
    playMode = Mode::Stopped;
    place = 0;
}

TimeCode DriveModel::timeCodeAt(long sector) const
{
    if (!disc || disc->trackSectors.empty())
        return TimeCode{};
    const int n = static_cast<int>(disc->trackSectors.size());
    int track = 1;
    // Finds the last track starting at or before the sector. The end of the disc has no track of
    // its own, so it counts as the last track at its full length.
    while (track < n && sector >= disc->trackStartSector(track + 1))
        ++track;
    const long off = sector - disc->trackStartSector(track);
    // The offset is relative to the track: at 75 sectors a second, 4600 becomes 1 minute, 1 second
    // and 25 frames.
    return cdaudio::packTimeCode(static_cast<unsigned>(track),
                                 static_cast<unsigned>(off / kSectorsPerMinute),
                                 static_cast<unsigned>(off / cdaudio::kSectorsPerSecond % 60),
                                 static_cast<unsigned>(off % cdaudio::kSectorsPerSecond));
}

long DriveModel::sectorOf(TimeCode t) const
{
    if (!disc)
        return 0;
    const auto u = cdaudio::unpackTimeCode(t);
    const int n = static_cast<int>(disc->trackSectors.size());
    // The inner max keeps the upper bound at 1 or more for an empty table, since clamp needs
    // ordered bounds. Track 0 is taken as track 1.
    const int track = std::clamp<int>(u.track, 1, std::max(n, 1));
    const long off =
        u.minutes * kSectorsPerMinute + u.seconds * cdaudio::kSectorsPerSecond + u.frames;
    // An offset longer than its track runs on into the next one; only the end of the disc limits
    // it.
    return std::min(disc->trackStartSector(track) + off, disc->totalSectors());
}

FakeCdDevice::FakeCdDevice(std::shared_ptr<DriveModel> drive) : m_drive(std::move(drive)) {}

FakeCdDevice::~FakeCdDevice()
{
    close();
}

void FakeCdDevice::open()
{
    // Logged before the failure check, so failed attempts show in the log too. Opening an open
    // device is logged but doesn't raise the counters.
    m_drive->log.emplace_back("open");
    if (m_drive->openFails)
        throw cdaudio::DeviceError(m_drive->openError);
    if (!m_open) {
        m_open = true;
        ++m_drive->opens;
        ++m_drive->openDevices;
    }
}

void FakeCdDevice::close()
{
    // The check makes repeated calls harmless, which the destructor relies on, and keeps
    // openDevices equal to the devices still open.
    if (m_open) {
        m_open = false;
        --m_drive->openDevices;
    }
}

Mode FakeCdDevice::mode()
{
    if (!m_open)
        return Mode::NotReady;
    if (m_drive->trayOpen)
        return Mode::Open;
    if (!m_drive->disc || m_drive->notReady)
        return Mode::NotReady;
    return m_drive->playMode;
}

cdaudio::MsfCode FakeCdDevice::length()
{
    if (!m_open || !m_drive->hasPlayableDisc())
        return cdaudio::MsfCode{};
    return cdaudio::packMsfCode(cdaudio::msfFromSectors(m_drive->disc->totalSectors()));
}

int FakeCdDevice::trackCount()
{
    if (!m_open || !m_drive->hasPlayableDisc())
        return 0;
    return static_cast<int>(m_drive->disc->trackSectors.size());
}

cdaudio::MsfCode FakeCdDevice::trackLength(int track)
{
    // trackCount() is 0 for a closed device or an unplayable disc, so this one check also guards
    // the access to disc below.
    if (track < 1 || track > trackCount())
        return cdaudio::MsfCode{};
    return cdaudio::packMsfCode(
        cdaudio::msfFromSectors(m_drive->disc->trackSectors[static_cast<size_t>(track - 1)]));
}

TimeCode FakeCdDevice::trackStart(int track)
{
    if (track < 1 || track > trackCount())
        return TimeCode{};
    return cdaudio::packTimeCode(static_cast<unsigned>(track), 0, 0, 0);
}

TimeCode FakeCdDevice::position()
{
    if (!m_open || !m_drive->hasPlayableDisc())
        return TimeCode{};
    return m_drive->timeCodeAt(m_drive->place);
}

bool FakeCdDevice::play(std::optional<TimeCode> from)
{
    m_drive->log.push_back(from ? "play " + describe(*from) : std::string("play"));
    if (!m_open || !m_drive->hasPlayableDisc())
        return false;
    if (m_drive->outputFails)
        throw cdaudio::DeviceError("No sound output could be opened");
    // Without a position, play continues from the current place, or from 0 if that is the end of
    // the disc. An explicit position at the end is kept.
    long target = from ? m_drive->sectorOf(*from) : m_drive->place;
    if (!from && target >= m_drive->disc->totalSectors())
        target = 0;
    const int track = cdaudio::unpackTimeCode(m_drive->timeCodeAt(target)).track;
    const auto &data = m_drive->disc->dataTracks;
    // dataTracks may be shorter than the track list; tracks beyond it count as audio. A data track
    // is refused before place or mode changes.
    if (track >= 1 && static_cast<size_t>(track) <= data.size() &&
        data[static_cast<size_t>(track - 1)])
        return false;
    m_drive->place = target;
    m_drive->playMode = Mode::Playing;
    return true;
}

void FakeCdDevice::stop()
{
    m_drive->log.emplace_back("stop");
    // The place is kept, so a later play() without a position continues from here.
    if (m_open && m_drive->hasPlayableDisc())
        m_drive->playMode = Mode::Stopped;
}

void FakeCdDevice::pause()
{
    m_drive->log.emplace_back("pause");
    if (m_open && m_drive->hasPlayableDisc() && m_drive->playMode == Mode::Playing)
        m_drive->playMode = Mode::Paused;
}

bool FakeCdDevice::resume()
{
    m_drive->log.emplace_back("resume");
    // A refused resume leaves the drive paused at the same place.
    if (!m_open || !m_drive->hasPlayableDisc() || m_drive->playMode != Mode::Paused ||
        m_drive->refuseResume)
        return false;
    m_drive->playMode = Mode::Playing;
    return true;
}

void FakeCdDevice::seek(TimeCode to)
{
    m_drive->log.push_back("seek " + describe(to));
    if (!m_open || !m_drive->hasPlayableDisc())
        return;
    m_drive->place = m_drive->sectorOf(to);
    // Seeking ends playback, so the caller must call play() to go on. A paused drive stays paused
    // at the new place and can still be resumed.
    if (m_drive->playMode == Mode::Playing)
        m_drive->playMode = Mode::Stopped;
}

void FakeCdDevice::seekToStart()
{
    m_drive->log.emplace_back("seek start");
    if (!m_open || !m_drive->hasPlayableDisc())
        return;
    m_drive->place = 0;
    if (m_drive->playMode == Mode::Playing)
        m_drive->playMode = Mode::Stopped;
}

bool FakeCdDevice::canEject()
{
    return m_open && m_drive->canEject;
}

void FakeCdDevice::eject()
{
    m_drive->log.emplace_back("eject");
    if (m_open && m_drive->canEject)
        m_drive->eject();
}

} // namespace fakedevice
