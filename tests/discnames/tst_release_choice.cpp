// Reading the web service's answer and choosing the release and medium that name the disc:
// the same names every time, the right disc of a set, nothing from an answer that does not fit.

#include "discnames/release_answer.h"
#include "discnames/release_choice.h"
#include "support/release_fixtures.h"

#include <QTest>

using namespace testkit;

namespace
{

const std::string kDisc = "DiscDiscDiscDiscDiscDiscDis-";
const std::string kOther = "OtherOtherOtherOtherOtherOt-";
const std::vector<std::int32_t> kSectors{7500, 15000, 22500};

discnames::DiscId disc()
{
    discnames::DiscId id;
    id.id = kDisc;
    id.count = kSectors.size();
    id.sectors = kSectors;
    return id;
}

std::string mbid(int n)
{
    char text[40];
    std::snprintf(text, sizeof text, "%08d-0000-4000-8000-000000000000", n);
    return text;
}

FixtureRelease release(int n, std::vector<FixtureMedium> media, std::string status = "Official",
                       std::string date = {})
{
    return {mbid(n),
            "Album " + std::to_string(n),
            "Band " + std::to_string(n),
            std::move(status),
            std::move(date),
            std::move(media)};
}

FixtureMedium ours(const std::string &prefix, std::vector<std::int32_t> sectors = kSectors)
{
    return fixtureMedium({kDisc}, prefix, sectors);
}

FixtureMedium unlisted(const std::string &prefix, std::vector<std::int32_t> sectors = kSectors)
{
    return fixtureMedium({}, prefix, sectors);
}

QByteArray bytes(const std::string &text)
{
    return QByteArray::fromStdString(text);
}

} // namespace

class ReleaseChoiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void choice_data();
    void choice();
    void namesOfTheChosenMedium();
    void releaseIds_data();
    void releaseIds();
    void notTheServicesAnswer_data();
    void notTheServicesAnswer();
};

void ReleaseChoiceTest::choice_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("release");    // the number of the chosen one; 0 none
    QTest::addColumn<QString>("track1"); // its medium's first title

    QTest::newRow("exact") << bytes(releasesAnswer({release(1, {ours("Song")})}, kDisc)) << 1
                           << QStringLiteral("Song 1");
    QTest::newRow("second_disc_of_a_set")
        << bytes(releasesAnswer(
               {release(1, {fixtureMedium({kOther}, "First", kSectors), ours("Second")})}, kDisc))
        << 1 << QStringLiteral("Second 1");
    QTest::newRow("official_before_earlier_bootleg")
        << bytes(releasesAnswer({release(1, {ours("A")}, "Bootleg", "1980"),
                                 release(2, {ours("B")}, "Official", "1995"),
                                 release(3, {ours("C")}, "Official", "1990-05-01")},
                                kDisc))
        << 3 << QStringLiteral("C 1");
    QTest::newRow("undated_last") << bytes(releasesAnswer(
                                         {release(1, {ours("A")}, "Official"),
                                          release(2, {ours("B")}, "Official", "2001")},
                                         kDisc))
                                  << 2 << QStringLiteral("B 1");
    QTest::newRow("alike_in_the_services_order")
        << bytes(releasesAnswer({release(1, {ours("A")}, "Official", "2001"),
                                 release(2, {ours("B")}, "Official", "2001")},
                                kDisc))
        << 1 << QStringLiteral("A 1");
    QTest::newRow("a_medium_with_this_disc_over_official")
        << bytes(releasesAnswer({release(1, {unlisted("A")}, "Official", "1970"),
                                 release(2, {ours("B")}, "Bootleg", "2020")},
                                kDisc))
        << 2 << QStringLiteral("B 1");
    QTest::newRow("by_toc_nearest_lengths")
        << bytes(releasesAnswer({release(1, {unlisted("Far", {30000, 30000, 30000}),
                                             unlisted("Near", {7400, 15100, 22500})})}))
        << 1 << QStringLiteral("Near 1");
    QTest::newRow("fewer_tracks") << bytes(releasesAnswer({release(1, {ours("A", {7500, 15000})})},
                                                          kDisc))
                                  << 0 << QString();
    QTest::newRow("more_tracks")
        << bytes(releasesAnswer({release(1, {ours("A", {7500, 15000, 22500, 100})})}, kDisc)) << 0
        << QString();
    QTest::newRow("no_releases") << bytes(releasesAnswer({})) << 0 << QString();
    FixtureRelease badId = release(1, {ours("A")});
    badId.id = "not-an-mbid";
    QTest::newRow("release_without_an_mbid")
        << bytes(releasesAnswer({badId, release(2, {ours("B")})}, kDisc)) << 2
        << QStringLiteral("B 1");
}

