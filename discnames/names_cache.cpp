#include "discnames/names_cache.h"

#include "discnames/cover_bytes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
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

} // namespace

NamesCache::NamesCache(QString folder, std::int64_t bound)
    : m_folder(std::move(folder)), m_bound(bound)
{
}

QString NamesCache::defaultFolder()
{
    // GenericCacheLocation is $XDG_CACHE_HOME, else ~/.cache.
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/vinora");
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

void NamesCache::storeAnswer(const QString &id, const QByteArray &body)
{
    if (write(path(id, QStringLiteral("json")), body)) {
        QFile::remove(path(id, markerSuffix(Marker::NotFound)));
        trim();
    }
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
    for (const QString &other : kCoverSuffixes) {
        if (other != suffix)
            QFile::remove(path(id, other));
    }
    const QString file = path(id, suffix);
    if (!write(file, bytes))
        return {};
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
    if (!QDir().mkpath(m_folder))
        return false;
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(bytes);
    return out.commit();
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
