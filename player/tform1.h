#pragma once
// The main window: the control row, the track line, length and time, the position slider, the
// track panel of forty numbered buttons, the main menu and the poll timer, with the handlers
// behind them.
//
// - User-interface thread only. Every event entry point (tick, menu, buttons, slider, close)
//   runs its handler inside platform::guarded, so an error ends that handler, shows in the
//   standard error box, and the window carries on. The control's own clicks are guarded by
//   the control, which then skips the button's default action.
// - The handlers are public so that tests can run them as the events would.
// - Constructing the window runs FormCreate: the settings, then the disc. A drive may take
//   seconds to be ready, so FormCreate (at construction and at Reset) opens it on a thread of
//   the control's and returns; the start-up goes on on this thread once the drive has answered
//   and startupEnded() says when it is over, its warning box dismissed. Meanwhile
//   startingUp() is true, the window paints and answers, and it shows that it is reading: the
//   control and the slider greyed, Reset greyed when it was pressed, a busy pointer. The device
//   commands that come meanwhile (the control, the Control menu, the track buttons, the slider,
//   the poll, Reset) are not heard: none reaches a device half opened or comes twice. Show the
//   window once the start-up has ended, so that a no-disc warning comes first.
// - Every start-up reads the settings file once (player/settings.h): the window takes its
//   place from it, and the device and the names lookup are handed their values (settings()).

#include "control/device_factory.h"
#include "control/tmediaplayer.h"
#include "platform/tscrollbar.h"
#include "player/settings.h"
#include "player/tspeedbutton.h"

#include <QMainWindow>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QButtonGroup;
class QDialog;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QTimer;

namespace player
{

class TForm1 : public QMainWindow
{
    Q_OBJECT
public:
    // The control opens what `deviceFactory` makes with the device settings of the start-up.
    explicit TForm1(control::ConfiguredDeviceFactory deviceFactory, QWidget *parent = nullptr);
    ~TForm1() override;

    // The About and Instructions windows, made after this one; the menu shows them modally.
    // Not owned; either may be nullptr (the menu entry then does nothing).
    void setSecondaryWindows(QDialog *aboutBox, QDialog *instructions);
    // The same, each window made by its function when first asked for.
    using WindowSource = std::function<QDialog *()>;
    void setSecondaryWindows(WindowSource aboutBox, WindowSource instructions);

    // The window's height as the track panel routine sets it: the outer height of the
    // platform the window was designed on. The client area is kDesignFrameHeight less; the
    // menu bar is added to it here.
    int outerHeight() const { return m_outerHeight; }
    void setOuterHeight(int height);