void ReleaseChoiceTest::choice()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, release);
    QFETCH(QString, track1);
    const auto read = discnames::readAnswer(answer);
    QVERIFY(read);
    const auto chosen = discnames::chooseNames(*read, disc(), 3);
    QCOMPARE(chosen.has_value(), release != 0);
    if (!chosen)
        return;
    QCOMPARE(chosen->release, QString::fromStdString(mbid(release)));
    QCOMPARE(chosen->titles.disc.title, "Album " + std::to_string(release));
    QCOMPARE(QString::fromStdString(chosen->titles.tracks.at(0).title), track1);
    // The same answer, the same choice.
    QCOMPARE(discnames::chooseNames(*read, disc(), 3)->titles, chosen->titles);
}

// Credits as the service writes them, text made one line, and a TOC with a data track after the
// audio (its names stay empty).
void ReleaseChoiceTest::namesOfTheChosenMedium()
{
    const QByteArray answer = R"({"id":"DiscDiscDiscDiscDiscDiscDis-","releases":[{
        "id":"00000001-0000-4000-8000-000000000000","title":"Line\none","status":"Official",
        "artist-credit":[{"name":"Ann","joinphrase":" feat. "},{"name":"Bo","joinphrase":""}],
        "media":[{"discs":[{"id":"DiscDiscDiscDiscDiscDiscDis-"}],"tracks":[
          {"title":"  First\t","artist-credit":[{"name":"Guest","joinphrase":""}]},
          {"title":"","recording":{"title":"From the recording",
            "artist-credit":[{"name":"Rec","joinphrase":""}]}},
          {"title":42}]}]}]})";
    const auto read = discnames::readAnswer(answer);
    QVERIFY(read);
    const auto chosen = discnames::chooseNames(*read, disc(), 4);
    QVERIFY(chosen);
    const cdaudio::DiscTitles &t = chosen->titles;
    QCOMPARE(t.disc, (cdaudio::TitleFields{"Line one", "Ann feat. Bo"}));
    QCOMPARE(t.tracks.size(), std::size_t{4});
    QCOMPARE(t.tracks[0], (cdaudio::TitleFields{"First", "Guest"}));
    QCOMPARE(t.tracks[1], (cdaudio::TitleFields{"From the recording", "Rec"}));
    QCOMPARE(t.tracks[2], (cdaudio::TitleFields{}));
    QCOMPARE(t.tracks[3], (cdaudio::TitleFields{}));
}

// A release's ID goes into the cover's address: only the service's own form is taken.
void ReleaseChoiceTest::releaseIds_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("taken");
    QTest::newRow("lower_case") << QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d") << true;
    QTest::newRow("upper_case") << QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D") << false;
    QTest::newRow("a_newline_after")
        << QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d\n") << false;
    QTest::newRow("a_path_after") << QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d/..")
                                  << false;
    QTest::newRow("one_short") << QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4") << false;
    QTest::newRow("dash_moved") << QStringLiteral("0a1b2c3-d4e5f-4a6b-8c7d-9e0f1a2b3c4d") << false;
    QTest::newRow("not_hex") << QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4g") << false;
    QTest::newRow("empty") << QString() << false;
}

void ReleaseChoiceTest::releaseIds()
{
    QFETCH(QString, id);
    QFETCH(bool, taken);
    FixtureRelease named = release(1, {ours("A")});
    named.id = id.toStdString();
    const auto read = discnames::readAnswer(bytes(releasesAnswer({named}, kDisc)));
    QVERIFY(read);
    QCOMPARE(read->releases.size(), taken ? 1u : 0u);
    if (taken)
        QCOMPARE(read->releases.front().id, id);
}

void ReleaseChoiceTest::notTheServicesAnswer_data()
{
    QTest::addColumn<QByteArray>("body");
    const std::string good = releasesAnswer({release(1, {ours("A")})}, kDisc);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not_json") << QByteArray("<html>Service unavailable</html>");
    QTest::newRow("cut_short") << bytes(good.substr(0, good.size() / 2));
    QTest::newRow("a_list") << QByteArray("[1,2,3]");
    QTest::newRow("another_shape") << QByteArray(R"({"error":"Not Found","help":"..."})");
    QTest::newRow("releases_not_a_list") << QByteArray(R"({"releases":{"id":"x"}})");
    QByteArray big = bytes(good);
    big.insert(1, QByteArray(discnames::kMaxAnswerBytes, ' '));
    QTest::newRow("over_a_mebibyte") << big;
}

void ReleaseChoiceTest::notTheServicesAnswer()
{
    QFETCH(QByteArray, body);
    QVERIFY(!discnames::readAnswer(body));
}

QTEST_GUILESS_MAIN(ReleaseChoiceTest)
#include "tst_release_choice.moc"
