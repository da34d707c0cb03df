// Reset while the drive is still spinning up, over the real device on the emulated drive at
// /dev/sr0: the drive is read off the user-interface thread, so while it says "becoming ready"
// the window repaints, answers the desktop's media controls (playerctl, another process, on a
// private bus) and shows that it is reading; the commands given meanwhile reach no half-opened
// device and do not come again once it is open.

#include "form_harness.h"

#include "control/device_factory.h"
#include "emulated_drive.h"
#include "mpris_clients.h"
#include "player/mpris_service.h"
#include "player/player_state.h"
#include "support/capture_output.h"
#include "support/child_process.h"
#include "support/paint_count.h"
#include "support/session_bus.h"
#include "support/temp_folder.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <chrono>

using desktoptest::playerCall;
using desktoptest::playerctl;
using emulated_drive::DriveState;
using emulated_drive::EmulatedDrive;
using namespace formtest;
using namespace player;
using namespace std::chrono_literals;

class FormDriveSpinUpTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void resetWhileSpinningUp_data();
    void resetWhileSpinningUp();

private:
    std::unique_ptr<testkit::TempFolder> m_folder;
    std::unique_ptr<testkit::SessionBus> m_bus;
};

namespace
{

// Longer than the device's own wait for a drive becoming ready (10 s), so the drive stays so
// until the test says otherwise.
constexpr int kLongSpinUpMs = 10 * 60 * 1000;

// The drive has been asked whether it is ready since its log was cleared, and has answered
// "becoming ready" every time.
bool stillSpinningUp(const EmulatedDrive &drive)
{
    return drive.count("TEST_UNIT_READY", "2/04/01") > 0 &&
           drive.count("TEST_UNIT_READY", "-> ok") == 0;
}

// Commands that a play or an eject would send: audio reads, the tray.
int discCommands(const EmulatedDrive &drive)
{
    int n = 0;
    for (const char *name : {"READ_CD", "START_STOP_UNIT", "CDROMEJECT"})
        n += drive.count(name);
    return n;
}

} // namespace

void FormDriveSpinUpTest::initTestCase()
{
    QVERIFY2(EmulatedDrive::loaded(), "the test runs with the emulated drive preloaded");
    for (const char *tool : {"playerctl", "dbus-send", "dbus-daemon"}) {
        if (!testkit::findOnPath(tool))
            QFAIL(qPrintable(QStringLiteral("%1 is not installed (./dev.sh installs it)")
                                 .arg(QLatin1String(tool))));
    }
    m_folder = std::make_unique<testkit::TempFolder>("vinora-spin-up");
    m_bus = std::make_unique<testkit::SessionBus>(m_folder->path());
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(m_bus->address()));
}

void FormDriveSpinUpTest::cleanupTestCase()
{
    m_bus.reset();
    m_folder.reset();
}

void FormDriveSpinUpTest::resetWhileSpinningUp_data()
{
    QTest::addColumn<int>("spinUpMs");
    QTest::addColumn<bool>("becomesReady"); // made ready by the test once it has looked
    QTest::newRow("ready once looked at") << kLongSpinUpMs << true;
    QTest::newRow("20 s, longer than the wait") << 20'000 << false;
}

