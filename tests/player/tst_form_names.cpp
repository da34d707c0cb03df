// Names looked up for discs without titles, on the window over the real device on generated
// images, from the test kit's stand-in web service named in the settings file (section Lookup):
// the track buttons' tooltips and accessible descriptions name the tracks as CD-Text would, the
// cover is cached, and nothing the service does holds the window up, opens a box or changes
// what else it shows.

#include "form_harness.h"
#include "image_audio.h"
#include "names_fixture.h"

#include "cdaudio/disc/disc.h"
#include "control/device_factory.h"
#include "discnames/disc_id.h"
#include "player/player_state.h"
#include "support/capture_output.h"
#include "support/release_fixtures.h"
#include "support/web_stand_in.h"
#include "tools/disc_image_writer.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace formtest;
using namespace namestest;
using namespace player;
using namespace std::chrono_literals;
using testkit::WebStandIn;

Q_DECLARE_METATYPE(WebStandIn::Answer)

namespace
{

// What the first `buttons` track buttons name their tracks, as their tooltips' plain text.
std::vector<QString> tooltips(const TForm1 &form, int buttons)
{
    std::vector<QString> texts;
    for (int k = 1; k <= buttons; ++k)
        texts.push_back(form.trackButton(k)->accessibleDescription());
    return texts;
}

// What the window shows besides the titles.
QStringList display(const TForm1 &form)
{
    return {form.Label1->text(), form.TotLengthLabel->text(), form.Lengthlabel->text(),
            form.Timelabel->text(), form.trackButton(1)->text()};
}

} // namespace

class FormNamesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void namesFromTheService_data();
    void namesFromTheService();
    void coverAndTheCacheWithTheServiceGone();
    void notFoundIsAskedOnceADay();
    void serviceUnavailableThenNames();
    void aSlowServiceHoldsNothingUp();
    void badAnswersChangeNothing_data();
    void badAnswersChangeNothing();
    void offlineAsksNothing();
    void onlineSwitch_data();
    void onlineSwitch();
    void aDiscChangeMidLookup();
    void ownTitlesComeFirst();

private:
    std::unique_ptr<QTemporaryDir> m_cache;
};

// Each test starts with an empty cache of its own: its discs have not been seen before.
void FormNamesTest::init()
{
    m_cache = std::make_unique<QTemporaryDir>();
    QVERIFY(m_cache->isValid());
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cache->path()));
}

void FormNamesTest::namesFromTheService_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("exact") << QStringLiteral("exact");
    QTest::newRow("by_toc") << QStringLiteral("by_toc");
    QTest::newRow("second_disc_of_two") << QStringLiteral("second_disc_of_two");
    QTest::newRow("several_releases") << QStringLiteral("several_releases");
    QTest::newRow("enhanced_cd") << QStringLiteral("enhanced_cd");
}

