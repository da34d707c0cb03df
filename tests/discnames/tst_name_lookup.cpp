// The lookup of a disc's names against the stand-in web service: exact and by TOC, the cover,
// the cache (also with the service gone), "not found" remembered, Online=0, a disc change
// mid-lookup, bad answers that leave no names and one line on stderr, and a cache that cannot
// be written (full, read-only, a file in its place) that leaves the names and hands out no cover.

#include "discnames/name_lookup.h"
#include "failing_writes.h"
#include "support/release_fixtures.h"
#include "support/stderr_capture.h"
#include "support/web_stand_in.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <unistd.h>

using discnames::LookupSettings;
using discnames::NameLookup;
using testkit::WebStandIn;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(WebStandIn::Answer)

namespace
{

const std::string kRelease = "6a1d3a44-1c1e-4d7b-a1a2-9d2a5f5a0001";

using testkit::audioToc;

const cdaudio::Toc kToc = audioToc({7500, 15000, 22500});
const cdaudio::Toc kOtherToc = audioToc({9000, 9000});

std::string idOf(const cdaudio::Toc &toc)
{
    return discnames::discIdOf(toc)->id;
}

std::string answerFor(const cdaudio::Toc &toc, bool listed = true)
{
    testkit::FixtureRelease release{kRelease, "Album", "Band", "Official", "2001", {}};
    std::vector<std::int32_t> sectors;
    for (const auto &t : toc.tracks)
        sectors.push_back(t.sectors);
    release.media.push_back(testkit::fixtureMedium(listed ? std::vector<std::string>{idOf(toc)}
                                                          : std::vector<std::string>{},
                                                   "Song", sectors));
    return testkit::releasesAnswer({release}, listed ? idOf(toc) : std::string());
}

// The lookup's own settings and cache.
struct Run {
    explicit Run(const QString &cache, const std::string &server, bool online = true)
    {
        NameLookup::Options options;
        options.cacheFolder = cache;
        lookup = std::make_unique<NameLookup>(options);
        lookup->setSettings(discnames::lookupSettingsFrom(online, QString::fromStdString(server),
                                                          QString::fromStdString(server)));
    }
    std::unique_ptr<NameLookup> lookup;
};

} // namespace

class NameLookupTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void namesAndCoverThenFromTheCache();
    void byTocWhenTheIdIsUnknown();
    void aCorruptCacheFileIsFetchedAgain();
    void notFoundIsRememberedADay();
    void offlineSendsNothing();
    void aDiscChangeStopsTheLookup();
    void badAnswersLeaveNoNames_data();
    void badAnswersLeaveNoNames();
    void aCoverThatIsNoImage();
    void aMediumOfAnotherTrackCountSaysWhy();
    void aCacheThatCannotBeWrittenStillNames_data();
    void aCacheThatCannotBeWrittenStillNames();
};

void NameLookupTest::namesAndCoverThenFromTheCache()
{
    QTemporaryDir cache;
    WebStandIn server;
    server.on(testkit::discIdPath(idOf(kToc)), WebStandIn::json(answerFor(kToc)));
    server.on(testkit::coverPath(kRelease), WebStandIn::redirect("/image/cover.png"));
    WebStandIn::Answer image;
    image.body = testkit::tinyPng();
    server.on("/image/cover.png", image);
    {
        Run run(cache.path(), server.root());
        QSignalSpy names(run.lookup.get(), &NameLookup::namesChanged);
        run.lookup->lookUp(kToc);
        QTRY_VERIFY_WITH_TIMEOUT(!run.lookup->coverFor(kToc).isEmpty(), 20000);
        QVERIFY(names.count() >= 2); // the names, then the cover
        const cdaudio::DiscTitles titles = run.lookup->titlesFor(kToc);
        QCOMPARE(titles.disc, (cdaudio::TitleFields{"Album", "Band"}));
        QCOMPARE(titles.tracks.size(), std::size_t{3});
        QCOMPARE(titles.tracks[2].title, std::string("Song 3"));
        QVERIFY(run.lookup->titlesFor(kOtherToc).empty());
        QCOMPARE(QFile(run.lookup->coverFor(kToc)).size(), qint64(testkit::tinyPng().size()));
        QVERIFY(!run.lookup->running());
        const auto log = server.requests();
        QCOMPARE(log.size(), std::size_t{3});
        QCOMPARE(log[0].query, std::string("inc=recordings+artist-credits&fmt=json&cdstubs=no"));
        QCOMPARE(log[1].path, testkit::coverPath(kRelease));
    }
    // The next run, with the service gone: the names and the cover at once.
    server.refuse();
    Run again(cache.path(), server.root());
    again.lookup->lookUp(kToc);
    QCOMPARE(again.lookup->titlesFor(kToc).tracks[0].title, std::string("Song 1"));
    QVERIFY(!again.lookup->coverFor(kToc).isEmpty());
    QVERIFY(!again.lookup->running());
}

