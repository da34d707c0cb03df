#include "player/player_rules.h"

#include "player/player_state.h"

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
    return position == 1 ? StoppedButtons : PlayingButtons;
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

} // namespace player