void FormNamesTest::namesFromTheService()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    discimage::DiscSpec spec = discimage::audioDisc({150, 225, 300});
    if (kind == QLatin1String("enhanced_cd"))
        spec.tracks.push_back({600, 150, false});
    const Image image = writeImage(dir, "disc.cue", spec);
    const std::string id = image.id.id;
    WebStandIn server;
    if (kind == QLatin1String("exact") || kind == QLatin1String("enhanced_cd")) {
        knowDisc(server, image, albumAnswer(image));
    } else if (kind == QLatin1String("by_toc")) {
        testkit::FixtureRelease found = release(image, "Album", "Song");
        found.media[0].discIds.clear(); // another pressing's ID; the TOC matches
        knowDisc(server, image, WebStandIn::json(testkit::releasesAnswer({found})));
        server.on(testkit::discIdPath(id), WebStandIn::json("{\"error\":\"Not Found\"}", 404));
        server.on(testkit::discIdPath(id), WebStandIn::json(testkit::releasesAnswer({found})),
                  "toc=" + image.id.toc);
    } else if (kind == QLatin1String("second_disc_of_two")) {
        testkit::FixtureRelease set = release(image, "Album", "Song");
        set.media.insert(set.media.begin(), testkit::fixtureMedium({"OtherDiscOtherDiscOtherDisc-"},
                                                                   "First", image.audioSectors));
        knowDisc(server, image, WebStandIn::json(testkit::releasesAnswer({set}, id)));
    } else {
        testkit::FixtureRelease bootleg =
            release(image, "Bootleg", "Bad", "99999999-2222-4333-8444-555555555555");
        bootleg.status = "Bootleg";
        bootleg.date = "1970";
        testkit::FixtureRelease reissue =
            release(image, "Reissue", "Late", "88888888-2222-4333-8444-555555555555");
        reissue.date = "2010";
        knowDisc(server, image,
                 WebStandIn::json(testkit::releasesAnswer(
                     {bootleg, reissue, release(image, "Album", "Song")}, id)));
    }
    useImage(image, server.root());

    const auto card = cdaudio::CaptureCard::create();
    FormHarness h;
    TForm1 &form = startWindow(h, *card);
    const QStringList before = display(form);
    QTRY_COMPARE_WITH_TIMEOUT(form.trackButton(1)->accessibleDescription(), named(1), 15000);
    QCOMPARE(tooltips(form, 3), (std::vector{named(1), named(2), named(3)}));
    QCOMPARE(form.trackButton(3)->accessibleDescription(), named(3));
    if (kind == QLatin1String("enhanced_cd")) // the data track: no name, as with CD-Text
        QCOMPARE(form.trackButton(4)->accessibleDescription(),
                 QStringLiteral("Track 4") + kDash + QStringLiteral("Band"));
    QCOMPARE(display(form), before);
    QVERIFY(h.boxes.order.isEmpty());
    const auto log = server.requests();
    QVERIFY(!log.empty());
    QVERIFY(QByteArray::fromStdString(log[0].userAgent).startsWith("Vinora/"));
    QCOMPARE(log[0].path, testkit::discIdPath(id));
}

void FormNamesTest::coverAndTheCacheWithTheServiceGone()
{
    QTemporaryDir dir;
    const Image image = audioImage(dir, "disc.cue", {150, 225});
    WebStandIn server;
    knowDisc(server, image, albumAnswer(image));
    useImage(image, server.root());
    const auto card = cdaudio::CaptureCard::create();
    QString cover;
    {
        FormHarness h;
        TForm1 &form = startWindow(h, *card);
        QTRY_VERIFY_WITH_TIMEOUT(!form.Vinora->coverFile().isEmpty(), 15000);
        cover = form.Vinora->coverFile();
        QCOMPARE(form.trackButton(2)->accessibleDescription(), named(2));
    }
    QVERIFY(cover.startsWith(qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/vinora/")));
    QFile file(cover);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray::fromStdString(testkit::tinyPng()));

    // Started again with the service gone: the names and the cover from the cache.
    server.refuse();
    const std::size_t asked = server.requests().size();
    FormHarness h;
    TForm1 &form = startWindow(h, *card);
    QTRY_COMPARE(form.trackButton(1)->accessibleDescription(), named(1));
    QCOMPARE(form.Vinora->coverFile(), cover);
    QCOMPARE(server.requests().size(), asked);
    QVERIFY(h.boxes.order.isEmpty());
}

void FormNamesTest::notFoundIsAskedOnceADay()
{
    QTemporaryDir dir;
    const Image image = audioImage(dir, "unknown.cue", {150, 150, 75});
    WebStandIn server; // knows nothing: 404 for everything
    useImage(image, server.root());
    const auto card = cdaudio::CaptureCard::create();
    {
        FormHarness h;
        TForm1 &form = startWindow(h, *card);
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), std::size_t{2}, 15000);
        QCOMPARE(server.requests()[1].query.find("toc=") != std::string::npos, true);
        QTest::qWait(1500); // nothing more is asked
        QCOMPARE(server.requests().size(), std::size_t{2});
        QVERIFY(form.trackButton(1)->toolTip().isEmpty());
    }
    // The next start remembers: nothing is asked, no names.
    FormHarness h;
    TForm1 &form = startWindow(h, *card);
    form.ResetButtonClick(form.ResetButton);
    QTest::qWait(1500);
    QCOMPARE(server.requests().size(), std::size_t{2});
    QVERIFY(form.trackButton(1)->toolTip().isEmpty());
    QVERIFY(h.boxes.order.isEmpty());
}

