#pragma once
// How the disc's titles name a track, for the track buttons and the desktop's media controls.

#include "cdaudio/disc/disc.h"

#include <QString>

namespace player
{

struct TrackNames {
    QString title;       // the track's title, else "Track N"
    QString artist;      // the track's performer, else the disc's; empty when neither is known
    QString album;       // the disc's title; empty when not known
    QString albumArtist; // the disc's performer; empty when not known
};

// Track `track` (1 = the disc's first) named from `titles`, which hold the text as UTF-8.
TrackNames trackNames(const cdaudio::DiscTitles &titles, int track);

// What a track button says of its track: "Title — Performer", or the title alone when no
// performer is known; empty when the disc has no titles or no such track.
QString trackButtonText(const cdaudio::DiscTitles &titles, int track);

// What a track button's tooltip shows of its track: trackButtonText() as rich text that shows
// it literally (a title "<b>bold</b>" stays as written), each part ("title", "performer") in a
// Unicode isolate of its own so that it keeps its own direction beside the other, laid out as a
// paragraph of `direction`. The tooltip wraps at a readable width; a part longer than
// kToolTipPartLength characters is cut there with an ellipsis (the accessible description keeps
// it whole), and a run too long for a line without a break gets places to break. Empty when
// trackButtonText() is.
inline constexpr int kToolTipPartLength = 300;
QString trackButtonToolTip(const cdaudio::DiscTitles &titles, int track,
                           Qt::LayoutDirection direction);

} // namespace player
