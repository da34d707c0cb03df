// The second start-up yardstick: the least a window with text costs. A fixed-size window with a
// menu bar of four entries and three labels, as Vinora's has; reports "shown"
// (shown_report.h) and quits.

#include "bench/shown_report.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char **argv)
{
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication app(qtArgc, argv);
    QMainWindow window;
    for (const char *entry : {"&File", "&Control", "&Options", "&Help"})
        window.menuBar()->addMenu(QString::fromLatin1(entry))->addAction(QStringLiteral("Item"));
    auto *client = new QWidget;
    int y = 8;
    for (const char *text : {"Track 1 Stopped", "4:05", "12 Tracks, Total Length 48:30"}) {
        auto *label = new QLabel(QString::fromLatin1(text), client);
        label->move(8, y);
        y += 24;
    }
    window.setCentralWidget(client);
    window.setFixedSize(212, 160);
    return bench::showReportAndQuit(app, window);
}
