// The start-up's disc stage, Reset, and the track panel.

#include "platform/message_boxes.h"
#include "player/player_rules.h"
#include "player/player_state.h"
#include "player/tform1.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <exception>
#include <optional>

namespace player
{

using platform::TMPModes;

void TForm1::FormCreate(QObject * /*Sender*/)
{
    readWindowSettings();

    LastTrack = kNoTrackOnDisplay;
    Vinora->setEnabledButtons(StoppedButtons);
    ScrollBar1->setEnabled(true);
    if (const std::optional<QString> reason = whyNoDisc()) {
        noDiscAtStartup(*reason);
        return;
    }

    // From here on an error is not a missing disc: it ends the start-up and shows as it is.
    Vinora->setTimeFormatTmsf();
    const std::uint8_t minutes = cdaudio::unpackMsfCode(Vinora->length()).minutes;
    const std::uint8_t seconds = cdaudio::unpackMsfCode(Vinora->length()).seconds;
    const int tracks = Vinora->trackCount();
    DiscTracks = tracks;
    setLabelText(TotLengthLabel, summaryLine(tracks, minutes, seconds));
    Setbuttons(tracks);
    Timer1->start();
    PlayStatus = kStopped;
    Vinora->setEnabledButtons(startupButtons(Vinora->position()));
}

std::optional<QString> TForm1::whyNoDisc()
{
    try {
        Vinora->setDeviceType(platform::dtCDAudio);
        Vinora->open();
        if (Vinora->mode() == TMPModes::mpOpen)
            return QStringLiteral("The drive's tray is open.");
        if (Vinora->mode() == TMPModes::mpNotReady)
            return QStringLiteral("The drive has no disc ready.");
        return std::nullopt;
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QString();
    }
}

void TForm1::noDiscAtStartup(const QString &reason)
{
    platform::beep();
    // The user is told to load a disc; why the device could not be used is there to see
    // behind the box's details.
    platform::showWarningBox(
        QStringLiteral(
            "Compact Disk not detected.  Please load a music CD, wait a few seconds, then "
            "click the reset button on Vinora.  If that does not work, please check that your "
            "system is correctly configured."),
        reason);
    Timer1->stop();
    setLabelText(Label1, QStringLiteral("No CD"));
    Setbuttons(0);
    Vinora->setEnabledButtons(NoButtons);
    ScrollBar1->setEnabled(false);
    ResetButton->show();
}

void TForm1::ResetButtonClick(QObject *Sender)
{
    ResetButton->hide();
    FormCreate(Sender);
}

void TForm1::Setbuttons(int n)
{
    const TrackPanelLayout layout = trackPanelLayout(n);
    for (size_t i = 0; i < m_panelChildren.size(); ++i) {
        auto *button = qobject_cast<TSpeedButton *>(m_panelChildren[i]);
        if (!button)
            continue;
        const int number = static_cast<int>(i) + 1;
        button->Tag = number;
        button->setText(QString::number(number));
        button->setVisible(number <= layout.visibleButtons);
    }
    Panel1->resize(Panel1->width(), layout.panelHeight);
    setOuterHeight(layout.outerHeight);
    if (n == 0) {
        setLabelText(Timelabel, QString());
        setLabelText(Lengthlabel, QString());
    }
    setLabelText(Label3, layout.overflowLine);
}

} // namespace player