void NameLookupTest::byTocWhenTheIdIsUnknown()
{
    QTemporaryDir cache;
    WebStandIn server;
    server.on(testkit::discIdPath(idOf(kToc)), WebStandIn::json(answerFor(kToc, false)),
              "toc=" + discnames::discIdOf(kToc)->toc);
    Run run(cache.path(), server.root());
    run.lookup->lookUp(kToc);
    QTRY_VERIFY_WITH_TIMEOUT(!run.lookup->titlesFor(kToc).empty(), 20000);
    const auto log = server.requests();
    QVERIFY(log.size() >= 2);
    QVERIFY(log[0].query.find("toc=") == std::string::npos);
    QVERIFY(log[1].query.find("toc=" + discnames::discIdOf(kToc)->toc) != std::string::npos);
}

void NameLookupTest::aCorruptCacheFileIsFetchedAgain()
{
    QTemporaryDir cache;
    const QString file =
        cache.filePath(QString::fromStdString(idOf(kToc)) + QStringLiteral(".json"));
    const std::string whole = answerFor(kToc);
    QFile cut(file);
    QVERIFY(cut.open(QIODevice::WriteOnly));
    cut.write(QByteArray::fromStdString(whole.substr(0, whole.size() / 2))); // cut short
    cut.close();
    WebStandIn server;
    server.on(testkit::discIdPath(idOf(kToc)), WebStandIn::json(whole));
    Run run(cache.path(), server.root());
    run.lookup->lookUp(kToc);
    QVERIFY(run.lookup->titlesFor(kToc).empty());
    QTRY_VERIFY_WITH_TIMEOUT(!run.lookup->titlesFor(kToc).empty(), 20000);
    QFile stored(file);
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), QByteArray::fromStdString(whole));
}

void NameLookupTest::notFoundIsRememberedADay()
{
    QTemporaryDir cache;
    WebStandIn server;
    {
        Run run(cache.path(), server.root());
        run.lookup->lookUp(kToc);
        QTRY_VERIFY_WITH_TIMEOUT(!run.lookup->running(), 20000);
        QCOMPARE(server.requests().size(), std::size_t{2}); // exact, then by TOC
        QVERIFY(run.lookup->titlesFor(kToc).empty());
    }
    Run again(cache.path(), server.root());
    again.lookup->lookUp(kToc);
    QVERIFY(!again.lookup->running());
    QTest::qWait(1500);
    QCOMPARE(server.requests().size(), std::size_t{2});
    // A day later the disc is looked up again.
    QFile marker(cache.filePath(QString::fromStdString(idOf(kToc)) + QStringLiteral(".notfound")));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.write(QByteArray::number(QDateTime::currentSecsSinceEpoch() - 25 * 3600));
    marker.close();
    Run dayLater(cache.path(), server.root());
    dayLater.lookup->lookUp(kToc);
    QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() > 2, 20000);
}

void NameLookupTest::offlineSendsNothing()
{
    QTemporaryDir cache;
    WebStandIn server;
    server.on(testkit::discIdPath(idOf(kToc)), WebStandIn::json(answerFor(kToc)));
    Run run(cache.path(), server.root(), false);
    run.lookup->lookUp(kToc);
    QVERIFY(!run.lookup->running());
    QTest::qWait(1500);
    QVERIFY(server.requests().empty());
    QVERIFY(run.lookup->titlesFor(kToc).empty());
}

