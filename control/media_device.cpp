#include "control/media_device.h"

#include "discnames/name_lookup.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <exception>
#include <thread>
#include <utility>

namespace control
{

// One beginOpen(): what the opening thread is given and gives back. The holder's thread reads
// what the thread wrote only once it has joined it.
struct MediaDevice::Opening {
    std::uint64_t serial = 0;
    OpenDone done;
    std::unique_ptr<cdaudio::CdDevice> device;
    std::optional<std::string> error;
    // Posted by the thread when it is done; made here, so that nothing of Qt is made off the
    // holder's thread.
    std::unique_ptr<QEvent> ended;
    std::thread thread;
};

namespace
{

// The end of the beginOpen() numbered `serial`, for the holder's thread.
class OpeningEnded : public QEvent
{
public:
    explicit OpeningEnded(std::uint64_t ofOpen) : QEvent(type()), serial(ofOpen) {}
    static QEvent::Type type()
    {
        static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
        return registered;
    }
    const std::uint64_t serial;
};

// Runs `step`: nothing, or the text of what it threw.
template <typename F> std::optional<std::string> failureOf(F &&step)
{
    try {
        step();
        return std::nullopt;
    } catch (const std::exception &e) {
        return std::string(e.what());
    } catch (...) {
        return std::string();
    }
}

} // namespace

MediaDevice::MediaDevice(DeviceFactory factory, QObject *parent)
    : QObject(parent), m_factory(std::move(factory))
{
}

MediaDevice::~MediaDevice()
{
    dropOpening();
    if (!m_device)
        return;
    try {
        m_device->close();
    } catch (...) {
        // A device that fails to close is gone with the holder all the same.
    }
}

cdaudio::CdDevice &MediaDevice::requireOpen()
{
    if (!m_device)
        throw EMCIDeviceError("No MCI device open");
    return *m_device;
}

std::unique_ptr<cdaudio::CdDevice> MediaDevice::makeDevice()
{
    std::unique_ptr<cdaudio::CdDevice> device = m_factory ? m_factory() : nullptr;
    if (!device)
        throw EMCIDeviceError("No CD audio device");
    if (m_names)
        m_names->setSettings(m_lookupSettings());
    return device;
}

void MediaDevice::adopt(std::unique_ptr<cdaudio::CdDevice> device)
{
    device->setVolume(m_volume);
    m_device = std::move(device);
    ++m_held;
    m_titlesIn = false;
    // The titles are asked for only now that the device is the holder's: their news, and the
    // lookup of names it may start, find it here however soon the device reads them.
    if (m_readTitles)
        askForTitles();
    Q_EMIT titlesChanged();
}

void MediaDevice::open()
{
    close();
    std::unique_ptr<cdaudio::CdDevice> device = makeDevice();
    try {
        device->open();
    } catch (const cdaudio::DeviceError &e) {
        throw EMCIDeviceError(e.what());
    }
    adopt(std::move(device));
}

void MediaDevice::beginOpen(OpenDone done)
{
    // Whatever fails here is reported as the open's end, like a failed open.
    std::optional<std::string> failure = failureOf([this] { close(); });
    m_opening = std::make_unique<Opening>();
    Opening &job = *m_opening;
    job.serial = ++m_openings;
    job.done = std::move(done);
    if (!failure)
        failure = failureOf([&] { job.device = makeDevice(); });
    if (!failure) {
        failure = failureOf([&] {
            job.ended = std::make_unique<OpeningEnded>(job.serial);
            job.thread = std::thread([this, &job] {
                job.error = failureOf([&] { job.device->open(); });
                // Safe from here: the holder joins this thread before it goes or drops the
                // open, and the posted event goes with the holder.
                QCoreApplication::postEvent(this, job.ended.release());
            });
        });
    }
    if (failure) {
        job.error = std::move(failure);
        QCoreApplication::postEvent(this, new OpeningEnded(job.serial));
    }
}

bool MediaDevice::event(QEvent *event)
{
    if (event->type() != OpeningEnded::type())
        return QObject::event(event);
    finishOpening(static_cast<OpeningEnded *>(event)->serial);
    return true;
}

void MediaDevice::finishOpening(std::uint64_t serial)
{
    if (!m_opening || m_opening->serial != serial)
        return; // dropped already
    const std::unique_ptr<Opening> job = std::move(m_opening);
    if (job->thread.joinable())
        job->thread.join();
    // This runs from the event loop, which nothing may throw into: a device that cannot be
    // taken on ends the open as one that could not be opened.
    std::optional<std::string> error = std::move(job->error);
    if (!error) {
        error = failureOf([&] { adopt(std::move(job->device)); });
        if (error)
            failureOf([this] { close(); });
    }
    job->device.reset();
    job->done(error);
}

void MediaDevice::dropOpening()
{
    if (!m_opening)
        return;
    const std::unique_ptr<Opening> job = std::move(m_opening);
    if (job->device)
        job->device->stopOpening();
    if (job->thread.joinable())
        job->thread.join();
}

void MediaDevice::close()
{
    dropOpening();
    if (!m_device)
        return;
    // Forget the device before closing it, so that a failing close still leaves us closed.
    const std::unique_ptr<cdaudio::CdDevice> device = std::move(m_device);
    discChanged(); // the device gone: no disc
    device->close();
    Q_EMIT titlesChanged();
}

void MediaDevice::askForTitles()
{
    // Called from the device's thread; the news reaches the holder on its own thread, and not
    // at all once the holder is gone (it outlives its device).
    const std::uint64_t held = m_held;
    m_device->requestTitles([this, held] {
        QMetaObject::invokeMethod(
            this, [this, held] { deviceTitlesIn(held); }, Qt::QueuedConnection);
    });
    m_device->watchDisc([this, held] {
        QMetaObject::invokeMethod(
            this,
            [this, held] {
                if (held == m_held && m_device)
                    discChanged();
            },
            Qt::QueuedConnection);
    });
}

void MediaDevice::discChanged()
{
    if (m_names)
        m_names->discIs(discToc());
}

void MediaDevice::deviceTitlesIn(std::uint64_t held)
{
    // News that comes after its device was closed speaks of no disc held now.
    if (held != m_held || !m_device)
        return;
    m_titlesIn = true;
    lookUpIfUntitled();
    Q_EMIT titlesChanged();
}

void MediaDevice::lookUpIfUntitled()
{
    if (m_names && m_device && m_titlesIn && m_device->titles().empty())
        m_names->lookUp(m_device->toc());
}

cdaudio::Toc MediaDevice::discToc() const
{
    return m_device ? m_device->toc() : cdaudio::Toc{};
}

void MediaDevice::lookUpNames(std::function<discnames::LookupSettings()> settings)
{
    if (m_names)
        return;
    m_lookupSettings = std::move(settings);
    m_names = std::make_unique<discnames::NameLookup>();
    m_names->setSettings(m_lookupSettings());
    connect(m_names.get(), &discnames::NameLookup::namesChanged, this, &MediaDevice::titlesChanged);
    if (m_readTitles)
        lookUpIfUntitled(); // titles asked for before: now if they are in, else once they are
    else
        readTitles();
}

void MediaDevice::readTitles()
{
    if (m_readTitles)
        return;
    m_readTitles = true;
    if (m_device) {
        askForTitles();
        Q_EMIT titlesChanged();
    }
}

void MediaDevice::setVolume(double volume)
{
    m_volume = std::clamp(volume, 0.0, 1.0);
    if (m_device)
        m_device->setVolume(m_volume);
}

// The one place where a disc's own titles and its looked-up names meet.
cdaudio::DiscTitles MediaDevice::titles() const
{
    if (!m_device)
        return {};
    cdaudio::DiscTitles own = m_device->titles();
    if (!own.empty() || !m_names)
        return own;
    return m_names->titlesFor(m_device->toc());
}

QString MediaDevice::coverFile() const
{
    if (!m_device || !m_names || !m_device->titles().empty())
        return {};
    return m_names->coverFor(m_device->toc());
}

TMPModes MediaDevice::mode() const
{
    return m_device ? static_cast<TMPModes>(m_device->mode()) : mpNotReady;
}

cdaudio::MsfCode MediaDevice::length()
{
    return requireOpen().length();
}

int MediaDevice::trackCount()
{
    return requireOpen().trackCount();
}

cdaudio::TimeCode MediaDevice::position() const
{
    return m_device ? m_device->position() : cdaudio::TimeCode{};
}

cdaudio::MsfCode MediaDevice::trackLength(int track)
{
    return requireOpen().trackLength(track);
}

cdaudio::TimeCode MediaDevice::trackStart(int track) const
{
    return m_device ? m_device->trackStart(track) : cdaudio::TimeCode{};
}

bool MediaDevice::play()
{
    cdaudio::CdDevice &device = requireOpen();
    return device.play(std::exchange(m_startPos, std::nullopt));
}

void MediaDevice::stop()
{
    requireOpen().stop();
}

void MediaDevice::pauseOnly()
{
    requireOpen().pause();
}

void MediaDevice::pauseOrResume()
{
    cdaudio::CdDevice &device = requireOpen();
    switch (mode()) {
    case mpPlaying:
        device.pause();
        break;
    case mpPaused:
        if (!device.resume())
            play();
        break;
    default:
        break;
    }
}

void MediaDevice::seekToStart()
{
    requireOpen().seekToStart();
}

void MediaDevice::seekTo(cdaudio::TimeCode v)
{
    requireOpen().seek(v);
}

void MediaDevice::goToTrackStart(cdaudio::TimeCode start)
{
    if (mode() == mpPlaying) {
        m_startPos = start;
        play();
    } else {
        requireOpen().seek(start);
    }
}

void MediaDevice::next()
{
    cdaudio::CdDevice &device = requireOpen();
    const int current = cdaudio::unpackTimeCode(device.position()).track;
    const int target = current < device.trackCount() ? current + 1 : current;
    goToTrackStart(device.trackStart(target));
}

void MediaDevice::previous()
{
    cdaudio::CdDevice &device = requireOpen();
    const cdaudio::Tmsf place = cdaudio::unpackTimeCode(device.position());
    cdaudio::TimeCode start = device.trackStart(place.track);
    const cdaudio::Tmsf trackBegin = cdaudio::unpackTimeCode(start);
    // Within the first second of a track the user means the track before it.
    if (place.track > 1 && place.minutes == trackBegin.minutes &&
        place.seconds == trackBegin.seconds)
        start = device.trackStart(place.track - 1);
    goToTrackStart(start);
}

void MediaDevice::eject()
{
    // The disc's lookup stops when the device sees the tray open (discChanged()).
    cdaudio::CdDevice &device = requireOpen();
    if (device.canEject())
        device.eject();
}

} // namespace control
