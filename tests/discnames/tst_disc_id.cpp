// The disc ID of a table of contents: the web service's own example, Enhanced CDs (the data
// session left out), mixed mode, and tables no ID can be made of. Also the requests built from
// it and the settings that say where they go.

#include "discnames/disc_id.h"
#include "discnames/lookup_settings.h"

#include <QTest>

using cdaudio::Toc;
using cdaudio::TocTrack;

namespace
{

// The service's documented example: lead-out 95462, offsets 150 15363 32314 46592 63414 80489
// (absolute sectors; a Toc counts from 150 on).
Toc exampleToc()
{
    Toc toc;
    const std::vector<std::int32_t> offsets{150, 15363, 32314, 46592, 63414, 80489};
    for (std::size_t i = 0; i < offsets.size(); ++i)
        toc.tracks.push_back({static_cast<int>(i) + 1, offsets[i] - 150, 0, true});
    toc.leadout = 95462 - 150;
    for (std::size_t i = 0; i < toc.tracks.size(); ++i) {
        const std::int32_t end = i + 1 < toc.tracks.size() ? toc.tracks[i + 1].start : toc.leadout;
        toc.tracks[i].sectors = end - toc.tracks[i].start;
    }
    return toc;
}

const QString kExampleId = QStringLiteral("49HHV7Eb8UKF3aQiNmu1GR8vKTY-");

} // namespace

Q_DECLARE_METATYPE(Toc)

class DiscIdTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void idOfTheServicesExample();
    void sameIdAsTheAudioSession_data();
    void sameIdAsTheAudioSession();
    void noId_data();
    void noId();
    void requests();
    void settings_data();
    void settings();
};

void DiscIdTest::idOfTheServicesExample()
{
    const auto id = discnames::discIdOf(exampleToc());
    QVERIFY(id);
    QCOMPARE(QString::fromStdString(id->id), kExampleId);
    QCOMPARE(QString::fromStdString(id->toc),
             QStringLiteral("1+6+95462+150+15363+32314+46592+63414+80489"));
    QCOMPARE(id->count, std::size_t{6});
    QCOMPARE(id->sectors.front(), 15363 - 150);
    QCOMPARE(id->sectors.back(), 95462 - 80489);
}

// Discs whose first session is the example's give the example's ID.
void DiscIdTest::sameIdAsTheAudioSession_data()
{
    QTest::addColumn<Toc>("toc");
    const Toc audio = exampleToc();
    const std::int32_t audioEnd = audio.leadout;

    // A drive's TOC: the data track 11400 sectors after the audio's lead-out, the last audio
    // track ending at its session's lead-out.
    Toc enhanced = audio;
    enhanced.tracks.push_back({7, audioEnd + 11400, 30000, false});
    enhanced.leadout = audioEnd + 11400 + 30000;
    QTest::newRow("enhanced_cd_drive") << enhanced;

    // An image keeps no gap: the data follows the audio at once.
    Toc noGap = audio;
    noGap.tracks.push_back({7, audioEnd, 30000, false});
    noGap.leadout = audioEnd + 30000;
    QTest::newRow("enhanced_cd_image") << noGap;
}

void DiscIdTest::sameIdAsTheAudioSession()
{
    QFETCH(Toc, toc);
    const auto id = discnames::discIdOf(toc);
    QVERIFY(id);
    QCOMPARE(QString::fromStdString(id->id), kExampleId);
    QCOMPARE(id->count, std::size_t{6}); // the data track is not one of the medium's
}

void DiscIdTest::noId_data()
{
    QTest::addColumn<Toc>("toc");
    QTest::newRow("no_tracks") << Toc{};
    Toc data;
    data.tracks = {{1, 0, 1000, false}};
    data.leadout = 1000;
    QTest::newRow("data_only") << data;
    Toc gap = exampleToc();
    gap.tracks[2].number = 4; // 1, 2, 4, ...
    for (std::size_t i = 3; i < gap.tracks.size(); ++i)
        gap.tracks[i].number = static_cast<int>(i) + 2;
    QTest::newRow("numbers_with_a_hole") << gap;
    Toc beyond = exampleToc();
    beyond.tracks.back().start = beyond.leadout;
    QTest::newRow("track_at_the_leadout") << beyond;
}

