#pragma once
// What the desktop's media controls (MPRIS) see of the main window, read from the window and
// its control when asked: nothing here keeps player state of its own.

#include "cdaudio/disc/disc_units.h"
#include "player/tform1.h"

#include <QString>
#include <QVariantMap>

#include <cstdint>

namespace player
{

struct MprisView {
    // "Playing", "Paused" or "Stopped", as the window's status word says (a finished disc reads
    // Stopped); Stopped in the no-disc displays.
    QString playbackStatus;
    // While a disc is on display: Play is Control > Play then, which acts in every state
    // (playing already, it changes nothing). Pause goes with it, so that PlayPause is offered.
    bool canPlay = false;
    bool canPause = false;
    bool canGoNext = false;
    bool canGoPrevious = false;
    bool canSeek = false; // a disc is on display (the slider takes moves)
    QVariantMap metadata; // of the current track; empty without a disc
    friend bool operator==(const MprisView &, const MprisView &) = default;
};

MprisView mprisViewOf(const TForm1 &form);

// The current track, 1-based; 0 without a disc on display.
int currentTrack(const TForm1 &form);

// Microseconds from the start of its track to `place`.
std::int64_t microsecondsInTrack(cdaudio::TimeCode place);
std::int64_t microseconds(cdaudio::MsfCode length);

// Vinora's own object path for track `track` (MPRIS keeps /org/mpris for itself).
QString trackObjectPath(int track);

} // namespace player
