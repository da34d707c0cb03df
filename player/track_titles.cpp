#include "player/track_titles.h"

#include <QTextDocument>

namespace player
{

namespace
{

QString text(const std::string &utf8)
{
    return QString::fromStdString(utf8);
}

} // namespace

TrackNames trackNames(const cdaudio::DiscTitles &titles, int track)
{
    TrackNames names;
    const bool known = track >= 1 && static_cast<std::size_t>(track) <= titles.tracks.size();
    const cdaudio::TitleFields own =
        known ? titles.tracks[static_cast<std::size_t>(track - 1)] : cdaudio::TitleFields{};
    names.title = own.title.empty() ? QStringLiteral("Track %1").arg(track) : text(own.title);
    names.artist = text(own.performer.empty() ? titles.disc.performer : own.performer);
    names.album = text(titles.disc.title);
    names.albumArtist = text(titles.disc.performer);
    return names;
}

QString trackButtonText(const cdaudio::DiscTitles &titles, int track)
{
    if (titles.empty() || track < 1 || static_cast<std::size_t>(track) > titles.tracks.size())
        return {};
    const TrackNames names = trackNames(titles, track);
    if (names.artist.isEmpty())
        return names.title;
    return names.title + QStringLiteral(" \u2014 ") + names.artist;
}

QString plainToolTip(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

} // namespace player