void FormNamesTest::serviceUnavailableThenNames()
{
    QTemporaryDir dir;
    const Image image = audioImage(dir, "disc.cue", {150, 225});
    WebStandIn server;
    WebStandIn::Answer busy = WebStandIn::json("{}", 503);
    busy.headers.emplace_back("Retry-After", "2");
    knowDisc(server, image, albumAnswer(image));
    server.on(testkit::discIdPath(image.id.id), {busy, albumAnswer(image)});
    useImage(image, server.root());
    const auto card = cdaudio::CaptureCard::create();
    FormHarness h;
    TForm1 &form = startWindow(h, *card);
    QTRY_COMPARE_WITH_TIMEOUT(form.trackButton(1)->accessibleDescription(), named(1), 15000);
    const auto log = server.requests();
    QVERIFY(log.size() >= 2);
    QCOMPARE(log[1].path, log[0].path);
    QVERIFY(log[1].at - log[0].at >= 2s); // as the service asked
}

// The service answers only after 20 s: meanwhile the window ticks, plays, pauses and moves on
// as it does without it; the names come when the answer does.
void FormNamesTest::aSlowServiceHoldsNothingUp()
{
    QTemporaryDir dir;
    const Image image = audioImage(dir, "disc.cue", {375, 375, 375});
    WebStandIn server;
    WebStandIn::Answer late = albumAnswer(image);
    late.delay = 20s;
    knowDisc(server, image, late);
    useImage(image, server.root());
    const auto card = cdaudio::CaptureCard::create();
    FormHarness h;
    TForm1 &form = startWindow(h, *card);
    QTRY_COMPARE(server.requests().size(), std::size_t{1});

    form.Play1->trigger();
    QCOMPARE(form.Vinora->EnabledButtons(), PlayingButtons);
    hear(*card, 75);
    form.Timer1Timer(form.Timer1);
    QCOMPARE(form.Label1->text(), QStringLiteral("Track 1 Playing"));
    form.Next1->trigger();
    hear(*card, 75);
    form.Timer1Timer(form.Timer1);
    QCOMPARE(form.Label1->text(), QStringLiteral("Track 2 Playing"));
    form.Pause1->trigger();
    form.Timer1Timer(form.Timer1);
    QCOMPARE(form.Label1->text(), QStringLiteral("Track 2 Paused"));
    QCOMPARE(form.Vinora->EnabledButtons(), PausedButtons);
    // Still no answer: the lookup waits, the window does not.
    QVERIFY(form.trackButton(1)->toolTip().isEmpty());
    QCOMPARE(server.requests().size(), std::size_t{1});
    // The window goes on ticking while the request runs into its time-out (10 s): the answer
    // after 20 s never lands, and no names show.
    for (int second = 0; second < 12; ++second) {
        QTest::qWait(1000);
        form.Timer1Timer(form.Timer1);
        QCOMPARE(form.Label1->text(), QStringLiteral("Track 2 Paused"));
    }
    form.Play1->trigger();
    hear(*card, 75);
    form.Timer1Timer(form.Timer1);
    QCOMPARE(form.Label1->text(), QStringLiteral("Track 2 Playing"));
    QVERIFY(form.trackButton(1)->toolTip().isEmpty());
    QVERIFY(h.boxes.order.isEmpty());
}

