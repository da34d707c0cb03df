#include "cdaudio/cd_audio_device.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace cdaudio
{

namespace
{

SectorAddress startOf(const TocTrack &track)
{
    return SectorAddress{track.start};
}

// Index of the track holding `sector` (the first track for a sector before it).
std::size_t trackIndexAt(const Toc &toc, SectorAddress sector)
{
    std::size_t index = 0;
    for (std::size_t i = 0; i < toc.tracks.size(); ++i) {
        if (startOf(toc.tracks[i]) <= sector)
            index = i;
    }
    return index;
}

SectorAddress nextStart(const Toc &toc, std::size_t index)
{
    return index + 1 < toc.tracks.size() ? startOf(toc.tracks[index + 1])
                                         : SectorAddress{toc.leadout};
}

// Sectors from the track's start to the next track's start, or fewer when the disc says the
// track ends sooner.
std::int32_t trackSectors(const Toc &toc, std::size_t index)
{
    const TocTrack &track = toc.tracks[index];
    const std::int32_t span = std::max(0, nextStart(toc, index) - startOf(track));
    return track.sectors > 0 && track.sectors < span ? track.sectors : span;
}

SectorAddress trackEnd(const Toc &toc, std::size_t index)
{
    return startOf(toc.tracks[index]) + trackSectors(toc, index);
}

// Where a play starting at `sector` (an audio track) stops: the end of the last audio track
// before the next data track or the lead-out.
SectorAddress playEnd(const Toc &toc, SectorAddress sector)
{
    std::size_t index = trackIndexAt(toc, sector);
    while (index + 1 < toc.tracks.size() && toc.tracks[index + 1].audio)
        ++index;
    return trackEnd(toc, index);
}

// True while some audio lies at or after `sector`.
bool audioAhead(const Toc &toc, SectorAddress sector)
{
    for (std::size_t i = 0; i < toc.tracks.size(); ++i) {
        if (toc.tracks[i].audio && sector < trackEnd(toc, i))
            return true;
    }
    return false;
}

bool audioAt(const Toc &toc, SectorAddress sector)
{
    return toc.tracks[trackIndexAt(toc, sector)].audio;
}

// The start of the first audio track that begins at or after `sector`.
std::optional<SectorAddress> audioSectorFrom(const Toc &toc, SectorAddress sector)
{
    for (const TocTrack &track : toc.tracks) {
        if (track.audio && startOf(track) >= sector)
            return startOf(track);
    }
    return std::nullopt;
}

std::optional<SectorAddress> firstAudioSector(const Toc &toc)
{
    return audioSectorFrom(toc, SectorAddress{std::numeric_limits<std::int32_t>::min()});
}

// The sector a TimeCode names, or nothing for a track the disc lacks or a place past the end.
std::optional<SectorAddress> sectorNamed(const Toc &toc, TimeCode code)
{
    const Tmsf t = unpackTimeCode(code);
    if (t.track < 1 || t.track > toc.tracks.size())
        return std::nullopt;
    const SectorAddress sector =
        startOf(toc.tracks[t.track - 1]) +
        (t.minutes * 60 * kSectorsPerSecond + t.seconds * kSectorsPerSecond + t.frames);
    if (sector > SectorAddress{toc.leadout})
        return std::nullopt;
    return sector;
}

TimeCode timeCodeAt(const Toc &toc, FramePlace place)
{
    if (toc.tracks.empty())
        return TimeCode{};
    const SectorAddress sector = sectorOf(place);
    const std::size_t index = trackIndexAt(toc, sector);
    const Msf msf = msfFromSectors(sector - startOf(toc.tracks[index]));
    return packTimeCode(static_cast<unsigned>(index + 1), msf.minutes, msf.seconds, msf.frames);
}

MsfCode msfCodeOf(std::int64_t sectors)
{
    return packMsfCode(msfFromSectors(sectors));
}

std::string playErrorText(const AudioOutputError &e)
{
    return std::string("Cannot play the CD: ") + e.what();
}

} // namespace

CdAudioDevice::CdAudioDevice(DiscOpener openDisc, OutputFactory makeOutput,
                             PlaybackEngine::Options options)
    : CdAudioDevice(
          [openDisc = std::move(openDisc)](std::stop_token) -> std::unique_ptr<Disc> {
              return openDisc ? openDisc() : nullptr;
          },
          std::move(makeOutput), options)
{
}

CdAudioDevice::CdAudioDevice(StoppableDiscOpener openDisc, OutputFactory makeOutput,
                             PlaybackEngine::Options options)
    : m_openDisc(std::move(openDisc)), m_makeOutput(std::move(makeOutput)), m_options(options)
{
}

CdAudioDevice::~CdAudioDevice() = default;

void CdAudioDevice::open()
{
    close();
    std::unique_ptr<Disc> disc;
    try {
        disc = m_openDisc ? m_openDisc(m_stopOpening.get_token()) : nullptr;
    } catch (const std::exception &e) {
        const std::string text = e.what();
        throw DeviceError(text.empty() ? std::string("No CD drive found") : text);
    }
    if (!disc)
        throw DeviceError("No CD drive found");

    DiscStatus status;
    try {
        status.media = disc->mediaState();
        disc->mediaChanged(); // what is in now is the starting point
        if (status.media == MediaState::Ready)
            status.toc = disc->readToc();
    } catch (const std::exception &) {
        status = DiscStatus{}; // not ready: the monitor keeps looking
    }
    if (status.media == MediaState::Ready && status.toc.tracks.empty())
        status.media = MediaState::NotReady;
    m_engine = std::make_unique<PlaybackEngine>(std::move(disc), std::move(status), m_makeOutput,
                                                m_options);
    if (m_onTitles)
        m_engine->requestTitles(m_onTitles);
    if (m_onChange)
        m_engine->watchChanges(m_onChange);
    m_engine->setVolume(m_volume);
}

void CdAudioDevice::stopOpening()
{
    m_stopOpening.request_stop();
}

void CdAudioDevice::close()
{
    m_engine.reset();
}

bool CdAudioDevice::isOpen() const
{
    return m_engine != nullptr;
}

Toc CdAudioDevice::readyToc() const
{
    if (!m_engine)
        return {};
    DiscStatus status = m_engine->discStatus();
    return status.media == MediaState::Ready ? std::move(status.toc) : Toc{};
}

Mode CdAudioDevice::mode()
{
    if (!m_engine)
        return Mode::NotReady;
    switch (m_engine->discStatus().media) {
    case MediaState::Ready:
        break;
    case MediaState::TrayOpen:
        return Mode::Open;
    default:
        return Mode::NotReady;
    }
    switch (m_engine->state()) {
    case PlaybackState::Playing:
        return Mode::Playing;
    case PlaybackState::Paused:
        return Mode::Paused;
    case PlaybackState::Stopped:
        break;
    }
    return Mode::Stopped;
}

MsfCode CdAudioDevice::length()
{
    const Toc toc = readyToc();
    return toc.tracks.empty() ? MsfCode{}
                              : msfCodeOf(SectorAddress{toc.leadout} - startOf(toc.tracks.front()));
}

int CdAudioDevice::trackCount()
{
    return static_cast<int>(readyToc().tracks.size());
}

MsfCode CdAudioDevice::trackLength(int track)
{
    const Toc toc = readyToc();
    if (track < 1 || static_cast<std::size_t>(track) > toc.tracks.size())
        return MsfCode{};
    return msfCodeOf(trackSectors(toc, static_cast<std::size_t>(track - 1)));
}

TimeCode CdAudioDevice::trackStart(int track)
{
    const Toc toc = readyToc();
    if (track < 1 || static_cast<std::size_t>(track) > toc.tracks.size())
        return TimeCode{};
    return packTimeCode(static_cast<unsigned>(track), 0, 0, 0);
}

TimeCode CdAudioDevice::position()
{
    const Toc toc = readyToc();
    return toc.tracks.empty() ? TimeCode{} : timeCodeAt(toc, m_engine->position());
}

bool CdAudioDevice::play(std::optional<TimeCode> from)
{
    const Toc toc = readyToc();
    if (toc.tracks.empty())
        return false;
    if (!from)
        return playOn(toc);
    const auto sector = sectorNamed(toc, *from);
    if (!sector || !audioAt(toc, *sector))
        return false;
    startPlayAt(toc, *sector);
    return true;
}

bool CdAudioDevice::playOn(const Toc &toc)
{
    const PlaybackState state = m_engine->state();
    if (state == PlaybackState::Playing)
        return true;
    const FramePlace place = m_engine->position();
    const SectorAddress sector = sectorOf(place);
    if (!audioAhead(toc, sector)) {
        // At the end of the disc's audio: from the top.
        const auto first = firstAudioSector(toc);
        if (first)
            startPlayAt(toc, *first);
        return first.has_value();
    }
    if (!audioAt(toc, sector)) {
        // Standing in a data track (the start of a mixed-mode disc, say): Play means the music,
        // so it starts at the next audio track. A place asked for in a data track is refused.
        const auto next = audioSectorFrom(toc, sector);
        if (next)
            startPlayAt(toc, *next);
        return next.has_value();
    }
    const FramePlace end = placeOf(playEnd(toc, sector));
    if (state != PlaybackState::Paused) {
        startPlay(place, end);
        return true;
    }
    try {
        return m_engine->resume(end);
    } catch (const AudioOutputError &e) {
        throw DeviceError(playErrorText(e));
    }
}

void CdAudioDevice::startPlayAt(const Toc &toc, SectorAddress sector)
{
    startPlay(placeOf(sector), placeOf(playEnd(toc, sector)));
}

void CdAudioDevice::startPlay(FramePlace from, FramePlace end)
{
    try {
        m_engine->play(from, end);
    } catch (const AudioOutputError &e) {
        throw DeviceError(playErrorText(e));
    }
}

void CdAudioDevice::stop()
{
    if (m_engine)
        m_engine->stop();
}

void CdAudioDevice::pause()
{
    if (!readyToc().tracks.empty())
        m_engine->pause();
}

bool CdAudioDevice::resume()
{
    if (!m_engine || m_engine->state() != PlaybackState::Paused)
        return false;
    return play(std::nullopt);
}

void CdAudioDevice::seek(TimeCode to)
{
    const Toc toc = readyToc();
    if (const auto sector = sectorNamed(toc, to))
        m_engine->seek(placeOf(*sector));
}

void CdAudioDevice::seekToStart()
{
    const Toc toc = readyToc();
    if (!toc.tracks.empty())
        m_engine->seek(placeOf(startOf(toc.tracks.front())));
}

bool CdAudioDevice::canEject()
{
    return m_engine != nullptr;
}

void CdAudioDevice::eject()
{
    if (m_engine)
        m_engine->eject();
}

PlaybackStats CdAudioDevice::stats() const
{
    return m_engine ? m_engine->stats() : PlaybackStats{};
}

void CdAudioDevice::requestTitles(std::function<void()> onRead)
{
    m_onTitles = onRead ? std::move(onRead) : [] {
    };
    if (m_engine)
        m_engine->requestTitles(m_onTitles);
}

void CdAudioDevice::watchDisc(std::function<void()> onChange)
{
    m_onChange = std::move(onChange);
    if (m_engine && m_onChange)
        m_engine->watchChanges(m_onChange);
}

void CdAudioDevice::setVolume(double volume)
{
    m_volume = volume;
    if (m_engine)
        m_engine->setVolume(volume);
}

DiscTitles CdAudioDevice::titles()
{
    return m_engine ? m_engine->titles() : DiscTitles{};
}

std::unique_ptr<CdDevice> makeCdAudioDevice(std::string source, OutputFactory makeOutput,
                                            PlaybackEngine::Options options)
{
    return std::make_unique<CdAudioDevice>(
        StoppableDiscOpener([source = std::move(source)](std::stop_token stop) {
            return openDisc(source, std::move(stop));
        }),
        std::move(makeOutput), options);
}

std::unique_ptr<CdDevice> makeCdAudioDevice(DiscOpener openDisc, OutputFactory makeOutput)
{
    return std::make_unique<CdAudioDevice>(std::move(openDisc), std::move(makeOutput));
}

} // namespace cdaudio