void NameLookupTest::aDiscChangeStopsTheLookup()
{
    QTemporaryDir cache;
    WebStandIn server;
    WebStandIn::Answer slow = WebStandIn::json(answerFor(kToc));
    slow.delay = 2s;
    server.on(testkit::discIdPath(idOf(kToc)), slow);
    Run run(cache.path(), server.root());
    run.lookup->lookUp(kToc);
    QTRY_COMPARE(server.requests().size(), std::size_t{1});
    run.lookup->discIs(kOtherToc); // the drive now holds another disc
    QVERIFY(!run.lookup->running());
    QTest::qWait(3000); // past the slow answer
    QVERIFY(run.lookup->titlesFor(kToc).empty());
    QVERIFY(run.lookup->titlesFor(kOtherToc).empty());
    QVERIFY(!QFile::exists(
        cache.filePath(QString::fromStdString(idOf(kToc)) + QStringLiteral(".json"))));
    // The first disc back, it is looked up afresh.
    run.lookup->discIs(kToc);
    run.lookup->lookUp(kToc);
    QTRY_VERIFY_WITH_TIMEOUT(!run.lookup->titlesFor(kToc).empty(), 20000);
}

void NameLookupTest::badAnswersLeaveNoNames_data()
{
    QTest::addColumn<WebStandIn::Answer>("answer");
    QTest::newRow("server_error") << WebStandIn::json("{}", 500);
    QTest::newRow("busy_twice") << WebStandIn::json("{}", 503);
    QTest::newRow("not_json") << WebStandIn::json("<html>hello</html>");
    QTest::newRow("another_shape") << WebStandIn::json("{\"releases\":\"none\"}");
    QTest::newRow("over_a_mebibyte")
        << WebStandIn::json("{\"releases\":[]" + std::string(1 << 20, ' ') + "}");
    WebStandIn::Answer reset = WebStandIn::json(answerFor(kToc));
    reset.fault = WebStandIn::Answer::Fault::ResetInBody;
    QTest::newRow("reset_mid_body") << reset;
}

void NameLookupTest::badAnswersLeaveNoNames()
{
    QFETCH(WebStandIn::Answer, answer);
    QTemporaryDir cache;
    WebStandIn server;
    server.on(testkit::discIdPath(idOf(kToc)), answer);
    testkit::StderrCapture err;
    Run run(cache.path(), server.root());
    run.lookup->lookUp(kToc);
    QTRY_VERIFY_WITH_TIMEOUT(!run.lookup->running(), 20000);
    QVERIFY(run.lookup->titlesFor(kToc).empty());
    const std::size_t asked = server.requests().size();
    // Not remembered: the next lookup asks again, and says nothing more.
    run.lookup->cancel();
    run.lookup->lookUp(kToc);
    QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() > asked, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!run.lookup->running(), 20000);
    const QByteArray text = QByteArray::fromStdString(err.text());
    QCOMPARE(text.count('\n'), 1);
    QVERIFY(
        text.startsWith("Vinora: no names for the disc " + QByteArray::fromStdString(idOf(kToc))));
}

void NameLookupTest::aCoverThatIsNoImage()
{
    QTemporaryDir cache;
    WebStandIn server;
    server.on(testkit::discIdPath(idOf(kToc)), WebStandIn::json(answerFor(kToc)));
    server.on(testkit::coverPath(kRelease), WebStandIn::json("<html>an error page</html>"));
    testkit::StderrCapture err;
    Run run(cache.path(), server.root());
    run.lookup->lookUp(kToc);
    QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() == 2 && !run.lookup->running(), 20000);
    QVERIFY(!run.lookup->titlesFor(kToc).empty());
    QVERIFY(run.lookup->coverFor(kToc).isEmpty());
    QCOMPARE(QByteArray::fromStdString(err.text()).count('\n'), 1);
}