void DiscIdTest::noId()
{
    QFETCH(Toc, toc);
    QVERIFY(!discnames::discIdOf(toc));
}

void DiscIdTest::requests()
{
    const auto id = discnames::discIdOf(exampleToc());
    QVERIFY(id);
    discnames::LookupSettings settings;
    QCOMPARE(discnames::discIdUrl(settings, *id, false).toString(QUrl::FullyEncoded),
             QStringLiteral("https://musicbrainz.org/ws/2/discid/49HHV7Eb8UKF3aQiNmu1GR8vKTY-"
                            "?inc=recordings+artist-credits&fmt=json&cdstubs=no"));
    QCOMPARE(discnames::discIdUrl(settings, *id, true).toString(QUrl::FullyEncoded),
             QStringLiteral("https://musicbrainz.org/ws/2/discid/49HHV7Eb8UKF3aQiNmu1GR8vKTY-"
                            "?inc=recordings+artist-credits&fmt=json&cdstubs=no"
                            "&toc=1+6+95462+150+15363+32314+46592+63414+80489"));
    QCOMPARE(discnames::coverUrl(settings, QStringLiteral("0b6b4ba0-d36f-47bd-b4ea-6a5b91842d29"))
                 .toString(QUrl::FullyEncoded),
             QStringLiteral("https://coverartarchive.org/release/"
                            "0b6b4ba0-d36f-47bd-b4ea-6a5b91842d29/front-250"));
    QVERIFY(discnames::userAgent().startsWith("Vinora/" VINORA_VERSION " ( https://"));
    QVERIFY(discnames::userAgent().endsWith(" )"));
}

void DiscIdTest::settings_data()
{
    // Online as the settings file's switch reads (player/settings.h); Server and CoverArt
    // as the file has them.
    QTest::addColumn<bool>("online");
    QTest::addColumn<QStringList>("roots");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("coverArt");
    const QString mb = QStringLiteral("https://musicbrainz.org");
    const QString caa = QStringLiteral("https://coverartarchive.org");
    QTest::newRow("absent_is_the_service") << true << QStringList{{}, {}} << true << mb << caa;
    QTest::newRow("off") << false << QStringList{{}, {}} << false << mb << caa;
    QTest::newRow("off_with_a_mirror")
        << false << QStringList{QStringLiteral("http://127.0.0.1:5000"), {}} << false
        << QStringLiteral("http://127.0.0.1:5000") << caa;
    QTest::newRow("mirror_with_slash")
        << true
        << QStringList{QStringLiteral("http://127.0.0.1:5000/"), QStringLiteral("http://c/")}
        << true << QStringLiteral("http://127.0.0.1:5000") << QStringLiteral("http://c");
    QTest::newRow("not_a_web_url") << true << QStringList{QStringLiteral("file:///etc"), {}}
                                   << false << QStringLiteral("file:///etc") << caa;
    QTest::newRow("no_host") << true << QStringList{QStringLiteral("http://"), {}} << false
                             << QStringLiteral("http:") << caa;
}

void DiscIdTest::settings()
{
    QFETCH(bool, online);
    QFETCH(QStringList, roots);
    QFETCH(bool, usable);
    QFETCH(QString, server);
    QFETCH(QString, coverArt);
    const discnames::LookupSettings s = discnames::lookupSettingsFrom(online, roots[0], roots[1]);
    QCOMPARE(s.online, online);
    QCOMPARE(discnames::usable(s), usable);
    QCOMPARE(s.server, server);
    QCOMPARE(s.coverArt, coverArt);
}

QTEST_GUILESS_MAIN(DiscIdTest)
#include "tst_disc_id.moc"
