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
#include <string>
#include <utility>

namespace player
{

using control::TMPModes;

void TForm1::FormCreate(QObject * /*Sender*/)
{
    // One start-up at a time: while the drive is read, nothing begins another.
    if (m_startingUp)
        return;
    // The settings file once: the window's place now, the device's and the lookup's values at
    // the open that follows.
    m_settings = readSettingsFile();
    applyWindowSettings();

    LastTrack = kNoTrackOnDisplay;
    // The device's open. A drive whose tray has just shut takes seconds to be ready: the open
    // waits for it off this thread, and the rest follows once the drive has answered.
    m_startingUp = true;
    showReading();
    Vinora->setDeviceType(control::dtCDAudio);
    Vinora->beginOpen(
        [this](const std::optional<std::string> &openFailure) { driveAnswered(openFailure); });
}

void TForm1::driveAnswered(const std::optional<std::string> &openFailure)
{
    // Called from the event loop (the control's end of the open), which nothing may throw into;
    // whatever happens, the start-up ends.
    platform::guarded([&] {
        endReading();
        continueFormCreate(openFailure);
    });
    m_startingUp = false;
    platform::guarded([this] { Q_EMIT startupEnded(); });
}

void TForm1::continueFormCreate(const std::optional<std::string> &openFailure)
{
    if (const std::optional<QString> reason = whyNoDisc(openFailure)) {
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

std::optional<QString> TForm1::whyNoDisc(const std::optional<std::string> &openFailure)
{
    if (openFailure)
        return QString::fromStdString(*openFailure);
    try {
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

void TForm1::showReading()
{
    Vinora->setEnabledButtons(NoButtons);
    ScrollBar1->setEnabled(false);
    ResetButton->setEnabled(false);
    setCursor(Qt::BusyCursor);
}

void TForm1::endReading()
{
    unsetCursor();
    ResetButton->setEnabled(true);
    if (std::exchange(m_hideResetWhenRead, false))
        ResetButton->hide();
    // What every start-up gives the control and the slider before it knows the disc, shown once
    // the drive has answered.
    ScrollBar1->setEnabled(true);
    Vinora->setEnabledButtons(StoppedButtons);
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
    if (m_startingUp)
        return;
    // Hidden once the drive has answered: until then the button stays, greyed, to show that
    // the disc is being read.
    m_hideResetWhenRead = true;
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