void FormNamesTest::badAnswersChangeNothing_data()
{
    QTest::addColumn<WebStandIn::Answer>("answer");
    QTest::newRow("not_json") << WebStandIn::json("<html><body>Oops</body></html>");
    QTest::newRow("another_shape") << WebStandIn::json("{\"disc\":{\"releases\":[]}}");
    QTest::newRow("over_a_mebibyte")
        << WebStandIn::json("{\"releases\":[" + std::string(1100000, ' ') + "]}");
    QTest::newRow("server_error") << WebStandIn::json("{}", 500);
    WebStandIn::Answer reset = WebStandIn::json(std::string(2000, '{'));
    reset.fault = WebStandIn::Answer::Fault::ResetInBody;
    QTest::newRow("reset_mid_body") << reset;
    WebStandIn::Answer closed;
    closed.fault = WebStandIn::Answer::Fault::Close;
    QTest::newRow("closed") << closed;
}

void FormNamesTest::badAnswersChangeNothing()
{
    QFETCH(WebStandIn::Answer, answer);
    QTemporaryDir dir;
    const Image image = audioImage(dir, "disc.cue", {150, 225});
    WebStandIn server;
    server.on(testkit::discIdPath(image.id.id), answer);
    useImage(image, server.root());
    const auto card = cdaudio::CaptureCard::create();
    FormHarness h;
    TForm1 &form = startWindow(h, *card);
    const QStringList before = display(form);
    QTRY_VERIFY_WITH_TIMEOUT(!server.requests().empty(), 15000);
    QTest::qWait(1500);
    form.Timer1Timer(form.Timer1);
    QVERIFY(form.trackButton(1)->toolTip().isEmpty());
    QVERIFY(form.trackButton(2)->accessibleDescription().isEmpty());
    QCOMPARE(display(form), before);
    QVERIFY(h.boxes.order.isEmpty());
    // A second look at the same disc asks again (a failure is not remembered).
    form.ResetButtonClick(form.ResetButton);
    QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() >= 2, 15000);
}

void FormNamesTest::offlineAsksNothing()
{
    QTemporaryDir dir;
    const Image image = audioImage(dir, "disc.cue", {150, 225});
    WebStandIn server;
    knowDisc(server, image, albumAnswer(image));
    useImage(image, server.root(), false);
    const auto card = cdaudio::CaptureCard::create();
    FormHarness h;
    TForm1 &form = startWindow(h, *card);
    form.ResetButtonClick(form.ResetButton);
    QTest::qWait(2000);
    QVERIFY(server.requests().empty());
    QVERIFY(form.trackButton(1)->toolTip().isEmpty());
}

// The Online key through the window, counted at the service: only no value, 1, on, yes or true
// (any case) look names up. Any other text, a comment after the value or quotes around it
// included, keeps the disc's ID off the network. A key given twice is read from its first line.
void FormNamesTest::onlineSwitch_data()
{
    QTest::addColumn<QByteArray>("lines"); // of [Lookup], after Server and CoverArt
    QTest::addColumn<bool>("asks");
    QTest::newRow("absent") << QByteArray() << true;
    QTest::newRow("empty") << QByteArray("Online=\n") << true;
    QTest::newRow("1") << QByteArray("Online=1\n") << true;
    QTest::newRow("on") << QByteArray("Online=on\n") << true;
    QTest::newRow("yes") << QByteArray("Online=yes\n") << true;
    QTest::newRow("TRUE with spaces") << QByteArray("Online=  TRUE \n") << true;
    QTest::newRow("0") << QByteArray("Online=0\n") << false;
    QTest::newRow("Off") << QByteArray("Online=Off\n") << false;
    QTest::newRow("no") << QByteArray("Online=no\n") << false;
    QTest::newRow("false") << QByteArray("Online=false\n") << false;
    QTest::newRow("0 with a comment after it")
        << QByteArray("Online=0   ; no lookups at all (the cache still answers)\n") << false;
    QTest::newRow("1 with a comment after it") << QByteArray("Online=1 ; on\n") << false;
    QTest::newRow("0 in quotes") << QByteArray("Online=\"0\"\n") << false;
    QTest::newRow("1 in quotes") << QByteArray("Online=\"1\"\n") << false;
    QTest::newRow("disabled") << QByteArray("Online=disabled\n") << false;
    QTest::newRow("none") << QByteArray("Online=none\n") << false;
    QTest::newRow("enabled") << QByteArray("Online=enabled\n") << false;
    QTest::newRow("twice, 0 first") << QByteArray("Online=0\nOnline=1\n") << false;
    QTest::newRow("twice, 1 first") << QByteArray("Online=1\nOnline=0\n") << true;
}