void NameLookupTest::aMediumOfAnotherTrackCountSaysWhy()
{
    QTemporaryDir cache;
    WebStandIn server;
    testkit::FixtureRelease release{kRelease, "Album", "Band", "Official", "2001", {}};
    release.media.push_back(
        testkit::fixtureMedium({idOf(kToc)}, "Song", {7500, 15000, 22500, 3000}));
    server.on(testkit::discIdPath(idOf(kToc)),
              WebStandIn::json(testkit::releasesAnswer({release}, idOf(kToc))));
    testkit::StderrCapture err;
    Run run(cache.path(), server.root());
    run.lookup->lookUp(kToc);
    QTRY_VERIFY_WITH_TIMEOUT(!server.requests().empty() && !run.lookup->running(), 20000);
    QVERIFY(run.lookup->titlesFor(kToc).empty());
    QCOMPARE(QByteArray::fromStdString(err.text()),
             "Vinora: no names for the disc " + QByteArray::fromStdString(idOf(kToc)) +
                 " from 127.0.0.1: the medium that lists this disc has 4 tracks, "
                 "the disc has 3\n");
}

void NameLookupTest::aCacheThatCannotBeWrittenStillNames_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("full_file_system") << QStringLiteral("full");
    QTest::newRow("file_size_limit") << QStringLiteral("size_limit");
    QTest::newRow("a_file_in_its_place") << QStringLiteral("file");
    QTest::newRow("read_only") << QStringLiteral("read_only");
}

void NameLookupTest::aCacheThatCannotBeWrittenStillNames()
{
    QFETCH(QString, fault);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("vinora"));
    std::optional<cachefaults::SmallFileSystem> fileSystem;
    if (fault == QStringLiteral("file")) {
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(QDir().mkpath(folder));
    }
    if (fault == QStringLiteral("full")) {
        fileSystem.emplace(folder, 16 << 10);
        if (!fileSystem->mounted())
            QSKIP("mounting a tmpfs needs a privilege this test does not have");
        fileSystem->fill();
    } else if (fault == QStringLiteral("read_only")) {
        fileSystem.emplace(folder, 16 << 10, true);
        if (!fileSystem->mounted())
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        if (QFileInfo(folder).isWritable())
            QSKIP("neither a read-only mount nor the folder's mode holds this user back");
    }
    WebStandIn server;
    const std::string answer = answerFor(kToc);
    server.on(testkit::discIdPath(idOf(kToc)), WebStandIn::json(answer));
    WebStandIn::Answer image;
    image.body = testkit::tinyPng() + std::string(40 << 10, '\0'); // a large cover
    server.on(testkit::coverPath(kRelease), image);

    testkit::StderrCapture err;
    std::optional<cachefaults::FileSizeLimit> limit;
    if (fault == QStringLiteral("size_limit")) {
        QVERIFY(answer.size() > 512);
        limit.emplace(512); // room for the stderr line, not for the answer or the cover
    }
    Run run(folder, server.root());
    run.lookup->lookUp(kToc);
    QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() == 2 && !run.lookup->running(), 20000);
    limit.reset();

    const cdaudio::DiscTitles titles = run.lookup->titlesFor(kToc);
    QCOMPARE(titles.tracks.size(), std::size_t{3});
    QCOMPARE(titles.tracks[0].title, std::string("Song 1"));
    QVERIFY(run.lookup->coverFor(kToc).isEmpty());
    // Nothing empty or cut short is left to be read as the disc's names or cover.
    QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    left.removeAll(QStringLiteral("filler"));
    left.removeAll(QStringLiteral(".lookup.lock")); // the user's turn at the service, no names
    QCOMPARE(left, QStringList{});
    // The answer and the cover both failed; said once.
    const QByteArray text = QByteArray::fromStdString(err.text());
    QCOMPARE(text.count('\n'), 1);
    QVERIFY2(
        text.startsWith("Vinora: the names cache " + QFile::encodeName(folder) + " cannot keep "),
        text.constData());
}

QTEST_GUILESS_MAIN(NameLookupTest)
#include "tst_name_lookup.moc"
