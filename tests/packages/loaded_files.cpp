/*
 * Gathers file paths in a set, from a running process's /proc entries or from the recorder's log,
 * and hands them out sorted. filesInUse() is a snapshot, so a caller that wants later loads has to
 * ask again.
 */
#include "packages/loaded_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace packagetest
{

namespace
{

// A set has no fixed order; sorting lets callers compare two snapshots with ==.
QStringList sortedOnce(const QSet<QString> &paths)
{
    QStringList list(paths.cbegin(), paths.cend());
    list.sort();
    return list;
}

} // namespace

QStringList filesInUse(pid_t pid)
{
    QSet<QString> paths;
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (maps.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // address perms offset dev inode path; the path may hold spaces.
        for (const QByteArray &line : maps.readAll().split('\n')) {
            // Anonymous mappings and names like [heap] have no " /" and are skipped.
            const qsizetype slash = line.indexOf(" /");
            if (slash < 0)
                continue;
            QString path = QString::fromLocal8Bit(line.mid(slash + 1)).trimmed();
            if (path.endsWith(QLatin1String(" (deleted)")))
                continue;
            paths.insert(path);
        }
    }
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo &fd :
         fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        // Qt makes link targets absolute, so even "socket:[1]" starts with a slash; isFile() drops
        // it.
        const QString target = fd.symLinkTarget();
        if (target.startsWith(QLatin1Char('/')) && QFileInfo(target).isFile())
            paths.insert(target);
    }
    return sortedOnce(paths);
}

QStringList recordedLoads(const QString &logPath)
{
    QSet<QString> paths;
    QFile log(logPath);
    // The empty piece after the last newline fails the slash test.
    if (log.open(QIODevice::ReadOnly | QIODevice::Text))
        for (const QByteArray &line : log.readAll().split('\n'))
            if (line.startsWith('/'))
                paths.insert(QString::fromLocal8Bit(line));
    return sortedOnce(paths);
}

} // namespace packagetest