void FormNamesTest::onlineSwitch()
{
    QFETCH(QByteArray, lines);
    QFETCH(bool, asks);
    QTemporaryDir dir;
    const Image image = audioImage(dir, "disc.cue", {150, 225});
    WebStandIn server; // knows nothing: a lookup asks twice (the ID, then the TOC)
    const QByteArray root = QByteArray::fromStdString(server.root());
    writeSettings("[Device]\nDrive=" + QByteArray::fromStdString(image.sheet.string()) +
                  "\n[Lookup]\nServer=" + root + "\nCoverArt=" + root + '\n' + lines);
    const auto card = cdaudio::CaptureCard::create();
    FormHarness h;
    startWindow(h, *card);
    if (asks) {
        QTRY_VERIFY_WITH_TIMEOUT(!server.requests().empty(), 15000);
    } else {
        QTest::qWait(2000);
        QCOMPARE(server.requests().size(), std::size_t{0});
    }
    QVERIFY(h.boxes.order.isEmpty());
}

// Reset onto another disc while the first one's answer is on its way: that answer never
// lands, and the new disc gets its own names.
void FormNamesTest::aDiscChangeMidLookup()
{
    QTemporaryDir dir;
    const Image first = audioImage(dir, "first.cue", {150, 225});
    const Image second = audioImage(dir, "second.cue", {300, 75, 75});
    WebStandIn server;
    WebStandIn::Answer slow =
        WebStandIn::json(testkit::releasesAnswer({release(first, "First", "Old")}, first.id.id));
    slow.delay = 3s;
    server.on(testkit::discIdPath(first.id.id), slow);
    knowDisc(server, second,
             WebStandIn::json(
                 testkit::releasesAnswer({release(second, "Second", "Song")}, second.id.id)));
    useImage(first, server.root());
    const auto card = cdaudio::CaptureCard::create();
    FormHarness h;
    TForm1 &form = startWindow(h, *card);
    QTRY_COMPARE(server.requests().size(), std::size_t{1});

    useImage(second, server.root());
    form.Eject1->trigger();
    form.ResetButtonClick(form.ResetButton);
    QTRY_COMPARE_WITH_TIMEOUT(form.trackButton(3)->accessibleDescription(), named(3), 15000);
    QTest::qWait(3500); // past the first disc's answer
    QCOMPARE(tooltips(form, 3), (std::vector{named(1), named(2), named(3)}));
    // The first disc back: its names were never taken (nor cached), so it is asked again.
    useImage(first, server.root());
    form.ResetButtonClick(form.ResetButton);
    QTRY_COMPARE_WITH_TIMEOUT(form.trackButton(1)->accessibleDescription(), named(1, "Old"), 15000);
    QVERIFY(form.trackButton(3)->toolTip().isEmpty());
}

// A disc with titles of its own is never looked up.
void FormNamesTest::ownTitlesComeFirst()
{
    QTemporaryDir dir;
    discimage::DiscSpec spec = discimage::audioDisc({150, 225});
    spec.titles = {"Own", "Self"};
    const Image image = writeImage(dir, "titled.cue", spec);
    WebStandIn server;
    knowDisc(server, image, albumAnswer(image));
    useImage(image, server.root());
    const auto card = cdaudio::CaptureCard::create();
    FormHarness h;
    TForm1 &form = startWindow(h, *card);
    QTRY_COMPARE(form.trackButton(1)->accessibleDescription(),
                 QStringLiteral("Track 1") + kDash + QStringLiteral("Self"));
    QTest::qWait(1500);
    QVERIFY(server.requests().empty());
    QVERIFY(form.Vinora->coverFile().isEmpty());
}

VINORA_FORM_TEST_MAIN(FormNamesTest)
#include "tst_form_names.moc"
