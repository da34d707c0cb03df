#pragma once
// The state the main window's handlers share. Module-level on purpose: every handler of the
// window reads and writes it, and nothing else does. User-interface thread only, no locks.

#include "control/tmediaplayer.h"

#include <QLatin1String>
#include <QString>

namespace player
{

// The status word shown after the track number; each begins with a space. Empty until the
// first successful start-up.
extern QString PlayStatus;
// The track whose length is on display. A start-up sets it to 999, which no track number
// equals, so the first tick after it always loads a length.
extern int LastTrack;
// The track count read at the last successful start-up; a tick that reads another count takes
// the disc for changed or gone.
extern int DiscTracks;

// Back to the values the program starts with: PlayStatus empty, LastTrack and DiscTracks 0.
void resetPlayerState();

inline constexpr int kNoTrackOnDisplay = 999;

inline constexpr QLatin1String kStopped{" Stopped"};
inline constexpr QLatin1String kPlaying{" Playing"};
inline constexpr QLatin1String kPaused{" Paused"};
inline constexpr QLatin1String kFinished{" Finished"};

// The control's enabled buttons in each state of the player.
inline constexpr platform::TButtonSet StoppedButtons =
    platform::buttonBit(platform::btPlay) | platform::buttonBit(platform::btNext) |
    platform::buttonBit(platform::btPrev) | platform::buttonBit(platform::btEject);
inline constexpr platform::TButtonSet PausedButtons =
    StoppedButtons | platform::buttonBit(platform::btStop);
inline constexpr platform::TButtonSet PlayingButtons =
    platform::buttonBit(platform::btPause) | platform::buttonBit(platform::btStop) |
    platform::buttonBit(platform::btNext) | platform::buttonBit(platform::btPrev) |
    platform::buttonBit(platform::btEject);
inline constexpr platform::TButtonSet NoButtons = 0;

} // namespace player
