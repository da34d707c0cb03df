#pragma once
// The media-player control as the window uses it: the six buttons (TransportButtons, this
// widget's base) over the device holder (MediaDevice, a member), with the control's own click
// rule joining them. The operations are the holder's, under the names the window knows.
//
// Units, Lifecycle: as MediaDevice and TransportButtons. The control closes its device when
// destroyed.
// Threads: user-interface thread only.
// Failures: the operations throw as MediaDevice says. A user's click (mouse on an enabled
// visible button, Space on the focus mark, click()) calls OnClick(Sender, Button, DoDefault)
// and then, if DoDefault is still true, the button's default action: play, pause or resume,
// stop, next, previous, eject. A click on a disabled button does nothing. Errors of a click go
// to the standard error box, once OnClickFailed(Sender, Button) has run; none leaves the
// control. The control never changes its enabled buttons itself: the window sets them.

#include "control/media_device.h"
#include "platform/transport_buttons.h"

#include <functional>
#include <utility>

namespace control
{

using platform::TMPBtnType;
using platform::TransportButtons;

using EMPNotify = std::function<void(QObject *Sender, TMPBtnType Button, bool &DoDefault)>;
using EMPFailed = std::function<void(QObject *Sender, TMPBtnType Button)>;

class TMediaPlayer : public TransportButtons
{
    Q_OBJECT
public:
    using DeviceFactory = MediaDevice::DeviceFactory;

    explicit TMediaPlayer(DeviceFactory factory, QWidget *parent = nullptr);

    EMPNotify OnClick;
    // After OnClick or the default action of a click threw, before the error box shows it: the
    // window can put its display back in step with the device first. What it throws is shown
    // instead.
    EMPFailed OnClickFailed;

    void setDeviceType(TMPDeviceTypes type) { m_device.setDeviceType(type); }

    // --- operations: see MediaDevice ---
    void open() { m_device.open(); }
    void beginOpen(MediaDevice::OpenDone done) { m_device.beginOpen(std::move(done)); }
    bool isOpening() const { return m_device.isOpening(); }
    void close() { m_device.close(); }
    bool isDeviceOpen() const { return m_device.isDeviceOpen(); }
    void setTimeFormatTmsf() { m_device.setTimeFormatTmsf(); }
    TMPModes mode() const { return m_device.mode(); }
    cdaudio::MsfCode length() { return m_device.length(); }
    int trackCount() { return m_device.trackCount(); }
    cdaudio::TimeCode position() const { return m_device.position(); }
    cdaudio::MsfCode trackLength(int track) { return m_device.trackLength(track); }
    cdaudio::TimeCode trackStart(int track) const { return m_device.trackStart(track); }
    void setStartPosition(cdaudio::TimeCode v) { m_device.setStartPosition(v); }
    bool play() { return m_device.play(); }
    void stop() { m_device.stop(); }
    void pauseOnly() { m_device.pauseOnly(); }
    void pauseOrResume() { m_device.pauseOrResume(); }
    void seekToStart() { m_device.seekToStart(); }
    void seekTo(cdaudio::TimeCode v) { m_device.seekTo(v); }
    void next() { m_device.next(); }
    void previous() { m_device.previous(); }
    void eject() { m_device.eject(); }
    void readTitles() { m_device.readTitles(); }
    cdaudio::DiscTitles titles() const { return m_device.titles(); }
    void lookUpNames(std::function<discnames::LookupSettings()> settings)
    {
        m_device.lookUpNames(std::move(settings));
    }
    QString coverFile() const { return m_device.coverFile(); }
    void setVolume(double volume) { m_device.setVolume(volume); }
    double volume() const { return m_device.volume(); }
    cdaudio::CdDevice *device() const { return m_device.device(); }

Q_SIGNALS:
    void titlesChanged();

private:
    void onClicked(TMPBtnType b);
    void defaultAction(TMPBtnType b);

    MediaDevice m_device;
};

} // namespace control
