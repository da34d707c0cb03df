#include "player/player_rules.h"

#include "player/player_state.h"

#include <algorithm>
#include <limits>

namespace player
{

QString ClockText(std::uint8_t minutes, std::uint8_t seconds)
{
    QString secondsText = QString::number(seconds).left(2);
    if (seconds < 10)
        secondsText.prepend(QLatin1Char('0'));
    return QString::number(minutes) + QLatin1Char(':') + secondsText;
}

QString summaryLine(int tracks, std::uint8_t minutes, std::uint8_t seconds)
{
    return QString::number(tracks) + QLatin1String(" Tracks, Total Length ") +
           ClockText(minutes, seconds);
}

TrackPanelLayout trackPanelLayout(int tracks)
{
    TrackPanelLayout layout;
    if (tracks <= 0) {
        layout.outerHeight = 155;
        return layout;
    }
    layout.visibleButtons = tracks < kTrackButtons ? tracks : kTrackButtons;
    const int rows = tracks > 50 ? 49 : tracks - 1;
    layout.panelHeight = rows / 10 * 17 + 23;
    layout.outerHeight = layout.panelHeight + 160;
    if (tracks == kTrackButtons + 1)
        layout.overflowLine = QStringLiteral("1 more track.  Use top controls.");
    else if (tracks > kTrackButtons + 1)
        layout.overflowLine = QString::number(tracks - kTrackButtons) +
                              QLatin1String(" more tracks.  Use top controls.");
    return layout;
}

int pressedButtonIndex(int track)
{
    if (track > kTrackButtons)
        return kTrackButtons - 1;
    return track - 1;
}

SliderClock sliderClock(int scrollPos)
{
    return {static_cast<std::uint8_t>(scrollPos / 60), static_cast<std::uint8_t>(scrollPos % 60)};
}

cdaudio::TimeCode sliderTarget(cdaudio::TimeCode trackPlace, cdaudio::TimeCode framePlace,
                               int scrollPos)
{
    const SliderClock clock = sliderClock(scrollPos);
    return cdaudio::packTimeCode(cdaudio::unpackTimeCode(trackPlace).track, clock.minutes,
                                 clock.seconds, cdaudio::unpackTimeCode(framePlace).frames);
}

platform::TButtonSet startupButtons(cdaudio::TimeCode position)
{
    return position == cdaudio::packTimeCode(1, 0, 0, 0) ? StoppedButtons : PlayingButtons;
}

std::optional<platform::TButtonSet> buttonsAfterSeek(const QString &status)
{
    if (status == kPlaying)
        return PlayingButtons;
    if (status == kStopped)
        return StoppedButtons;
    if (status == kPaused)
        return PausedButtons;
    return std::nullopt;
}

StandingDisplay displayAfterFailure(control::TMPModes mode, const QString &status)
{
    switch (mode) {
    case control::mpPlaying:
        return {PlayingButtons, status};
    case control::mpPaused:
        return {PausedButtons, kPaused};
    default:
        return {StoppedButtons, status == kFinished ? QString(kFinished) : QString(kStopped)};
    }
}

QPoint openingPlace(long left, long top, QSize size, const QList<QRect> &screens)
{
    constexpr int defaultPlace = 100;
    const auto asInt = [](long value) {
        return value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()
                   ? defaultPlace
                   : static_cast<int>(value);
    };
    const QPoint stored(asInt(left), asInt(top));
    // In 64 bits: a place near the limits of int must not overflow its far edge.
    const auto overlaps = [&](const QRect &screen) {
        const std::int64_t x = stored.x();
        const std::int64_t y = stored.y();
        return x < std::int64_t{screen.x()} + screen.width() && x + size.width() > screen.x() &&
               y < std::int64_t{screen.y()} + screen.height() && y + size.height() > screen.y();
    };
    if (screens.isEmpty() || std::any_of(screens.begin(), screens.end(), overlaps))
        return stored;
    return {defaultPlace, defaultPlace};
}

} // namespace player
