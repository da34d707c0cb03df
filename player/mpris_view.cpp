#include "player/mpris_view.h"

#include "player/player_state.h"
#include "player/track_titles.h"

#include <QDBusObjectPath>
#include <QStringList>
#include <QUrl>

namespace player
{

namespace
{

constexpr std::int64_t kMicrosecondsPerSecond = 1'000'000;

bool enabled(const TForm1 &form, platform::TMPBtnType button)
{
    return (form.Vinora->EnabledButtons() & platform::buttonBit(button)) != 0;
}

QVariantMap metadataOf(const TForm1 &form, int track)
{
    QVariantMap metadata;
    if (track == 0)
        return metadata;
    const TrackNames names = trackNames(form.Vinora->titles(), track);
    metadata.insert(QStringLiteral("mpris:trackid"),
                    QVariant::fromValue(QDBusObjectPath(trackObjectPath(track))));
    metadata.insert(
        QStringLiteral("mpris:length"),
        QVariant::fromValue(static_cast<qlonglong>(microseconds(form.Vinora->trackLength(track)))));
    metadata.insert(QStringLiteral("xesam:trackNumber"), track);
    metadata.insert(QStringLiteral("xesam:title"), names.title);
    if (!names.artist.isEmpty())
        metadata.insert(QStringLiteral("xesam:artist"), QStringList{names.artist});
    if (!names.album.isEmpty())
        metadata.insert(QStringLiteral("xesam:album"), names.album);
    if (!names.albumArtist.isEmpty())
        metadata.insert(QStringLiteral("xesam:albumArtist"), QStringList{names.albumArtist});
    const QString cover = form.Vinora->coverFile();
    if (!cover.isEmpty())
        metadata.insert(QStringLiteral("mpris:artUrl"), QUrl::fromLocalFile(cover).toString());
    return metadata;
}

} // namespace

int currentTrack(const TForm1 &form)
{
    // A device with no disc counts no tracks.
    if (!form.discOnDisplay())
        return 0;
    const int tracks = form.Vinora->device()->trackCount();
    const int track = cdaudio::unpackTimeCode(form.Vinora->position()).track;
    return track >= 1 && track <= tracks ? track : 0;
}

std::int64_t microsecondsInTrack(cdaudio::TimeCode place)
{
    const cdaudio::Tmsf at = cdaudio::unpackTimeCode(place);
    return (std::int64_t{at.minutes} * 60 + at.seconds) * kMicrosecondsPerSecond +
           std::int64_t{at.frames} * kMicrosecondsPerSecond / cdaudio::kSectorsPerSecond;
}

std::int64_t microseconds(cdaudio::MsfCode length)
{
    const cdaudio::Msf msf = cdaudio::unpackMsfCode(length);
    return (std::int64_t{msf.minutes} * 60 + msf.seconds) * kMicrosecondsPerSecond +
           std::int64_t{msf.frames} * kMicrosecondsPerSecond / cdaudio::kSectorsPerSecond;
}

QString trackObjectPath(int track)
{
    return QStringLiteral("/io/github/vinora/Vinora/track/%1").arg(track);
}

MprisView mprisViewOf(const TForm1 &form)
{
    MprisView view;
    const bool disc = form.discOnDisplay();
    // The word, not the device's mode: a device told where to wait while stopped is paused
    // there, and one that played to the end of the disc stands stopped at a place the window
    // still shows.
    if (disc && PlayStatus == kPlaying)
        view.playbackStatus = QStringLiteral("Playing");
    else if (disc && PlayStatus == kPaused)
        view.playbackStatus = QStringLiteral("Paused");
    else
        view.playbackStatus = QStringLiteral("Stopped");
    // As MPRIS asks, neither depends on whether the track plays (clients such as playerctl take
    // a player that cannot play for one with nothing to show, and skip its PlayPause).
    view.canPlay = disc;
    view.canPause = disc;
    view.canGoNext = enabled(form, platform::btNext);
    view.canGoPrevious = enabled(form, platform::btPrev);
    view.canSeek = form.ScrollBar1->isEnabled();
    view.metadata = metadataOf(form, currentTrack(form));
    return view;
}

} // namespace player
