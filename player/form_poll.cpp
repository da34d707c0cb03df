// The 950 ms poll: the window follows what the device is doing.

#include "player/player_rules.h"
#include "player/player_state.h"
#include "player/tform1.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace player
{

using control::TMPModes;

void TForm1::Timer1Timer(QObject * /*Sender*/)
{
    if (Vinora->mode() == TMPModes::mpPlaying)
        PlayStatus = kPlaying;
    const int track = cdaudio::unpackTimeCode(Vinora->position()).track;
    setLabelText(Label1, QLatin1String("Track ") + QString::number(track) + PlayStatus);

    if (track != LastTrack) {
        const cdaudio::Msf length = cdaudio::unpackMsfCode(Vinora->trackLength(track));
        setLabelText(Lengthlabel, ClockText(length.minutes, length.seconds));
        LastTrack = track;
        // A maximum below the slider's place brings the place within it.
        ScrollBar1->setMaximum(length.minutes * 60 + length.seconds);
        const int index = pressedButtonIndex(track);
        if (index >= 0) {
            // Checking it releases the other button and runs no click handler.
            if (auto *button =
                    qobject_cast<TSpeedButton *>(m_panelChildren[static_cast<size_t>(index)]))
                button->setChecked(true);
        }
    }

    const cdaudio::Tmsf place = cdaudio::unpackTimeCode(Vinora->position());
    // A thumb held down stays under the mouse with its second in the time label: its release
    // seeks to where it was let go.
    if (!ScrollBar1->isSliderDown()) {
        ScrollBar1->setValue(place.minutes * 60 + place.seconds);
        setLabelText(Timelabel, ClockText(place.minutes, place.seconds));
    }

    if (Vinora->trackCount() != DiscTracks) {
        noDiscFromPoll();
        return;
    }
    if (Vinora->mode() == TMPModes::mpStopped) {
        if (Vinora->trackCount() == track && PlayStatus != kPaused) {
            PlayStatus = kFinished;
        } else if (PlayStatus == kPlaying) {
            // Stopped by itself before the end (no sound output would come back, say): the
            // window must not go on saying it plays, and Play has to be offered again.
            PlayStatus = kStopped;
            Vinora->setEnabledButtons(StoppedButtons);
        }
    }
}

void TForm1::noDiscFromPoll()
{
    Timer1->stop();
    ScrollBar1->setEnabled(false);
    Vinora->setEnabledButtons(NoButtons);
    setLabelText(Label1, QStringLiteral("No CD"));
    Setbuttons(0);
    ResetButton->show();
    setLabelText(TotLengthLabel, QString());
}

} // namespace player
