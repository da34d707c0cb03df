#pragma once
// The media-player control: six buttons (play, pause, stop, next, previous, eject) over the
// CD audio device, and the operations the window logic commands the device with.
//
// Contract
// - User-interface thread only.
// - Operations marked "needs an open device" throw EMCIDeviceError("No MCI device open") when
//   none is open, and do nothing else. open() throws EMCIDeviceError with the device's own text
//   and leaves the control closed (a device open before was closed first). play() passes on the
//   device's DeviceError when no sound can be made. Other refusals by the device change nothing and
//   do not throw.
// - A user's click (mouse on an enabled visible button, or Space on the focus mark) calls
//   OnClick(Sender, Button, DoDefault) and then, if DoDefault is still true, the button's
//   default action. A click on a disabled button does nothing. AutoEnable is off: the control
//   never changes its enabled buttons itself. Errors of a user's click go to the standard error
//   box; none leaves the control.
// - Left and Right move the focus mark among the six buttons; Space clicks the marked one.

#include "cdaudio/cd_device.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QPainter;

namespace platform
{

enum TMPBtnType {
    btPlay = 0,
    btPause = 1,
    btStop = 2,
    btNext = 3,
    btPrev = 4,
    btStep = 5,
    btBack = 6,
    btRecord = 7,
    btEject = 8,
};

// A set of button kinds: bit n stands for kind n.
using TButtonSet = std::uint32_t;
constexpr TButtonSet buttonBit(TMPBtnType b)
{
    return TButtonSet{1} << static_cast<unsigned>(b);
}

// The buttons the control shows, left to right; the others (step, back, record) are never shown.
inline constexpr std::array<TMPBtnType, 6> kShownButtons{btPlay, btPause, btStop,
                                                         btNext, btPrev,  btEject};
// The place of `b` among the shown buttons, -1 for one not shown.
constexpr int shownIndex(TMPBtnType b)
{
    for (size_t i = 0; i < kShownButtons.size(); ++i) {
        if (kShownButtons[i] == b)
            return static_cast<int>(i);
    }
    return -1;
}

enum TMPDeviceTypes { dtAutoSelect, dtCDAudio };

// Device mode ordinals, as cdaudio::Mode.
enum TMPModes {
    mpNotReady = 0,
    mpStopped = 1,
    mpPlaying = 2,
    mpRecording = 3,
    mpSeeking = 4,
    mpPaused = 5,
    mpOpen = 6,
};

class EMCIDeviceError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

using EMPNotify = std::function<void(QObject *Sender, TMPBtnType Button, bool &DoDefault)>;

class TMediaPlayer : public QWidget
{
    Q_OBJECT
public:
    // Makes the device that open() opens; called at every open.
    using DeviceFactory = std::function<std::unique_ptr<cdaudio::CdDevice>()>;

    explicit TMediaPlayer(DeviceFactory factory, QWidget *parent = nullptr);
    ~TMediaPlayer() override;

    EMPNotify OnClick;

    void setDeviceType(TMPDeviceTypes type) { m_deviceType = type; }
    TMPDeviceTypes deviceType() const { return m_deviceType; }
    void setAutoEnable(bool on) { m_autoEnable = on; }
    bool autoEnable() const { return m_autoEnable; }
    void setEnabledButtons(TButtonSet set);
    TButtonSet EnabledButtons() const { return m_enabled; }

    // The user's click on button `b`: see the contract above.
    void click(TMPBtnType b);

    // Where button `b` is drawn, in the control's coordinates; empty for a button not shown.
    QRect buttonRect(TMPBtnType b) const;
    // The button that carries the focus mark (drawn only while the control has the focus).
    TMPBtnType markedButton() const { return kShownButtons[static_cast<size_t>(m_focusMark)]; }

    // --- operations (the window logic's view of the device) ---
    // Closes any open device first, then opens a new one from the factory.
    void open();
    void close();
    bool isDeviceOpen() const { return m_device != nullptr; }
    // Positions become TimeCode and lengths MsfCode (the only format this device speaks).
    void setTimeFormatTmsf() { m_tmsf = true; }
    TMPModes mode() const;                         // mpNotReady when no device is open
    cdaudio::MsfCode length();                     // needs an open device
    int trackCount();                              // needs an open device
    cdaudio::TimeCode position() const;            // 0 when no device is open
    cdaudio::MsfCode trackLength(int track);       // needs an open device
    cdaudio::TimeCode trackStart(int track) const; // 0 when no device is open
    // The next play starts here; then the start position is forgotten.
    void setStartPosition(cdaudio::TimeCode v) { m_startPos = v; }
    void play();                      // needs an open device
    void stop();                      // needs an open device
    void pauseOnly();                 // needs an open device
    void pauseOrResume();             // needs an open device
    void seekToStart();               // needs an open device
    void seekTo(cdaudio::TimeCode v); // needs an open device
    void next();                      // needs an open device
    void previous();                  // needs an open device
    void eject();                     // needs an open device; only when the device can eject

    // The disc's titles. Only once readTitles() was called: from then on every device the
    // control opens reads its disc's titles off the user-interface thread, and
    // titlesChanged() says when they are in, and whenever a device opens or closes.
    void readTitles();
    cdaudio::DiscTitles titles() const;

    // The volume of what is heard, 0 to 1 (clamped), for this device and every one opened later;
    // 1 at first. Not stored anywhere.
    void setVolume(double volume);
    double volume() const { return m_volume; }

    // The device, for tests and for the program's own diagnostics; nullptr when closed.
    cdaudio::CdDevice *device() const { return m_device.get(); }

Q_SIGNALS:
    void titlesChanged();
    // The enabled buttons became another set.
    void enabledButtonsChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void mouseMoveEvent(QMouseEvent *event) override;

    cdaudio::CdDevice &requireOpen();
    void askForTitles(cdaudio::CdDevice &device);
    void defaultAction(TMPBtnType b);
    // Next and previous: a playing device plays on from `start`, any other waits there.
    void goToTrackStart(cdaudio::TimeCode start);
    bool isClickable(TMPBtnType b) const;
    int buttonIndexAt(QPoint p) const; // -1 outside every button
    void setFocusMark(int index);
    void announceFocus();
    void paintButton(QPainter &p, int index);

    DeviceFactory m_factory;
    std::unique_ptr<cdaudio::CdDevice> m_device;
    TMPDeviceTypes m_deviceType = dtAutoSelect;
    bool m_autoEnable = false;
    bool m_tmsf = false;
    TButtonSet m_enabled = 0;
    std::optional<cdaudio::TimeCode> m_startPos;
    int m_focusMark = 0;          // index among the six shown buttons
    int m_pressed = -1;           // index of the button under a mouse press, -1 none
    bool m_pressedInside = false; // the pointer is still over the pressed button
    bool m_readTitles = false;
    double m_volume = 1.0;
};

} // namespace platform
