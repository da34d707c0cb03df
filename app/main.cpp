// The program: its command line, then the main window and the event loop until it closes. The
// About and Instructions windows are made when the menu first asks for them.

#include "player/command_line.h"
#include "player/platform_choice.h"
#include "player/program.h"
#include "player/session_signals.h"

#include <QApplication>

#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    player::CommandLine line;
    {
        // An application without a display gives the parser the arguments and the program's
        // name; it is gone before the real one is made.
        int coreArgc = argc;
        const QCoreApplication core(coreArgc, argv);
        line = player::readCommandLine(QCoreApplication::arguments());
    }
    if (line.exit) {
        std::fputs(line.out.toLocal8Bit().constData(), stdout);
        std::fputs(line.err.toLocal8Bit().constData(), stderr);
        return line.exitCode;
    }
    // Qt would abort with a long story about reinstalling the application.
    if (player::lacksGraphicalSession(line.platform, line.display)) {
        std::fputs("vinora: Vinora needs a graphical session (neither DISPLAY nor "
                   "WAYLAND_DISPLAY is set)\n",
                   stderr);
        return 1;
    }
    player::prepareProcess();
    // Qt is handed its own options alone: the rest of the line is the program's, read above.
    std::vector<QByteArray> qtArguments{QByteArray(argc > 0 ? argv[0] : "vinora")};
    for (const QString &option : line.qtOptions)
        qtArguments.push_back(option.toLocal8Bit());
    std::vector<char *> qtArgv;
    for (QByteArray &argument : qtArguments)
        qtArgv.push_back(argument.data());
    qtArgv.push_back(nullptr);
    int qtArgc = static_cast<int>(qtArguments.size());
    QApplication app(qtArgc, qtArgv.data());
    player::setApplicationIdentity();

    int status = 0;
    int endedBy = 0;
    {
        player::ProgramWindows windows(line.disc);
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
