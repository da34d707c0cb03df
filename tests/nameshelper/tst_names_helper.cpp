// The names helper as the player starts it, against the stand-in web service: two lookups of
// one user at once (two players, two discs) take turns through the lock in the cache folder, so
// that the service sees a second between any two of the user's requests; and a command line
// that is not the player's is turned away with one line.

#include "discnames/disc_id.h"
#include "discnames/helper_call.h"
#include "support/release_fixtures.h"
#include "support/web_stand_in.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using testkit::WebStandIn;
using namespace std::chrono_literals;

namespace
{

const std::string kFirstRelease = "6a1d3a44-1c1e-4d7b-a1a2-9d2a5f5a0001";
const std::string kSecondRelease = "6a1d3a44-1c1e-4d7b-a1a2-9d2a5f5a0002";

using testkit::audioToc;

// The stand-in knows `toc` as a release of its own, without a cover.
std::string know(WebStandIn &server, const cdaudio::Toc &toc, const std::string &release)
{
    const discnames::DiscId id = *discnames::discIdOf(toc);
    testkit::FixtureRelease named{release, "Album", "Band", "Official", "2001", {}};
    named.media.push_back(testkit::fixtureMedium({id.id}, "Song", id.sectors));
    server.on(testkit::discIdPath(id.id),
              WebStandIn::json(testkit::releasesAnswer({named}, id.id)));
    return id.id;
}

QProcess *startHelper(const cdaudio::Toc &toc, const WebStandIn &server, const QString &cache)
{
    auto *helper = new QProcess;
    helper->setProcessEnvironment(QProcessEnvironment());
    discnames::HelperCall call;
    call.toc = toc;
    call.settings = discnames::lookupSettingsFrom(true, QString::fromStdString(server.root()),
                                                  QString::fromStdString(server.root()));
    call.cacheFolder = cache;
    helper->start(qEnvironmentVariable("VINORA_NAMES_HELPER"), discnames::helperArguments(call));
    return helper;
}

} // namespace

class NamesHelperTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void lookupsOfOneUserTakeTurns();
    void aCommandLineNotThePlayersIsTurnedAway();
};

void NamesHelperTest::lookupsOfOneUserTakeTurns()
{
    QTemporaryDir cache;
    WebStandIn server;
    const cdaudio::Toc first = audioToc({7500, 15000, 22500});
    const cdaudio::Toc second = audioToc({9000, 9000});
    const std::string firstId = know(server, first, kFirstRelease);
    const std::string secondId = know(server, second, kSecondRelease);
    std::unique_ptr<QProcess> a(startHelper(first, server, cache.path()));
    std::unique_ptr<QProcess> b(startHelper(second, server, cache.path()));
    QVERIFY(a->waitForFinished(30000));
    QVERIFY(b->waitForFinished(30000));
    QCOMPARE(a->exitCode(), 0);
    QCOMPARE(b->exitCode(), 0);
    // Both found their names (and, without a cover, said so for a day).
    for (const std::string &id : {firstId, secondId}) {
        QVERIFY(
            QFile::exists(cache.filePath(QString::fromStdString(id) + QStringLiteral(".json"))));
        QVERIFY(
            QFile::exists(cache.filePath(QString::fromStdString(id) + QStringLiteral(".nocover"))));
    }
    const auto log = server.requests();
    QCOMPARE(log.size(), std::size_t{4}); // each: the disc, then its cover
    for (std::size_t i = 1; i < log.size(); ++i) {
        const auto gap =
            std::chrono::duration_cast<std::chrono::milliseconds>(log[i].at - log[i - 1].at);
        QVERIFY2(gap >= 1s, qPrintable(QStringLiteral("request %1 came %2 ms after the one before")
                                           .arg(i)
                                           .arg(gap.count())));
    }
    // One lookup after the other, not interleaved: a disc, its cover, the other disc, its cover.
    const bool firstFirst = log[0].path == testkit::discIdPath(firstId);
    QCOMPARE(log[1].path, testkit::coverPath(firstFirst ? kFirstRelease : kSecondRelease));
    QCOMPARE(log[2].path, testkit::discIdPath(firstFirst ? secondId : firstId));
}

void NamesHelperTest::aCommandLineNotThePlayersIsTurnedAway()
{
    QProcess helper;
    helper.setProcessEnvironment(QProcessEnvironment());
    helper.start(qEnvironmentVariable("VINORA_NAMES_HELPER"),
                 {QStringLiteral("--cache"), QStringLiteral("/tmp/x"), QStringLiteral("--server")});
    QVERIFY(helper.waitForFinished(10000));
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QCOMPARE(helper.exitCode(), 2);
    const QByteArray said = helper.readAllStandardError();
    QCOMPARE(said.count('\n'), 1);
    QVERIFY(said.startsWith("vinora-names: "));
    QVERIFY(helper.readAllStandardOutput().isEmpty());
}

QTEST_GUILESS_MAIN(NamesHelperTest)
#include "tst_names_helper.moc"
