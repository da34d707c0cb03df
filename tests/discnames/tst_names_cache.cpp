// The cache of names: answers kept whole, markers kept a day, covers only when they are images,
// the folder held to its bound, oldest out, writes that fail leaving nothing, and the folder
// under XDG_CACHE_HOME when that is absolute.

#include "discnames/names_cache.h"
#include "failing_writes.h"
#include "support/release_fixtures.h"
#include "support/scoped_env.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using discnames::NamesCache;

namespace
{

const QString kId = QStringLiteral("49HHV7Eb8UKF3aQiNmu1GR8vKTY-");

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

void setAge(const QString &path, int seconds)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-seconds),
                          QFileDevice::FileModificationTime));
}

} // namespace

class NamesCacheTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void answersAreKeptWhole();
    void markersLastADay_data();
    void markersLastADay();
    void coversAreImages();
    void oldestGoFirst();
    void aWriteThatFailsLeavesNothing_data();
    void aWriteThatFailsLeavesNothing();
    void aFolderThatCannotBeMadeStoresNothing();
    void defaultFolderFollowsXdgCacheHome_data();
    void defaultFolderFollowsXdgCacheHome();
};

void NamesCacheTest::answersAreKeptWhole()
{
    QTemporaryDir dir;
    NamesCache cache(dir.path() + QStringLiteral("/vinora"));
    QVERIFY(!cache.answer(kId));
    cache.storeAnswer(kId, "{\"releases\":[]}");
    QCOMPARE(cache.answer(kId), QByteArray("{\"releases\":[]}"));
    cache.storeAnswer(kId, "{}");
    QCOMPARE(cache.answer(kId), QByteArray("{}"));
    // Written to a temporary file and renamed: nothing else is left in the folder.
    QCOMPARE(QDir(cache.folder()).entryList(QDir::Files | QDir::Hidden),
             QStringList{kId + QStringLiteral(".json")});
    cache.mark(kId, NamesCache::Marker::NoCover, 1000);
    cache.forget(kId);
    QVERIFY(!cache.answer(kId));
    QVERIFY(!cache.marked(kId, NamesCache::Marker::NoCover, 1000));
}

void NamesCacheTest::markersLastADay_data()
{
    QTest::addColumn<QByteArray>("text"); // the marker file; "" none
    QTest::addColumn<qint64>("now");
    QTest::addColumn<bool>("marked");
    const qint64 t = 1'800'000'000;
    QTest::newRow("just_now") << QByteArray::number(t) << t << true;
    QTest::newRow("23_hours_ago") << QByteArray::number(t - 23 * 3600) << t << true;
    QTest::newRow("a_day_ago") << QByteArray::number(t - 24 * 3600) << t << false;
    QTest::newRow("from_the_future") << QByteArray::number(t + 60) << t << false;
    QTest::newRow("not_a_time") << QByteArray("yesterday") << t << false;
    QTest::newRow("empty_file") << QByteArray("\n") << t << false;
}

void NamesCacheTest::markersLastADay()
{
    QFETCH(QByteArray, text);
    QFETCH(qint64, now);
    QFETCH(bool, marked);
    QTemporaryDir dir;
    NamesCache cache(dir.path());
    writeFile(dir.filePath(kId + QStringLiteral(".notfound")), text);
    QCOMPARE(cache.marked(kId, NamesCache::Marker::NotFound, now), marked);
    QVERIFY(!cache.marked(kId, NamesCache::Marker::NoCover, now));
    // What mark() writes reads back as a marker of that time.
    cache.mark(kId, NamesCache::Marker::NoCover, now);
    QVERIFY(cache.marked(kId, NamesCache::Marker::NoCover, now + 3600));
    QVERIFY(!cache.marked(kId, NamesCache::Marker::NoCover, now + 24 * 3600));
}

void NamesCacheTest::coversAreImages()
{
    QTemporaryDir dir;
    NamesCache cache(dir.path());
    QVERIFY(cache.storeCover(kId, "<html>not found</html>").isEmpty());
    QVERIFY(cache.cover(kId).isEmpty());
    const QString png = cache.storeCover(kId, QByteArray::fromStdString(testkit::tinyPng()));
    QCOMPARE(png, dir.filePath(kId + QStringLiteral(".png")));
    QCOMPARE(cache.cover(kId), png);
    // A cover file that is not what its name says (cut short, overwritten) is no cover.
    writeFile(png, "PNG?");
    QVERIFY(cache.cover(kId).isEmpty());
    // A JPEG replaces the PNG.
    const QString jpg = cache.storeCover(kId, QByteArray("\xFF\xD8\xFF\xE0 JFIF"));
    QCOMPARE(jpg, dir.filePath(kId + QStringLiteral(".jpg")));
    QVERIFY(!QFile::exists(png));
}

