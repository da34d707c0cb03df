#include "discnames/names_cache.h"

#include "discnames/cover_bytes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace discnames
{

namespace
{

const QStringList kCoverSuffixes{QStringLiteral("jpg"), QStringLiteral("png"),
                                 QStringLiteral("gif"), QStringLiteral("webp")};
const QStringList kOwnSuffixes{QStringLiteral("json"),    QStringLiteral("notfound"),
                               QStringLiteral("nocover"), QStringLiteral("jpg"),
                               QStringLiteral("png"),     QStringLiteral("gif"),
                               QStringLiteral("webp")};

QString markerSuffix(NamesCache::Marker marker)
{
    return marker == NamesCache::Marker::NotFound ? QStringLiteral("notfound")
                                                  : QStringLiteral("nocover");
}

std::optional<QByteArray> readAll(const QString &file, qint64 limit)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || f.size() > limit)
        return std::nullopt;
    return f.readAll();
}

// Reading counts as use: the oldest-out order goes by it.
void touch(const QString &file)
{
    QFile f(file);
    if (f.open(QIODevice::ReadWrite))
        f.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
}

// Why mkpath() could not make `folder`: most often a file where a folder should be.
QString whyNoFolder(const QString &folder)
{
    for (QFileInfo up(folder); !up.isRoot(); up.setFile(up.absolutePath())) {
        if (up.exists())
            return up.isDir() ? QStringLiteral("%1 cannot be written").arg(up.filePath())
                              : QStringLiteral("%1 is not a folder").arg(up.filePath());
    }
    return QStringLiteral("the folder cannot be made");
}

} // namespace

NamesCache::NamesCache(QString folder, std::int64_t bound)
    : m_folder(std::move(folder)), m_bound(bound)
{
}

QString NamesCache::defaultFolder()
{
    // Not QStandardPaths: it takes a relative XDG_CACHE_HOME from the folder the program was
    // started in, where the XDG rules ignore it.
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!base.startsWith(QLatin1Char('/')))
        base = QDir::homePath() + QStringLiteral("/.cache");
    return QDir::cleanPath(base + QStringLiteral("/vinora"));
}

QString NamesCache::path(const QString &id, const QString &suffix) const
{
    return m_folder + QLatin1Char('/') + id + QLatin1Char('.') + suffix;
}

std::optional<QByteArray> NamesCache::answer(const QString &id) const
{
    const QString file = path(id, QStringLiteral("json"));
    std::optional<QByteArray> bytes = readAll(file, 1 << 20);
    if (bytes)
        touch(file);
    return bytes;
}

bool NamesCache::storeAnswer(const QString &id, const QByteArray &body)
{
    if (!write(path(id, QStringLiteral("json")), body))
        return false;
    QFile::remove(path(id, markerSuffix(Marker::NotFound)));
    trim();
    return true;
}

void NamesCache::forget(const QString &id)
{
    QFile::remove(path(id, QStringLiteral("json")));
    QFile::remove(path(id, markerSuffix(Marker::NotFound)));
    QFile::remove(path(id, markerSuffix(Marker::NoCover)));
    for (const QString &suffix : kCoverSuffixes)
        QFile::remove(path(id, suffix));
}

QString NamesCache::cover(const QString &id) const
{
    for (const QString &suffix : kCoverSuffixes) {
        const QString file = path(id, suffix);
        const std::optional<QByteArray> bytes = readAll(file, kMaxCoverBytes);
        if (bytes && coverSuffix(*bytes) == suffix) {
            touch(file);
            return file;
        }
    }
    return {};
}

QString NamesCache::storeCover(const QString &id, const QByteArray &bytes)
{
    const QString suffix = coverSuffix(bytes);
    if (suffix.isEmpty() || bytes.size() > kMaxCoverBytes)
        return {};
    const QString file = path(id, suffix);
    if (!write(file, bytes))
        return {};
    for (const QString &other : kCoverSuffixes) {
        if (other != suffix)
            QFile::remove(path(id, other));
    }
    QFile::remove(path(id, markerSuffix(Marker::NoCover)));
    trim();
    return QFileInfo::exists(file) ? file : QString();
}

bool NamesCache::marked(const QString &id, Marker marker, std::int64_t now) const
{
    const std::optional<QByteArray> text = readAll(path(id, markerSuffix(marker)), 64);
    if (!text)
        return false;
    bool ok = false;
    const qlonglong when = text->trimmed().toLongLong(&ok);
    return ok && when <= now && now - when < kMarkerLifetime;
}

void NamesCache::mark(const QString &id, Marker marker, std::int64_t now)
{
    if (write(path(id, markerSuffix(marker)), QByteArray::number(qlonglong{now}) + '\n'))
        trim();
}

bool NamesCache::write(const QString &file, const QByteArray &bytes)
{
    if (!QDir().mkpath(m_folder)) {
        complain(QStringLiteral("anything"), whyNoFolder(m_folder));
        return false;
    }
    QSaveFile out(file);
    // Unbuffered: a buffered write fails only at commit(), and commit() keeps the file anyway.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        complain(QFileInfo(file).fileName(), out.errorString());
        return false;
    }
    // A full file system takes part of a write without an error; the next part says why.
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = out.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += n;
    }
    if (done < bytes.size()) {
        const QString why = out.errorString();
        out.cancelWriting(); // commit() then drops the temporary file: nothing is left
        out.commit();
        complain(QFileInfo(file).fileName(), why);
        return false;
    }
    if (!out.commit()) {
        complain(QFileInfo(file).fileName(), out.errorString());
        return false;
    }
    return true;
}

void NamesCache::complain(const QString &what, const QString &why)
{
    if (m_complained)
        return;
    m_complained = true;
    const QString line =
        QStringLiteral("Vinora: the names cache %1 cannot keep %2: %3\n").arg(m_folder, what, why);
    std::fputs(line.toLocal8Bit().constData(), stderr);
}

void NamesCache::trim()
{
    QDir dir(m_folder);
    QFileInfoList files =
        dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Time | QDir::Reversed);
    files.erase(
        std::remove_if(files.begin(), files.end(),
                       [](const QFileInfo &f) { return !kOwnSuffixes.contains(f.suffix()); }),
        files.end());
    std::int64_t total = 0;
    for (const QFileInfo &f : files)
        total += f.size();
    for (const QFileInfo &f : files) { // oldest first
        if (total <= m_bound)
            break;
        if (QFile::remove(f.absoluteFilePath()))
            total -= f.size();
    }
}

} // namespace discnames
