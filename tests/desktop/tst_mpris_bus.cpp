// The program and the session bus: without one it runs as it would without media controls and
// says nothing; with the name held by a first Vinora, a second goes by a name of its own, and
// each answers for its own disc.

#include "player/form_harness.h"

#include "control/device_factory.h"
#include "player/mpris_service.h"
#include "player/player_state.h"
#include "support/capture_output.h"
#include "support/child_process.h"
#include "support/offline_settings.h"
#include "support/session_bus.h"
#include "support/temp_folder.h"
#include "tools/disc_image_writer.h"

#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <csignal>

using namespace formtest;
using namespace player;

class MprisBusTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void withoutABusTheWindowRunsAsBefore();
    void everyVinoraIsReachable();

private:
    std::unique_ptr<testkit::TempFolder> m_folder;
    std::string m_sheet;
    std::string m_otherSheet; // another disc: its first track 30 s long
};

namespace
{

QStringList g_messages;

void keepMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_messages << text;
}

struct Ran {
    int code = -1;
    QString out;
};

Ran ran(QProcess &process)
{
    if (!process.waitForFinished(15000))
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).trimmed()};
}

Ran busCall(const QString &address, const QStringList &arguments)
{
    QProcess gdbus;
    gdbus.start(QStringLiteral("gdbus"),
                QStringList{QStringLiteral("call"), QStringLiteral("--address"), address} +
                    arguments);
    return ran(gdbus);
}

// playerctl on the bus at `address`.
Ran playerctl(const QString &address, const QStringList &arguments)
{
    QProcess playerctl;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    playerctl.setProcessEnvironment(environment);
    playerctl.start(QStringLiteral("playerctl"), arguments);
    return ran(playerctl);
}

QStringList busArguments(const QString &method, const QStringList &more = {})
{
    return QStringList{QStringLiteral("-d"), QStringLiteral("org.freedesktop.DBus"),
                       QStringLiteral("-o"), QStringLiteral("/org/freedesktop/DBus"),
                       QStringLiteral("-m"), QStringLiteral("org.freedesktop.DBus.") + method} +
           more;
}

// The pid of the owner of bus name `name`; -1 while nobody owns it.
qint64 ownerPid(const QString &address,
                const QString &name = QStringLiteral("org.mpris.MediaPlayer2.vinora"))
{
    const Ran owner =
        busCall(address, busArguments(QStringLiteral("GetConnectionUnixProcessID"), {name}));
    if (owner.code != 0)
        return -1;
    return owner.out.section(QLatin1Char(' '), 1)
        .remove(QLatin1Char(','))
        .remove(QLatin1Char(')'))
        .toLongLong();
}

} // namespace

void MprisBusTest::initTestCase()
{
    m_folder = std::make_unique<testkit::TempFolder>("vinora-mpris-bus");
    m_sheet = discimage::writeDiscImage(discimage::audioDisc({20 * 75, 15 * 75}), {},
                                        *m_folder / "disc.cue")
                  .sheet.string();
    m_otherSheet = discimage::writeDiscImage(discimage::audioDisc({30 * 75, 15 * 75}), {},
                                             *m_folder / "other.cue")
                       .sheet.string();
}

// First in this process: nothing here has reached a bus yet.
void MprisBusTest::withoutABusTheWindowRunsAsBefore()
{
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            QByteArray::fromStdString("unix:path=" + (*m_folder / "no-bus").string()));
    writeSettings(testkit::kNoLookup + QByteArray("[Device]\nDrive=") +
                  QByteArray::fromStdString(m_sheet) + '\n');
    FormHarness h;
    TForm1 &form = h.start(control::makeDeviceFactory(cdaudio::CaptureCard::create()->factory()));
    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
    const MprisService service(form);
    qInstallMessageHandler(previous);
    QVERIFY(!service.onBus());
    QVERIFY2(g_messages.isEmpty(), qPrintable(g_messages.join(QLatin1Char('\n'))));
    form.Play1->trigger();
    QCOMPARE(form.Vinora->EnabledButtons(), PlayingButtons);
    QVERIFY(h.boxes.order.isEmpty());
}

void MprisBusTest::everyVinoraIsReachable()
{
    // Off the network whichever test ran before (the discs have no titles); the cache is the
    // test's own (runFormTest).
    writeSettings(testkit::kNoLookup);
    const testkit::SessionBus bus(m_folder->path());
    const QString address = QString::fromStdString(bus.address());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const testkit::TempFolder runtime("vinora-runtime");
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.path()));

    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(QStringLiteral(VINORA_PROGRAM), {QString::fromStdString(m_sheet)});
    QTRY_COMPARE_WITH_TIMEOUT(ownerPid(address), first.processId(), 20000);
    // The first plays the disc the command line named.
    const Ran length = busCall(
        address, {QStringLiteral("-d"), QStringLiteral("org.mpris.MediaPlayer2.vinora"),
                  QStringLiteral("-o"), QStringLiteral("/org/mpris/MediaPlayer2"),
                  QStringLiteral("-m"), QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                  QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("Metadata")});
    QVERIFY2(length.out.contains(QLatin1String("'mpris:length': <int64 20000000>")),
             qPrintable(length.out));

    // The second, on another disc, by the name MPRIS gives a further instance.
    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(VINORA_PROGRAM), {QString::fromStdString(m_otherSheet)});
    QVERIFY(second.waitForStarted());
    const QString instance = QStringLiteral("vinora.instance%1").arg(second.processId());
    QTRY_COMPARE_WITH_TIMEOUT(
        ownerPid(address, QStringLiteral("org.mpris.MediaPlayer2.") + instance), second.processId(),
        20000);
    QCOMPARE(ownerPid(address), first.processId());
    QStringList players = playerctl(address, {QStringLiteral("-l")}).out.split(QLatin1Char('\n'));
    players.sort();
    QCOMPARE(players, (QStringList{QStringLiteral("vinora"), instance}));
    // Each answers for its own disc.
    const QStringList trackLength{QStringLiteral("metadata"), QStringLiteral("mpris:length")};
    QCOMPARE(playerctl(address, QStringList{QStringLiteral("-p"), instance} + trackLength).out,
             QStringLiteral("30000000"));
    QCOMPARE(playerctl(address,
                       QStringList{QStringLiteral("-p"), QStringLiteral("vinora")} + trackLength)
                 .out,
             QStringLiteral("20000000"));
    QCOMPARE(playerctl(address, {QStringLiteral("-p"), instance, QStringLiteral("status")}).out,
             QStringLiteral("Stopped"));

    // Ended as a session ends it: the window closes as File > Exit does, silently, and its name
    // goes with it; the first's stays.
    ::kill(static_cast<pid_t>(second.processId()), SIGTERM);
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.readAllStandardError(), QByteArray());
    QCOMPARE(second.readAllStandardOutput(), QByteArray());
    QCOMPARE(playerctl(address, {QStringLiteral("-l")}).out, QStringLiteral("vinora"));
    QCOMPARE(ownerPid(address), first.processId());

    QCOMPARE(
        busCall(address, {QStringLiteral("-d"), QStringLiteral("org.mpris.MediaPlayer2.vinora"),
                          QStringLiteral("-o"), QStringLiteral("/org/mpris/MediaPlayer2"),
                          QStringLiteral("-m"), QStringLiteral("org.mpris.MediaPlayer2.Quit")})
            .code,
        0);
    QVERIFY(first.waitForFinished(20000));
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(first.readAllStandardError(), QByteArray());
}

VINORA_FORM_TEST_MAIN(MprisBusTest)
#include "tst_mpris_bus.moc"
