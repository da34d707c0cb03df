// The program: the main window, then the About and Instructions windows (hidden), then the
// event loop until the main window closes.

#include "player/program.h"

#include <QApplication>

int main(int argc, char **argv)
{
    player::prepareProcess();
    // The program takes no arguments; Qt is not handed any either.
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication app(qtArgc, argv);
    player::setApplicationIdentity();

    player::ProgramWindows windows;
    windows.Form1.show();
    return QApplication::exec();
}