    bool stayOnTop() const { return windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

    // The settings as the last start-up (or Reset) read them.
    const Settings &settings() const { return m_settings; }
    // From now on the control looks up the names of discs without titles, with the lookup
    // settings of each start-up (control/media_device.h).
    void lookUpNames();

    // From FormCreate until its start-up has ended.
    bool startingUp() const { return m_startingUp; }
    // The window shows a disc on an open device: none of the no-disc displays, and no start-up
    // reading the drive.
    bool discOnDisplay() const;

    // Panel1's children in the order the track panel routine numbers them: SpeedButton1 to
    // SpeedButton40, then Label3.
    const std::vector<QWidget *> &panelChildren() const { return m_panelChildren; }
    // SpeedButton1 .. SpeedButton40 by number.
    TSpeedButton *trackButton(int number) const;

    // --- controls, in the order the window creates them ---
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Lengthlabel = nullptr;
    QLabel *Timelabel = nullptr;
    QLabel *TotLengthLabel = nullptr;
    control::TMediaPlayer *Vinora = nullptr;
    QPushButton *ResetButton = nullptr;
    platform::TScrollBar *ScrollBar1 = nullptr;
    QFrame *Panel1 = nullptr;
    TSpeedButton *SpeedButton1 = nullptr, *SpeedButton2 = nullptr, *SpeedButton3 = nullptr,
                 *SpeedButton4 = nullptr, *SpeedButton5 = nullptr, *SpeedButton6 = nullptr,
                 *SpeedButton7 = nullptr, *SpeedButton8 = nullptr, *SpeedButton9 = nullptr,
                 *SpeedButton10 = nullptr, *SpeedButton11 = nullptr, *SpeedButton12 = nullptr,
                 *SpeedButton13 = nullptr, *SpeedButton14 = nullptr, *SpeedButton15 = nullptr,
                 *SpeedButton16 = nullptr, *SpeedButton17 = nullptr, *SpeedButton18 = nullptr,
                 *SpeedButton19 = nullptr, *SpeedButton20 = nullptr, *SpeedButton21 = nullptr,
                 *SpeedButton22 = nullptr, *SpeedButton23 = nullptr, *SpeedButton24 = nullptr,
                 *SpeedButton25 = nullptr, *SpeedButton26 = nullptr, *SpeedButton27 = nullptr,
                 *SpeedButton28 = nullptr, *SpeedButton29 = nullptr, *SpeedButton30 = nullptr,
                 *SpeedButton31 = nullptr, *SpeedButton32 = nullptr, *SpeedButton33 = nullptr,
                 *SpeedButton34 = nullptr, *SpeedButton35 = nullptr, *SpeedButton36 = nullptr,
                 *SpeedButton37 = nullptr, *SpeedButton38 = nullptr, *SpeedButton39 = nullptr,
                 *SpeedButton40 = nullptr;
    QLabel *Label3 = nullptr;
    QTimer *Timer1 = nullptr;
    QMenuBar *MainMenu1 = nullptr;
    QMenu *File1 = nullptr;
    QAction *Exit1 = nullptr;
    QAction *AlwaysonTop2 = nullptr;
    QMenu *Controls1 = nullptr;
    QAction *Play1 = nullptr;
    QAction *Pause1 = nullptr;
    QAction *Stop1 = nullptr;
    QAction *Next1 = nullptr;
    QAction *Previous1 = nullptr;
    QAction *Eject1 = nullptr;
    QAction *VolumeHelp1 = nullptr;
    QAction *About2 = nullptr;

    // --- handlers ---
    // Start-up: the settings read, then the disc. Also run by Reset.
    void FormCreate(QObject *Sender);
    // Writes the settings. Throws platform::TIniFileError when the file cannot be written.
    void FormClose(QObject *Sender);
    void ResetButtonClick(QObject *Sender);
    // Lays out the track panel for `n` tracks and sets the window's height.
    void Setbuttons(int n);
    void Timer1Timer(QObject *Sender);
    void VinoraClick(QObject *Sender, platform::TMPBtnType Button, bool &DoDefault);
    void Play1Click(QObject *Sender);
    void Pause1Click(QObject *Sender);
    void Stop1Click(QObject *Sender);
    void Next1Click(QObject *Sender);
    void Previous1Click(QObject *Sender);
    void Eject1Click(QObject *Sender);
    // `Sender` is the clicked track button; its Tag is the track.
    void SpeedButton1Click(QObject *Sender);
    void ScrollBar1Scroll(QObject *Sender, platform::TScrollCode ScrollCode, int &ScrollPos);
    void AlwaysonTop2Click(QObject *Sender);
    void Exit1Click(QObject *Sender);
    void About2Click(QObject *Sender);
    void VolumeHelp1Click(QObject *Sender);

Q_SIGNALS:
    // A start-up (FormCreate) has ended: in the disc display, the no-disc display, or an error.
    void startupEnded();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls(control::TMediaPlayer::DeviceFactory deviceFactory);
    void createTrackPanel();
    void createMenu();
    void wireHandlers();
    void wireAction(QAction *action, void (TForm1::*handler)(QObject *));
    // A transport command (the Control menu, a track button, the slider): as wireAction, but not
    // heard while a start-up reads the drive, and one that fails leaves the window as the device
    // stands (followDeviceAfterFailure()).
    void wireCommand(QAction *action, void (TForm1::*handler)(QObject *));
    void runCommand(const std::function<void()> &command);

    // The window's place and stay-on-top choice as the settings read have them.
    void applyWindowSettings();
    // Changes the stay-on-top hint; a visible window stays visible and where it was.
    void setStayOnTop(bool on);

    // The start-up once the drive has answered (`openFailure`: why it could not be opened), to
    // its end; FormCreate's steps from there on.
    void driveAnswered(const std::optional<std::string> &openFailure);
    void continueFormCreate(const std::optional<std::string> &openFailure);
    // The guarded device steps of the start-up, the open done: why no disc can be played (the
    // device's own message; empty when it gave none), or nothing when one can.
    std::optional<QString> whyNoDisc(const std::optional<std::string> &openFailure);
    // After a transport command that threw (a play with no sound output), before the error box
    // shows: the control's buttons and the status word as the device now stands, so that Play
    // is offered again. The no-disc displays keep theirs.
    void followDeviceAfterFailure();
    // What the window shows while the drive is read, and what it shows again afterwards.
    void showReading();
    void endReading();
    // The three forms of the no-disc display.
    void noDiscAtStartup(const QString &reason);
    void noDiscFromPoll();
    void noDiscFromEject();
    // The track buttons' tooltips and accessible descriptions from the disc's titles.
    void showTrackTitles();

    Settings m_settings;
    QWidget *m_client = nullptr;
    QButtonGroup *m_trackGroup = nullptr;
    std::vector<QWidget *> m_panelChildren;
    WindowSource m_aboutBox;
    WindowSource m_instructions;
    int m_outerHeight = 0;
    bool m_startingUp = false;
    bool m_hideResetWhenRead = false; // Reset pressed: its button goes once the drive answers
};

// Sets a label's text and sizes the label to it, as the window's labels do.
void setLabelText(QLabel *label, const QString &text);

} // namespace player
