// The program started while its drive is spinning up: the program itself, with the emulated
// drive preloaded into it, on an X server and a PulseAudio server of the test's own. A disc that
// does not become ready within the drive's wait gives the warning before the window shows; one
// that becomes ready shows the window, without a warning, and plays; a session that ends
// meanwhile closes the program as File > Exit would.

#include "emulated_drive.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/offline_settings.h"
#include "support/pulse_server.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "support/virtual_display.h"
#include "support/wait.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <chrono>
#include <csignal>

using emulated_drive::DriveState;
using emulated_drive::EmulatedDrive;
using namespace std::chrono_literals;

class ProgramDriveTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void startsWhileTheDriveSpinsUp_data();
    void startsWhileTheDriveSpinsUp();
};

namespace
{

enum class Meanwhile { Nothing, DiscReady, SessionEnds };

// Longer than the program's wait for a drive becoming ready: the drive stays so until the test
// makes it ready.
constexpr int kLongSpinUpMs = 10 * 60 * 1000;

QString output(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The visible top-level window of process `pid` titled `title`; empty when there is none.
QString visibleWindow(qint64 pid, const QString &title)
{
    return output(QStringLiteral("xdotool"),
                  {QStringLiteral("search"), QStringLiteral("--all"),
                   QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid),
                   QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$')})
        .section(QLatin1Char('\n'), 0, 0);
}

QString waitForWindow(const QProcess &program, const QString &title)
{
    QString window;
    testkit::waitUntil(
        [&] {
            window = visibleWindow(program.processId(), title);
            return !window.isEmpty() || program.state() == QProcess::NotRunning;
        },
        40s, 50ms);
    return window;
}

void keys(const QString &window, const QStringList &keys)
{
    QProcess::execute(QStringLiteral("xdotool"),
                      QStringList{QStringLiteral("windowfocus"), QStringLiteral("--sync"), window,
                                  QStringLiteral("key")} +
                          keys);
}

} // namespace

Q_DECLARE_METATYPE(Meanwhile)

void ProgramDriveTest::initTestCase()
{
    for (const char *tool : {"xdotool", "Xvfb", "pactl"}) {
        if (!testkit::findOnPath(tool))
            QFAIL(qPrintable(QStringLiteral("%1 is not installed (./dev.sh installs it)")
                                 .arg(QLatin1String(tool))));
    }
    const std::string missing = testkit::missingSoundTools();
    QVERIFY2(missing.empty(), missing.c_str());
}

void ProgramDriveTest::startsWhileTheDriveSpinsUp_data()
{
    QTest::addColumn<Meanwhile>("meanwhile");
    QTest::newRow("not ready within the wait") << Meanwhile::Nothing;
    QTest::newRow("ready while the program waits") << Meanwhile::DiscReady;
    QTest::newRow("session ends while it waits") << Meanwhile::SessionEnds;
}

void ProgramDriveTest::startsWhileTheDriveSpinsUp()
{
    QFETCH(Meanwhile, meanwhile);
    const testkit::TempFolder folder("vinora-program-drive");
    // Also the program's settings folder; no Drive key: the default drive, /dev/sr0.
    const testkit::PulseServer server(folder.path(), "spin_up");
    const testkit::VirtualDisplay display(folder / "xvfb.log");
    EmulatedDrive drive(folder / "drive");
    drive.insert(discimage::audioDisc({20 * 75, 15 * 75}));
    drive.change([](DriveState &s) { s.spinUpMs = kLongSpinUpMs; });
    drive.closeTray();
    // Off the network, with a cache of its own: the disc has no titles.
    testkit::writeFile(folder / "config" / "vinor1qx.INI", testkit::kNoLookup);

    // For xdotool too.
    const testkit::ScopedEnv x11("DISPLAY", display.name());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"),
                       QString::fromStdString((folder / "cache").string()));
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VINORA_EMULATED_DRIVE_PRELOAD));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") +
                           QString::fromStdString((folder / "no-bus").string()));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(VINORA_PROGRAM), QStringList{});
    QVERIFY(program.waitForStarted());

    // The program waits on the drive, and shows nothing meanwhile.
    QVERIFY(testkit::waitUntil([&] { return drive.count("TEST_UNIT_READY", "2/04/01") > 0; }, 30s));
    QVERIFY(visibleWindow(program.processId(), QStringLiteral("Vinora")).isEmpty());

    if (meanwhile == Meanwhile::SessionEnds) {
        // Once it listens for the session's end; before, the signal would end it at once.
        QVERIFY(testkit::waitUntil(
            [&] {
                return testkit::catchesSignal(static_cast<pid_t>(program.processId()), SIGTERM);
            },
            30s));
        program.terminate();
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::CrashExit); // ended by the signal, as it came
        const std::string settings = testkit::readFile(folder / "config" / "vinor1qx.INI");
        QVERIFY2(settings.find("Left=100\nTop=100\n") != std::string::npos, settings.c_str());
        QCOMPARE(drive.count("TEST_UNIT_READY", "-> ok"), 0);
        return;
    }
    if (meanwhile == Meanwhile::DiscReady) {
        drive.change([](DriveState &s) { s.readyAt = 0; });
        const QString window = waitForWindow(program, QStringLiteral("Vinora"));
        QVERIFY2(!window.isEmpty(), "no window came");
        QVERIFY(visibleWindow(program.processId(), QStringLiteral("Warning")).isEmpty());
        // Control > Play from the keyboard: the disc is read and heard at the sound server.
        keys(window, {QStringLiteral("alt+c"), QStringLiteral("p")});
        QVERIFY(testkit::waitUntil(
            [&] {
                return !output(QStringLiteral("pactl"),
                               {QStringLiteral("list"), QStringLiteral("short"),
                                QStringLiteral("sink-inputs")})
                            .isEmpty();
            },
            30s, 50ms));
        QVERIFY(drive.count("READ_CD") > 0);
    } else {
        const QString warning = waitForWindow(program, QStringLiteral("Warning"));
        QVERIFY2(!warning.isEmpty(), "no warning came");
        QVERIFY(visibleWindow(program.processId(), QStringLiteral("Vinora")).isEmpty());
        QCOMPARE(drive.count("TEST_UNIT_READY", "-> ok"), 0);
        keys(warning, {QStringLiteral("Return")});
        QVERIFY2(!waitForWindow(program, QStringLiteral("Vinora")).isEmpty(),
                 "no window after the warning");
    }

    program.terminate();
    QVERIFY(program.waitForFinished(30000));
}

QTEST_GUILESS_MAIN(ProgramDriveTest)
#include "tst_program_drive.moc"
