// The program and the session bus: without one, or with the name held by a first Vinora, it runs
// as it would without media controls and says nothing.

#include "player/form_harness.h"

#include "player/device_factory.h"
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
    void aSecondVinoraStaysOffTheBusSilently();

private:
    std::unique_ptr<testkit::TempFolder> m_folder;
    std::string m_sheet;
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

Ran busCall(const QString &address, const QStringList &arguments)
{
    QProcess gdbus;
    gdbus.start(QStringLiteral("gdbus"),
                QStringList{QStringLiteral("call"), QStringLiteral("--address"), address} +
                    arguments);
    if (!gdbus.waitForFinished(15000))
        return {};
    return {gdbus.exitCode(), QString::fromUtf8(gdbus.readAllStandardOutput()).trimmed()};
}

QStringList busArguments(const QString &method, const QStringList &more = {})
{
    return QStringList{QStringLiteral("-d"), QStringLiteral("org.freedesktop.DBus"),
                       QStringLiteral("-o"), QStringLiteral("/org/freedesktop/DBus"),
                       QStringLiteral("-m"), QStringLiteral("org.freedesktop.DBus.") + method} +
           more;
}

// The pids of every connection on the bus.
QList<qint64> connectedPids(const QString &address)
{
    QList<qint64> pids;
    const Ran names = busCall(address, busArguments(QStringLiteral("ListNames")));
    for (const QString &word : names.out.split(QLatin1Char('\''))) {
        if (!word.startsWith(QLatin1Char(':')))
            continue;
        const Ran pid =
            busCall(address, busArguments(QStringLiteral("GetConnectionUnixProcessID"), {word}));
        const QString digits =
            pid.out.section(QLatin1Char(' '), 1).remove(QLatin1Char(',')).remove(QLatin1Char(')'));
        pids << digits.toLongLong();
    }
    return pids;
}

qint64 ownerPid(const QString &address)
{
    const Ran owner =
        busCall(address, busArguments(QStringLiteral("GetConnectionUnixProcessID"),
                                      {QStringLiteral("org.mpris.MediaPlayer2.vinora")}));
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
}

// First in this process: nothing here has reached a bus yet.
void MprisBusTest::withoutABusTheWindowRunsAsBefore()
{
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            QByteArray::fromStdString("unix:path=" + (*m_folder / "no-bus").string()));
    writeSettings(testkit::kNoLookup + QByteArray("[Device]\nDrive=") +
                  QByteArray::fromStdString(m_sheet) + '\n');
    FormHarness h;
    TForm1 &form = h.start(makeDeviceFactory(cdaudio::CaptureCard::create()->factory()));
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

void MprisBusTest::aSecondVinoraStaysOffTheBusSilently()
{
    // Off the network whichever test ran before (the disc has no titles); the cache is the
    // test's own (runFormTest).
    writeSettings(testkit::kNoLookup);
    const testkit::SessionBus bus(m_folder->path());
    const QString address = QString::fromStdString(bus.address());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const testkit::TempFolder runtime("vinora-runtime");
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.path()));
    const QStringList arguments{QString::fromStdString(m_sheet)};

    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(QStringLiteral(VINORA_PROGRAM), arguments);
    QTRY_COMPARE_WITH_TIMEOUT(ownerPid(address), first.processId(), 20000);
    // The first plays the disc the command line named.
    const Ran length = busCall(
        address, {QStringLiteral("-d"), QStringLiteral("org.mpris.MediaPlayer2.vinora"),
                  QStringLiteral("-o"), QStringLiteral("/org/mpris/MediaPlayer2"),
                  QStringLiteral("-m"), QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                  QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("Metadata")});
    QVERIFY2(length.out.contains(QLatin1String("'mpris:length': <int64 20000000>")),
             qPrintable(length.out));

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(VINORA_PROGRAM), arguments);
    // On the bus once its window is up and it has asked for the name.
    QTRY_VERIFY_WITH_TIMEOUT(connectedPids(address).contains(second.processId()), 20000);
    QCOMPARE(ownerPid(address), first.processId());
    QVERIFY(second.state() == QProcess::Running);
    // Ended as a session ends it: the window closes as File > Exit does.
    ::kill(static_cast<pid_t>(second.processId()), SIGTERM);
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.readAllStandardError(), QByteArray());
    QCOMPARE(second.readAllStandardOutput(), QByteArray());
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
