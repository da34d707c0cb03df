// The start-up yardstick: the least a Qt Widgets program does to put one window on the
// screen. Reports "shown" (shown_report.h) and quits.

#include "bench/shown_report.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication app(qtArgc, argv);
    QWidget window;
    window.resize(200, 150);
    return bench::showReportAndQuit(app, window);
}
