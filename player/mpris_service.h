#pragma once
// The desktop's media controls (media keys, the panel's player widget, playerctl) over MPRIS2
// on the session bus: bus name org.mpris.MediaPlayer2.vinora, or, while another Vinora holds
// it, org.mpris.MediaPlayer2.vinora.instance<pid>, so that every running Vinora is reachable;
// object /org/mpris/MediaPlayer2, the root and Player interfaces.
//
// - The window stays the one owner of the player state: every property is read from the window
//   and its control when asked (the status as the window's status word says it), and every
//   command is a click on the control's button of the same name, or the slider's end of scroll,
//   through the window's own handlers. A command whose button is disabled does nothing. Play is
//   Control > Play instead, while a disc is on display: the control's Play is not offered at the
//   end of the disc, where the menu's plays the disc again; PlayPause pauses what the window
//   shows playing and plays anything else.
// - PropertiesChanged goes out whenever a property the desktop follows changes, whatever caused
//   it: the service looks after every tick of the poll, every change of the control's enabled
//   buttons or of the disc's titles, and every command of its own. Seeked follows every end of
//   a slider move and every seek of its own.
// - Every method and every property written is answered at once: the command runs after the
//   reply has gone out, from the event loop, so that an error box it opens (a play with no sound
//   output) holds no caller. Commands run in the order they came.
// - No session bus, or neither name to be had: the service stays off the bus and says nothing;
//   the window runs as without it. The name is kept until the service goes: an instance name
//   does not turn into the plain one when the first Vinora ends.
// - User-interface thread only. The service must not outlive the window.

#include "control/tmediaplayer.h"
#include "platform/tscrollbar.h"
#include "player/mpris_view.h"

#include <QObject>
#include <QString>

#include <functional>

namespace player
{

class TForm1;
class MprisPlayerInterface;

class MprisService : public QObject
{
    Q_OBJECT
public:
    explicit MprisService(TForm1 &form);
    ~MprisService() override;
    MprisService(const MprisService &) = delete;
    MprisService &operator=(const MprisService &) = delete;

    bool onBus() const { return m_onBus; }

    // --- what the interfaces call ---
    // Runs `command` once the call that gave it has its reply, guarded as every event is.
    void afterReply(std::function<void()> command);
    MprisView view() const { return mprisViewOf(m_form); }
    std::int64_t position() const;
    double volume() const;
    void setVolume(double volume);
    void click(platform::TMPBtnType button);
    void play();
    void playPause();
    void seekBy(std::int64_t offset);
    void setPosition(const QString &trackPath, std::int64_t position);
    void raise();
    void quit();

private:
    void scheduleRefresh();
    void refresh();
    // What the properties follow from, cheap to read at every tick: the view is only built
    // again when this changed.
    struct Inputs {
        platform::TButtonSet enabled = 0;
        bool slider = false;
        int track = 0;
        QString status; // the window's status word
        std::uint64_t titles = 0;
        double volume = 1.0;
        friend bool operator==(const Inputs &, const Inputs &) = default;
    };
    Inputs inputs() const;
    // Moves to `position` (microseconds into the current track) as the slider's end of scroll.
    void seekTo(std::int64_t position);
    void sendSeeked();

    TForm1 &m_form;
    MprisPlayerInterface *m_player = nullptr;
    bool m_onBus = false;
    QString m_busName; // the one it took
    bool m_refreshPending = false;
    MprisView m_sent;
    double m_sentVolume = 1.0;
    Inputs m_inputs;
    std::uint64_t m_titlesSeen = 0;        // bumped by every titlesChanged()
    platform::TScrollEvent m_windowScroll; // the window's own handler, called first
};

} // namespace player
