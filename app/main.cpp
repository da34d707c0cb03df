// The program: the main window, then the event loop until it closes. The About and Instructions
// windows are made when the menu first asks for them.

#include "player/platform_choice.h"
#include "player/program.h"
#include "player/session_signals.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    // Qt would abort with a long story about reinstalling the application.
    if (player::lacksGraphicalSession()) {
        std::fputs("vinora: Vinora needs a graphical session (neither DISPLAY nor "
                   "WAYLAND_DISPLAY is set)\n",
                   stderr);
        return 1;
    }
    player::prepareProcess();
    // The program takes no arguments; Qt is not handed any either.
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication app(qtArgc, argv);
    player::setApplicationIdentity();

    int status = 0;
    int endedBy = 0;
    {
        player::ProgramWindows windows;
        const player::SessionSignals sessionSignals(windows.Form1);
        windows.show();
        status = QApplication::exec();
        endedBy = sessionSignals.caught();
    }
    // The windows are gone, the device closed: only now may the signal end the process.
    if (endedBy != 0)
        player::endBySignal(endedBy);
    return status;
}