void FormDriveSpinUpTest::resetWhileSpinningUp()
{
    QFETCH(int, spinUpMs);
    QFETCH(bool, becomesReady);
    const testkit::TempFolder folder("vinora-spin-up-drive");
    EmulatedDrive drive(folder.path());
    drive.insert(discimage::audioDisc({3 * 75, 2 * 75, 3 * 75}));
    drive.openTray();
    writeSettings("");
    const auto card = cdaudio::CaptureCard::create();
    FormHarness h;
    TForm1 &form = h.start(control::makeDeviceFactory(card->factory()));
    QCOMPARE(h.boxes.warnings, QStringList{kNoDiscWarning});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    MprisService service(form);
    QVERIFY(service.onBus());

    // The tray shut on a disc that takes its time, and Reset pressed at once.
    drive.change([&](DriveState &s) { s.spinUpMs = spinUpMs; });
    drive.closeTray();
    drive.clearLog();
    const testkit::PaintCount paints{form.ResetButton};
    form.ResetButton->click();
    QVERIFY(form.startingUp());

    // It shows that it reads: Reset greyed in its place, nothing of the control or the slider
    // to press, a busy pointer; assistive tools hear that Reset is unavailable.
    testkit::flushPaints();
    QVERIFY(paints.paints > 0);
    QVERIFY(form.ResetButton->isVisible());
    QVERIFY(!form.ResetButton->isEnabled());
    QVERIFY(QAccessible::queryAccessibleInterface(form.ResetButton)->state().disabled);
    QCOMPARE(form.Vinora->EnabledButtons(), NoButtons);
    QVERIFY(!form.ScrollBar1->isEnabled());
    QCOMPARE(form.cursor().shape(), Qt::BusyCursor);

    // Another process asks and is answered while the drive is still becoming ready.
    QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"));
    QVERIFY(stillSpinningUp(drive));
    QVERIFY(form.startingUp());

    // Every way of giving a command meanwhile: none reaches the device being opened. (Moved
    // away from its stored place, the window would go back there at another start-up.)
    form.move(300, 200);
    form.Play1->trigger();
    form.Next1->trigger();
    form.Eject1->trigger();
    form.Vinora->click(platform::btPlay);
    form.SpeedButton2->click();
    form.ScrollBar1->scroll(platform::scEndScroll, 2);
    form.ResetButtonClick(form.ResetButton);
    // The desktop is told that nothing can be played now, and a call made anyway does nothing.
    QCOMPARE(playerctl({QStringLiteral("play")}),
             QStringLiteral("error 1: No player could handle this command"));
    for (const char *method : {"Play", "Next", "PlayPause"}) {
        const desktoptest::Ran call = playerCall(QLatin1String(method), {});
        QCOMPARE(call.code, 0);
        QVERIFY(call.out.startsWith(QLatin1String("method return")));
    }
    // A slider's end would have turned the poll on; a poll left running ticks into nothing.
    QVERIFY(!form.Timer1->isActive());
    form.Timer1->start();
    QSignalSpy ticks(form.Timer1, &QTimer::timeout);
    QVERIFY(ticks.wait(5000));
    form.Timer1->stop();
    QVERIFY2(stillSpinningUp(drive), "the checks took longer than the drive's spin-up");
    QVERIFY(form.startingUp());
    QCOMPARE(h.boxes.order, QStringList({QStringLiteral("beep"), QStringLiteral("warning")}));
    QCOMPARE(form.Label1->text(), QStringLiteral("No CD"));
    QVERIFY(!form.Vinora->isDeviceOpen());
    QCOMPARE(discCommands(drive), 0);

    if (becomesReady)
        drive.change([](DriveState &s) { s.readyAt = 0; });
    QVERIFY(waitForStartup(form, 60s));
    QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);
    QVERIFY(form.ResetButton->isEnabled());
    if (becomesReady) {
        QVERIFY2(h.boxes.order.size() == 2, qPrintable(h.boxes.order.join(QLatin1Char(' '))));
        QCOMPARE(form.TotLengthLabel->text(), QStringLiteral("3 Tracks, Total Length 0:08"));
        QVERIFY(form.ResetButton->isHidden());
        QCOMPARE(form.Vinora->EnabledButtons(), StoppedButtons);
        QVERIFY(form.ScrollBar1->isEnabled());
        QVERIFY(form.Timer1->isActive());
        QCOMPARE(form.Label1->text(), QStringLiteral("No CD")); // until the first tick
    } else {
        QCOMPARE(h.boxes.warnings, QStringList({kNoDiscWarning, kNoDiscWarning}));
        QCOMPARE(h.boxes.warningDetails.back(), QStringLiteral("The drive has no disc ready."));
        QVERIFY(h.boxes.errors.isEmpty());
        verifyNoDiscDisplay(h, QStringLiteral("No CD"));
    }
    // What was given during the wait does not come now either.
    QCOMPARE(form.pos(), QPoint(300, 200));
    QCOMPARE(discCommands(drive), 0);
    QCOMPARE(card->opens(), 0);
    QVERIFY(!drive.state().trayOpen);
    QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"));
}

VINORA_FORM_TEST_MAIN(FormDriveSpinUpTest)
#include "tst_form_drive_spinup.moc"