void NamesCacheTest::oldestGoFirst()
{
    QTemporaryDir dir;
    NamesCache cache(dir.path(), 3000);
    const QByteArray kilobyte(1000, 'x');
    writeFile(dir.filePath(QStringLiteral("notes.txt")), QByteArray(5000, 'n')); // not ours
    const QStringList ids{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    for (int i = 0; i < ids.size(); ++i) {
        cache.storeAnswer(ids[i], kilobyte);
        setAge(dir.filePath(ids[i] + QStringLiteral(".json")), 1000 - i * 100);
    }
    QVERIFY(cache.answer(QStringLiteral("a"))); // read last: the youngest now
    cache.storeAnswer(QStringLiteral("d"), kilobyte);
    QVERIFY(cache.answer(QStringLiteral("a")));
    QVERIFY(!cache.answer(QStringLiteral("b")));
    QVERIFY(cache.answer(QStringLiteral("c")));
    QVERIFY(cache.answer(QStringLiteral("d")));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("notes.txt"))));
}

void NamesCacheTest::aWriteThatFailsLeavesNothing_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("size"); // of the answer and the cover written
    // Small writes wait in a buffer, large ones go out at once: both must fail whole.
    QTest::newRow("full_file_system_small") << QStringLiteral("full") << 1000;
    QTest::newRow("full_file_system_large") << QStringLiteral("full") << (40 << 10);
    QTest::newRow("nearly_full_file_system") << QStringLiteral("nearly_full") << (40 << 10);
    QTest::newRow("file_size_limit_small") << QStringLiteral("size_limit") << 1000;
    QTest::newRow("file_size_limit_large") << QStringLiteral("size_limit") << (40 << 10);
}

void NamesCacheTest::aWriteThatFailsLeavesNothing()
{
    QFETCH(QString, fault);
    QFETCH(int, size);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("cache"));
    QVERIFY(QDir().mkpath(folder));
    std::optional<cachefaults::SmallFileSystem> fileSystem; // 16 KiB
    if (fault != QStringLiteral("size_limit")) {
        fileSystem.emplace(folder, 16 << 10);
        if (!fileSystem->mounted())
            QSKIP("mounting a tmpfs needs a privilege this test does not have");
    }
    NamesCache cache(folder);
    const QString old = QStringLiteral("older");
    cache.storeAnswer(old, "{}");

    std::optional<cachefaults::FileSizeLimit> limit;
    if (fault == QStringLiteral("full"))
        fileSystem->fill();
    else if (fault == QStringLiteral("size_limit"))
        limit.emplace(size / 2);
    // Each larger than the room left or the limit: a write that starts and cannot end.
    const QByteArray answer = "{\"releases\":[]}" + QByteArray(size, ' ');
    const QByteArray cover = QByteArray::fromStdString(testkit::tinyPng()) + QByteArray(size, 0);
    cache.storeAnswer(kId, answer);
    const QString stored = cache.storeCover(kId, cover);
    limit.reset();

    QVERIFY(stored.isEmpty());
    QVERIFY(cache.cover(kId).isEmpty());
    QVERIFY(!cache.answer(kId));
    // No empty or partial file, no temporary file; what was kept before stays whole.
    QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    left.removeAll(QStringLiteral("filler"));
    QCOMPARE(left, QStringList{old + QStringLiteral(".json")});
    QCOMPARE(cache.answer(old), QByteArray("{}"));
}

void NamesCacheTest::aFolderThatCannotBeMadeStoresNothing()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("file")), "x");
    NamesCache cache(dir.filePath(QStringLiteral("file/vinora")));
    cache.storeAnswer(kId, "{}");
    cache.mark(kId, NamesCache::Marker::NotFound, 1);
    QVERIFY(cache.storeCover(kId, QByteArray::fromStdString(testkit::tinyPng())).isEmpty());
    QVERIFY(!cache.answer(kId));
}

void NamesCacheTest::defaultFolderFollowsXdgCacheHome_data()
{
    QTest::addColumn<QString>("cacheHome"); // below the test's folder when it starts with '/'
    QTest::addColumn<QString>("folder");    // the same; "~" for $HOME
    QTest::newRow("absolute") << QStringLiteral("/cache") << QStringLiteral("/cache/vinora");
    QTest::newRow("trailing_slash") << QStringLiteral("/cache/") << QStringLiteral("/cache/vinora");
    QTest::newRow("relative") << QStringLiteral("cache") << QStringLiteral("~/.cache/vinora");
    QTest::newRow("dot_relative") << QStringLiteral("./cache") << QStringLiteral("~/.cache/vinora");
    QTest::newRow("empty") << QString() << QStringLiteral("~/.cache/vinora");
}

void NamesCacheTest::defaultFolderFollowsXdgCacheHome()
{
    QFETCH(QString, cacheHome);
    QFETCH(QString, folder);
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    const auto under = [&](const QString &path) {
        return path.startsWith(QLatin1Char('~'))   ? home + path.mid(1)
               : path.startsWith(QLatin1Char('/')) ? dir.path() + path
                                                   : path;
    };
    const testkit::ScopedEnv homeEnv("HOME", home.toStdString());
    const testkit::ScopedEnv cacheEnv("XDG_CACHE_HOME", under(cacheHome).toStdString());
    QCOMPARE(NamesCache::defaultFolder(), under(folder));
}

QTEST_GUILESS_MAIN(NamesCacheTest)
#include "tst_names_cache.moc"
