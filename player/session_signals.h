#pragma once
// The signals that end a session or a terminal run (SIGTERM, SIGHUP, SIGINT) close the main
// window as File > Exit does, so its settings are written, and then end the event loop.
//
// - The handler only writes the signal's number to a pipe; the window is closed on the
//   user-interface thread when the event loop reads it, also from inside a modal window.
// - Nobody is there to answer a box then: from the signal on, what would show in a box (a
//   settings file that cannot be written) is said in one line on standard error instead
//   (platform::UnattendedBoxes), so that the program ends at once.
// - After the first of these signals they have their default action again: a second one ends
//   the program at once, should the close itself hang.
// - One object at a time per process, made after the window; destroying it restores the
//   default actions. Should no pipe be had, or another object be alive, the signals keep
//   their default actions. User-interface thread only.

#include "platform/message_boxes.h"

#include <QObject>

#include <memory>

class QSocketNotifier;
class QWidget;

namespace player
{

class SessionSignals : public QObject
{
    Q_OBJECT
public:
    explicit SessionSignals(QWidget &window);
    ~SessionSignals() override;

    // The signal that closed the window; 0 while none has.
    int caught() const { return m_caught; }

private:
    void onSignal();

    QWidget &m_window;
    bool m_owner = false; // this object set up the pipe and the handlers
    QSocketNotifier *m_notifier = nullptr;
    int m_caught = 0;
    std::unique_ptr<platform::UnattendedBoxes> m_unattended; // from the signal on
};

// Ends the process by `signal` with its default action, so that the parent sees what ended
// it (a shell stops a script on a Ctrl-C). For after the windows are gone.
[[noreturn]] void endBySignal(int signal);

} // namespace player
