// The position slider: the time label follows the thumb, and the end of a move seeks.

#include "player/player_rules.h"
#include "player/player_state.h"
#include "player/tform1.h"

#include <QLabel>
#include <QTimer>

namespace player
{

void TForm1::ScrollBar1Scroll(QObject * /*Sender*/, platform::TScrollCode ScrollCode,
                              int &ScrollPos)
{
    // Off and on again restarts the interval: no tick while scroll events keep coming.
    Timer1->stop();
    const SliderClock clock = sliderClock(ScrollPos);
    setLabelText(Timelabel, ClockText(clock.minutes, clock.seconds));

    if (ScrollCode == platform::scEndScroll) {
        const cdaudio::TimeCode trackPlace = Vinora->position();
        const cdaudio::TimeCode framePlace = Vinora->position();
        Vinora->pauseOnly();
        Vinora->seekTo(sliderTarget(trackPlace, framePlace, ScrollPos));
        Vinora->setFocus();
        if (PlayStatus == kPlaying)
            Vinora->play();
        // A finished disc stays paused at the new place, its buttons as they were.
        if (const auto buttons = buttonsAfterSeek(PlayStatus))
            Vinora->setEnabledButtons(*buttons);
    }
    Timer1->start();
}

} // namespace player
