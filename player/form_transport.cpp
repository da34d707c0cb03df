// The transport commands: the control's buttons, the Control menu and the track buttons.

#include "player/player_rules.h"
#include "player/player_state.h"
#include "player/tform1.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace player
{

using namespace control;
using namespace platform;

// What the window does before the control's default action for `Button`; the menu handlers
// call it for the window's part alone.
void TForm1::VinoraClick(QObject * /*Sender*/, TMPBtnType Button, bool & /*DoDefault*/)
{
    switch (Button) {
    case btPlay:
        Vinora->setEnabledButtons(PlayingButtons);
        break;
    case btPause:
        PlayStatus = kPaused;
        Vinora->setEnabledButtons(PausedButtons);
        break;
    case btStop:
        Vinora->stop();
        Vinora->seekToStart();
        PlayStatus = kStopped;
        Vinora->setEnabledButtons(StoppedButtons);
        break;
    case btNext:
    case btPrev:
        // Playing already, the control's next and previous play from the new track's start.
        Vinora->setEnabledButtons(PlayingButtons);
        Vinora->play();
        break;
    case btEject:
        noDiscFromEject();
        break;
    case btStep:
    case btBack:
    case btRecord:
        break;
    }
}

bool TForm1::discOnDisplay() const
{
    // The no-disc displays and the reading of the drive disable the slider.
    return ScrollBar1->isEnabled() && Vinora->isDeviceOpen();
}

void TForm1::followDeviceAfterFailure()
{
    if (!discOnDisplay())
        return;
    const StandingDisplay shown = displayAfterFailure(Vinora->mode(), PlayStatus);
    PlayStatus = shown.status;
    Vinora->setEnabledButtons(shown.buttons);
}

void TForm1::noDiscFromEject()
{
    Timer1->stop();
    setLabelText(Label1, QStringLiteral("CD Ejected"));
    Setbuttons(0);
    setLabelText(TotLengthLabel, QString());
    ResetButton->show();
    ScrollBar1->setEnabled(false);
    Vinora->setEnabledButtons(NoButtons);
}

// The menu handlers give their command first and then run the window's part of the click;
// no default action follows.

void TForm1::Play1Click(QObject *Sender)
{
    Vinora->play();
    bool doDefault = true;
    VinoraClick(Sender, btPlay, doDefault);
}

void TForm1::Pause1Click(QObject *Sender)
{
    Vinora->pauseOnly();
    bool doDefault = true;
    VinoraClick(Sender, btPause, doDefault);
}

void TForm1::Stop1Click(QObject *Sender)
{
    Vinora->stop();
    bool doDefault = true;
    VinoraClick(Sender, btStop, doDefault);
}

void TForm1::Eject1Click(QObject *Sender)
{
    Vinora->eject();
    bool doDefault = true;
    VinoraClick(Sender, btEject, doDefault);
}

void TForm1::Next1Click(QObject *Sender)
{
    Vinora->next();
    Play1Click(Sender);
}

void TForm1::Previous1Click(QObject *Sender)
{
    // From the middle of a track the first goes to its start, the second to the track before.
    Vinora->previous();
    Vinora->previous();
    Play1Click(Sender);
}

void TForm1::SpeedButton1Click(QObject *Sender)
{
    const auto *button = qobject_cast<TSpeedButton *>(Sender);
    if (!button)
        return;
    Vinora->stop();
    Vinora->setEnabledButtons(PlayingButtons);
    Vinora->setStartPosition(Vinora->trackStart(button->Tag));
    if (!Vinora->play()) {
        // The device refused to play there (a data track, or the disc gone since the last
        // tick): it stands where the stop left it. Say so, offer Play, and let the next tick
        // press the button of that place, or show that the disc is gone.
        PlayStatus = kStopped;
        Vinora->setEnabledButtons(StoppedButtons);
        LastTrack = kNoTrackOnDisplay;
    }
}

} // namespace player
