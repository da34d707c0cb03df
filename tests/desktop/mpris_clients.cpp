#include "mpris_clients.h"

#include "support/child_process.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>

#include <chrono>

namespace desktoptest
{

Ran run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    QDeadlineTimer deadline(std::chrono::seconds(15));
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(2);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
            QString::fromUtf8(process.readAllStandardError()).trimmed()};
}

QString playerctl(const QStringList &arguments)
{
    const Ran ran = run(QStringLiteral("playerctl"),
                        QStringList{QStringLiteral("-p"), QStringLiteral("vinora")} + arguments);
    return ran.code == 0 ? ran.out : QStringLiteral("error %1: %2").arg(ran.code).arg(ran.err);
}

Metadata shownMetadata(const Metadata &expected)
{
    Metadata shown;
    for (const auto &[key, value] : expected)
        shown.append({key, playerctl({QStringLiteral("metadata"), key})});
    return shown;
}

QString mprisProperty(const QString &name)
{
    const Ran ran = run(QStringLiteral("gdbus"),
                        {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("-d"),
                         QStringLiteral("org.mpris.MediaPlayer2.vinora"), QStringLiteral("-o"),
                         QStringLiteral("/org/mpris/MediaPlayer2"), QStringLiteral("-m"),
                         QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                         QStringLiteral("org.mpris.MediaPlayer2.Player"), name});
    return ran.code == 0 ? ran.out : QStringLiteral("error: ") + ran.err;
}

Ran playerCall(const QString &method, const QStringList &arguments)
{
    return run(QStringLiteral("dbus-send"),
               QStringList{QStringLiteral("--session"), QStringLiteral("--print-reply"),
                           QStringLiteral("--dest=org.mpris.MediaPlayer2.vinora"),
                           QStringLiteral("/org/mpris/MediaPlayer2"),
                           QStringLiteral("org.mpris.MediaPlayer2.Player.") + method} +
                   arguments);
}

QString missingClients()
{
    QStringList missing;
    for (const char *tool : {"playerctl", "gdbus", "dbus-send", "dbus-daemon"}) {
        if (!testkit::findOnPath(tool))
            missing << QLatin1String(tool);
    }
    return missing.join(QStringLiteral(", "));
}

} // namespace desktoptest
