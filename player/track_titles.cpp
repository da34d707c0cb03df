#include "player/track_titles.h"

#include <QTextBoundaryFinder>

#include <vector>

namespace player
{

namespace
{

QString text(const std::string &utf8)
{
    return QString::fromStdString(utf8);
}

// The longest run of characters a tooltip line holds without a place to break it, and the
// longest tooltip kept on one line.
constexpr int kLongestUnbrokenRun = 40;
constexpr int kShortLine = 60;

// Where each character (grapheme) of `part` begins, and its end.
std::vector<qsizetype> graphemeStarts(const QString &part)
{
    std::vector<qsizetype> starts;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, part);
    for (qsizetype at = 0; at >= 0; at = graphemes.toNextBoundary())
        starts.push_back(at);
    return starts;
}

// `part` cut to kToolTipPartLength characters, with an ellipsis when it was longer.
QString shortened(const QString &part)
{
    const std::vector<qsizetype> starts = graphemeStarts(part);
    if (starts.size() <= static_cast<std::size_t>(kToolTipPartLength) + 1)
        return part;
    return part.left(starts[kToolTipPartLength]) + QChar(0x2026);
}

// `part` with a zero-width space wherever a run of kLongestUnbrokenRun characters has no place
// to break a line.
QString breakable(const QString &part)
{
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, part);
    const std::vector<qsizetype> starts = graphemeStarts(part);
    QString out;
    int run = 0;
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
        breaks.setPosition(starts[i]);
        if (breaks.isAtBoundary())
            run = 0;
        if (run == kLongestUnbrokenRun) {
            out += QChar(0x200B);
            run = 0;
        }
        out += part.mid(starts[i], starts[i + 1] - starts[i]);
        ++run;
    }
    return out;
}

// A part of a tooltip in an isolate (FIRST STRONG ISOLATE ... POP DIRECTIONAL ISOLATE): its
// direction is its own first strong letter's, and it leaves the rest of the line alone.
QString isolated(const QString &part)
{
    return QChar(0x2068) + breakable(shortened(part)) + QChar(0x2069);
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

QString trackButtonToolTip(const cdaudio::DiscTitles &titles, int track,
                           Qt::LayoutDirection direction)
{
    if (trackButtonText(titles, track).isEmpty())
        return {};
    const TrackNames names = trackNames(titles, track);
    QString line = isolated(names.title);
    if (!names.artist.isEmpty())
        line += QStringLiteral(" \u2014 ") + isolated(names.artist);
    // Spaces stay as written. Qt wraps a rich-text tooltip, a short one too (into a block a
    // quarter as wide as a long one's): a short line is kept whole.
    const bool shortLine = graphemeStarts(line).size() <= kShortLine + 1;
    return QStringLiteral("<p dir=\"%1\" style=\"white-space:%2\">")
               .arg(direction == Qt::RightToLeft ? QLatin1String("rtl") : QLatin1String("ltr"),
                    shortLine ? QLatin1String("pre") : QLatin1String("pre-wrap")) +
           line.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace player
