#pragma once
// The cache of looked-up names: per disc ID, the web service's answer, its cover, and the
// remembered "not found" and "no cover" (each kept a day).
//
// Contract
// - Units: files in one folder, named after the disc ID: <id>.json (the answer as the service
//   sent it), <id>.jpg/.png/.gif/.webp (the cover), <id>.notfound and <id>.nocover (the time
//   it was found missing, in seconds since 1970, as text). Times are seconds since 1970.
// - Files are written whole, to a temporary file renamed over the old one, so a crash never
//   leaves one half written. Files that are not what they should be (a cover that is no image,
//   a marker without a time) count as absent; an answer that does not read is the caller's to
//   forget(). After every write the oldest files (by the time they were written or last read)
//   go until the folder holds at most the bound; files of other names are left alone.
// - Threads: one thread at a time. Lifecycle: nothing is kept in memory but whether a failure
//   was told (the program keeps one cache for its run).
// - Failures: none thrown. A write that fails (a full file system, a folder that cannot be made
//   or written) leaves no file of it behind, not even an empty one, and the old file as it was;
//   the first such failure in the cache's life goes to stderr in one line (folder and reason).

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace discnames
{

class NamesCache
{
public:
    static constexpr std::int64_t kDefaultBound = 50 << 20;
    static constexpr std::int64_t kMarkerLifetime = 24 * 60 * 60;

    explicit NamesCache(QString folder, std::int64_t bound = kDefaultBound);

    // $XDG_CACHE_HOME/vinora; ~/.cache/vinora when it is unset, empty or relative.
    static QString defaultFolder();
    const QString &folder() const { return m_folder; }

    std::optional<QByteArray> answer(const QString &id) const;
    // False when the cache could not keep it (nothing of it is left then).
    bool storeAnswer(const QString &id, const QByteArray &body);
    void forget(const QString &id); // the answer, markers and cover

    // The cover file's path; empty without one.
    QString cover(const QString &id) const;
    // Stores `bytes` (an image, cover_bytes.h) and returns its path; empty when not stored.
    QString storeCover(const QString &id, const QByteArray &bytes);

    enum class Marker { NotFound, NoCover };
    // True while the marker is younger than a day at `now`.
    bool marked(const QString &id, Marker marker, std::int64_t now) const;
    void mark(const QString &id, Marker marker, std::int64_t now);

private:
    QString path(const QString &id, const QString &suffix) const;
    bool write(const QString &file, const QByteArray &bytes);
    // Tells the first failed write: `what` could not be kept, and why.
    void complain(const QString &what, const QString &why);
    void trim();

    QString m_folder;
    std::int64_t m_bound;
    bool m_complained = false; // a failed write went to stderr
};

} // namespace discnames
