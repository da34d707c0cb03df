#include "player/session_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace player
{

namespace
{

constexpr std::array<int, 3> kSessionSignals{SIGTERM, SIGHUP, SIGINT};

// Written by the handler, read by the notifier; both ends non-blocking.
int g_pipe[2] = {-1, -1};

void onSessionSignal(int number)
{
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(number);
    // A full pipe already holds a signal that will close the window.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

void setAction(void (*handler)(int))
{
    for (int number : kSessionSignals) {
        struct sigaction action = {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(number, &action, nullptr);
    }
}

} // namespace

SessionSignals::SessionSignals(QWidget &window) : m_window(window)
{
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_owner = true;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SessionSignals::onSignal);
    setAction(onSessionSignal);
}

SessionSignals::~SessionSignals()
{
    if (!m_owner)
        return;
    setAction(SIG_DFL);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void SessionSignals::onSignal()
{
    unsigned char byte = 0;
    if (::read(g_pipe[0], &byte, 1) != 1 || m_caught != 0)
        return;
    m_caught = byte;
    setAction(SIG_DFL);
    // The close handler writes the settings (a failure is said on standard error, and the
    // window closes all the same); exit() then leaves every running event loop, a modal
    // window's included.
    m_unattended = std::make_unique<platform::UnattendedBoxes>();
    m_window.close();
    QCoreApplication::exit(0);
}

void endBySignal(int signal)
{
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal); // not reached: the default action of these signals ends us
}

} // namespace player
