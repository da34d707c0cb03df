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

// `text` as a tooltip that shows it literally: Qt renders a tooltip that looks like markup (a
// title "<b>bold</b>") as rich text, so such a text comes back escaped inside a paragraph that
// keeps its spaces; any other text comes back as it is.
QString plainToolTip(const QString &text);

} // namespace player
