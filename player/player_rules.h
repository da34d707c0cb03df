#pragma once
// The main window's rules that need no widget: clock text, the summary line, the track
// panel's heights, the slider's place, and which buttons a state enables.

#include "cdaudio/disc/disc_units.h"
#include "control/tmediaplayer.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace player
{

// Minutes in decimal, ":", and the first two characters of the seconds in decimal with a "0"
// before a single digit: 4:05, 12:30, and 255:25 for 255 seconds.
QString ClockText(std::uint8_t minutes, std::uint8_t seconds);

// "12 Tracks, Total Length 45:07".
QString summaryLine(int tracks, std::uint8_t minutes, std::uint8_t seconds);

// The window's heights are the outer heights of the platform the window was designed on:
// title bar, menu bar and frame took this much of them (233 outer for a 184-pixel client).
inline constexpr int kDesignFrameHeight = 49;
inline constexpr int kClientWidth = 212;
constexpr int clientHeightFor(int outerHeight)
{
    return outerHeight - kDesignFrameHeight;
}

inline constexpr int kTrackButtons = 40;

// How often Timer1 polls the device while the window is up.
inline constexpr std::chrono::milliseconds kPollInterval{950};

struct TrackPanelLayout {
    int visibleButtons = 0; // buttons 1..visibleButtons are shown
    int panelHeight = 0;
    int outerHeight = 0;  // the window's, as above
    QString overflowLine; // Label3: the tracks beyond the fortieth
};

// One 17-pixel row per ten tracks begun, one more row for the overflow line from 41 tracks
// on, and a collapsed panel (window 155 high) for none.
TrackPanelLayout trackPanelLayout(int tracks);

// Index among the track panel's children of the button a tick presses for track `track`:
// the last button for tracks beyond it, none (-1) for track 0.
int pressedButtonIndex(int track);

// A slider place in seconds as minutes and seconds, each held in 8 bits.
struct SliderClock {
    std::uint8_t minutes = 0;
    std::uint8_t seconds = 0;
};
SliderClock sliderClock(int scrollPos);

// Where the end of a slider move seeks to: the track of `trackPlace`, the slider's minutes
// and seconds, and the frame of `framePlace`.
cdaudio::TimeCode sliderTarget(cdaudio::TimeCode trackPlace, cdaudio::TimeCode framePlace,
                               int scrollPos);

// A start-up that finds the disc anywhere but its very start (position 1: track 1, 0:00,
// frame 0) takes it for playing.
platform::TButtonSet startupButtons(cdaudio::TimeCode position);

// After a slider seek: the set to enable for `status`, none for a finished disc, whose buttons
// stay as they were.
std::optional<platform::TButtonSet> buttonsAfterSeek(const QString &status);

// What the window shows after a command failed (a play with no sound output) on a device that
// stands in `mode`, the status word having been `status`: a playing device keeps the word (the
// tick sets it), a paused one reads " Paused", and any other stands stopped, as " Stopped"
// unless the disc had finished.
struct StandingDisplay {
    platform::TButtonSet buttons = 0;
    QString status;
};
StandingDisplay displayAfterFailure(control::TMPModes mode, const QString &status);

// Where the window opens for a stored place: each value as stored, one outside the range of
// int counting as absent (100); but a window of `size` there that would lie wholly outside
// every screen in `screens` opens at (100, 100). With no screens known, as stored.
QPoint openingPlace(long left, long top, QSize size, const QList<QRect> &screens);

} // namespace player
