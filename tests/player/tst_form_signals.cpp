// A session signal that comes while a modal window of the program is open: the window under
// it closes as File > Exit does and every event loop ends. (The program process itself, idle,
// is tested in tests/app.) One case per process: the ended loops stay ended.

#include "form_harness.h"

#include "player/session_signals.h"

#include <QAction>
#include <QDialog>
#include <QTest>
#include <QTimer>

#include <csignal>

using namespace formtest;
using namespace player;

class FormSignalsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void signalDuringAbout();
};

void FormSignalsTest::signalDuringAbout()
{
    writeSettings("[Form]\nOntop=1\n");
    FormHarness h;
    TForm1 &form = h.start();
    QDialog about;
    form.setSecondaryWindows(&about, nullptr);
    form.show();
    form.move(250, 150);
    const SessionSignals sessionSignals(form);

    bool aboutWasUp = false;
    QTimer::singleShot(0, this, [&] {
        aboutWasUp = about.isVisible();
        std::raise(SIGTERM);
    });
    form.About2->trigger(); // returns once the signal has ended About's loop

    QVERIFY(aboutWasUp);
    QCOMPARE(sessionSignals.caught(), SIGTERM);
    QVERIFY(!form.isVisible());
    QCOMPARE(h.boxes.errors, QStringList());
    QCOMPARE(readSettings(), QByteArray("[Form]\nOntop=1\nLeft=250\nTop=150\n"));
}

VINORA_FORM_TEST_MAIN(FormSignalsTest)
#include "tst_form_signals.moc"
