// The desktop's media controls against the window: a real MPRIS client (playerctl, gdbus,
// dbus-send) on a private session bus drives the window over the real device on a generated
// image with titles, playing into a capture card whose clock the test moves. After each command
// the window's labels and buttons show what a click on the control's button would have shown.

#include "player/form_harness.h"
#include "player/image_audio.h"

#include "mpris_clients.h"

#include "control/device_factory.h"
#include "discnames/disc_id.h"
#include "player/mpris_service.h"
#include "player/player_state.h"
#include "support/capture_output.h"
#include "support/heard_frame.h"
#include "support/process_view.h"
#include "support/release_fixtures.h"
#include "support/session_bus.h"
#include "support/temp_folder.h"
#include "support/web_stand_in.h"
#include "tools/disc_image_writer.h"

#include <QLabel>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <QTimer>
#include <QUrl>
#include <unistd.h>

#include <memory>

using namespace desktoptest;
using namespace formtest;
using namespace player;

class MprisClientTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void clientControlsTheWindow();
    void followerSeesAClickOnTheWindow();
    void withoutADiscCommandsOpenNoBox();
    void titlesThatLookLikeMarkupReachTheClientAsWritten();
    void statusIsTheWindows();
    void playAtTheDiscsEnd_data();
    void playAtTheDiscsEnd();
    void lookedUpNamesReachTheClient();

private:
    // The window on the test's disc, played through `card`.
    TForm1 &startOnTheDisc(FormHarness &h, cdaudio::CaptureCard &card);

    std::unique_ptr<testkit::TempFolder> m_folder;
    std::unique_ptr<testkit::SessionBus> m_bus;
    std::filesystem::path m_sheet;
    discimage::DiscLayout m_layout;
};

namespace
{

const QString kTrack1 = QStringLiteral("/io/github/vinora/Vinora/track/1");

// The first frame heard since the capture was cleared.
std::optional<discimage::FramePlace> firstHeard(cdaudio::CaptureCard &card)
{
    const std::vector<std::int16_t> samples = card.heard();
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
        if (const auto place = testkit::heardFrame(samples[i], samples[i + 1]))
            return place;
    }
    return std::nullopt;
}

void tick(TForm1 &form)
{
    form.Timer1Timer(form.Timer1);
}

} // namespace

void MprisClientTest::initTestCase()
{
    if (const QString missing = missingClients(); !missing.isEmpty())
        QFAIL(qPrintable(missing + QStringLiteral(" not installed (./dev.sh installs it)")));
    m_folder = std::make_unique<testkit::TempFolder>("vinora-mpris");
    m_bus = std::make_unique<testkit::SessionBus>(m_folder->path());
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(m_bus->address()));

    discimage::DiscSpec spec = discimage::audioDisc({20 * 75, 15 * 75, 30 * 75});
    spec.titles = {"Album", "Band"};
    spec.tracks[0].titles = {"One", ""};
    spec.tracks[1].titles = {"Zwei", "Gast"};
    const auto image = discimage::writeDiscImage(spec, {}, *m_folder / "titled.cue");
    m_sheet = image.sheet;
    m_layout = image.layout;
}

TForm1 &MprisClientTest::startOnTheDisc(FormHarness &h, cdaudio::CaptureCard &card)
{
    writeSettings("[Device]\nDrive=" + QByteArray::fromStdString(m_sheet.string()) + '\n');
    return h.start(control::makeDeviceFactory(card.factory()));
}

void MprisClientTest::cleanupTestCase()
{
    m_bus.reset();
}

void MprisClientTest::clientControlsTheWindow()
{
    const auto card = cdaudio::CaptureCard::create();
    FormHarness h;
    TForm1 &form = startOnTheDisc(h, *card);
    form.Vinora->readTitles();
    MprisService service(form);
    QVERIFY(service.onBus());

    QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"));
    const Metadata first{
        {QStringLiteral("xesam:title"), QStringLiteral("One")},
        {QStringLiteral("xesam:artist"), QStringLiteral("Band")},
        {QStringLiteral("xesam:album"), QStringLiteral("Album")},
        {QStringLiteral("mpris:length"), QStringLiteral("20000000")},
        // playerctl quotes an object path.
        {QStringLiteral("mpris:trackid"), QLatin1Char('\'') + kTrack1 + QLatin1Char('\'')},
    };
    QTRY_COMPARE(shownMetadata(first), first);
    QCOMPARE(mprisProperty(QStringLiteral("CanPlay")), QStringLiteral("(<true>,)"));
    QCOMPARE(mprisProperty(QStringLiteral("CanGoNext")), QStringLiteral("(<true>,)"));

    // Play: the control's play button, as clicked.
    QCOMPARE(playerctl({QStringLiteral("play")}), QString());
    QCOMPARE(form.Vinora->EnabledButtons(), PlayingButtons);
    hear(*card, 75);
    tick(form);
    QCOMPARE(form.Label1->text(), QStringLiteral("Track 1 Playing"));
    QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"));
    // Still true: a PlayPause would act (MPRIS).
    QCOMPARE(mprisProperty(QStringLiteral("CanPlay")), QStringLiteral("(<true>,)"));
    QCOMPARE(mprisProperty(QStringLiteral("CanPause")), QStringLiteral("(<true>,)"));

    // Position is the place heard, read when asked.
    const cdaudio::Tmsf heardAt = cdaudio::unpackTimeCode(form.Vinora->position());
    QCOMPARE(heardAt.seconds, std::uint8_t{1});
    QCOMPARE(mprisProperty(QStringLiteral("Position")),
             QStringLiteral("(<int64 %1>,)").arg(1'000'000 + heardAt.frames * 1'000'000 / 75));

    // SetPosition (playerctl position) is the slider's end of scroll at that second: the next
    // frame heard is 0:05 of track 1, at the frame the place stood at.
    card->clearCaptured();
    QCOMPARE(playerctl({QStringLiteral("position"), QStringLiteral("5")}), QString());
    hear(*card, 10);
    const auto after = firstHeard(*card);
    QVERIFY(after);
    QCOMPARE(after->lba, m_layout.tracks[0].start + 5 * 75 + heardAt.frames);
    QCOMPARE(after->frame, 0);
    tick(form);
    QCOMPARE(form.Timelabel->text(), QStringLiteral("0:05"));
    QCOMPARE(form.Vinora->EnabledButtons(), PlayingButtons);

    // Another track's id, or a place past the track's end, does nothing.
    const cdaudio::TimeCode before = form.Vinora->position();
    QCOMPARE(playerCall(QStringLiteral("SetPosition"),
                        {QStringLiteral("objpath:/io/github/vinora/Vinora/track/2"),
                         QStringLiteral("int64:1000000")})
                 .code,
             0);
    QCOMPARE(playerCall(QStringLiteral("SetPosition"),
                        {QStringLiteral("objpath:") + kTrack1, QStringLiteral("int64:25000000")})
                 .code,
             0);
    QCOMPARE(form.Vinora->position(), before);

    // Seek by an offset, as dbus-send gives it: again the frame of the place stays.
    const cdaudio::Tmsf seekFrom = cdaudio::unpackTimeCode(form.Vinora->position());
    card->clearCaptured();
    QCOMPARE(playerCall(QStringLiteral("Seek"), {QStringLiteral("int64:3000000")}).code, 0);
    hear(*card, 10);
    QCOMPARE(firstHeard(*card)->lba,
             m_layout.tracks[0].start + (seekFrom.seconds + 3) * 75 + seekFrom.frames);

    // Pause is the control's button; play-pause plays what does not show as playing.
    QCOMPARE(playerctl({QStringLiteral("pause")}), QString());
    QCOMPARE(form.Vinora->EnabledButtons(), PausedButtons);
    QCOMPARE(PlayStatus, QString(kPaused));
    QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Paused"));
    QCOMPARE(playerctl({QStringLiteral("play-pause")}), QString());
    QCOMPARE(form.Vinora->EnabledButtons(), PlayingButtons);
    // The window says so from the next tick on, and the status with it.
    hear(*card, 10);
    tick(form);
    QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"));

    // Volume: kept for the fresh stream the next track opens, and not stored.
    QCOMPARE(playerctl({QStringLiteral("volume"), QStringLiteral("0.5")}), QString());
    QCOMPARE(card->volume(), 0.5);
    const int opens = card->opens();
    QCOMPARE(playerctl({QStringLiteral("next")}), QString());
    hear(*card, 75);
    tick(form);
    QCOMPARE(form.Label1->text(), QStringLiteral("Track 2 Playing"));
    QVERIFY(card->opens() > opens);
    QCOMPARE(card->volume(), 0.5);
    QCOMPARE(playerctl({QStringLiteral("volume")}), QStringLiteral("0.500000"));
    const Metadata second{{QStringLiteral("xesam:title"), QStringLiteral("Zwei")},
                          {QStringLiteral("xesam:artist"), QStringLiteral("Gast")}};
    QCOMPARE(shownMetadata(second), second);

    QCOMPARE(playerctl({QStringLiteral("previous")}), QString());
    hear(*card, 10);
    tick(form);
    QCOMPARE(form.Label1->text(), QStringLiteral("Track 2 Playing")); // from within track 2
    QCOMPARE(playerctl({QStringLiteral("stop")}), QString());
    tick(form);
    QCOMPARE(form.Label1->text(), QStringLiteral("Track 1 Stopped"));
    QCOMPARE(form.Vinora->EnabledButtons(), StoppedButtons);
    QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"));

    // OpenUri is refused; Quit is File > Exit, which writes the settings.
    QVERIFY(playerCall(QStringLiteral("OpenUri"), {QStringLiteral("string:file:///x.cue")}).code !=
            0);
    QVERIFY(h.boxes.order.isEmpty());
    form.show();
    QCOMPARE(run(QStringLiteral("gdbus"),
                 {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("-d"),
                  QStringLiteral("org.mpris.MediaPlayer2.vinora"), QStringLiteral("-o"),
                  QStringLiteral("/org/mpris/MediaPlayer2"), QStringLiteral("-m"),
                  QStringLiteral("org.mpris.MediaPlayer2.Quit")})
                 .code,
             0);
    QTRY_VERIFY(!form.isVisible());
    const QByteArray settings = readSettings();
    QVERIFY(settings.contains("[Form]"));
    QVERIFY(!settings.toLower().contains("volume"));
}

void MprisClientTest::followerSeesAClickOnTheWindow()
{
    const auto card = cdaudio::CaptureCard::create();
    FormHarness h;
    TForm1 &form = startOnTheDisc(h, *card);
    MprisService service(form);
    QVERIFY(service.onBus());

    QProcess follower;
    follower.start(QStringLiteral("playerctl"), {QStringLiteral("-p"), QStringLiteral("vinora"),
                                                 QStringLiteral("-F"), QStringLiteral("status")});
    QByteArray seen;
    const auto seenLine = [&](const char *line) {
        seen += follower.readAllStandardOutput();
        return seen.contains(line);
    };
    QTRY_VERIFY_WITH_TIMEOUT(seenLine("Stopped"), 15000);
    // A click on the control's play button, as the mouse gives it.
    form.show();
    QTest::mouseClick(form.Vinora, Qt::LeftButton, {},
                      form.Vinora->buttonRect(platform::btPlay).center());
    QCOMPARE(form.Vinora->EnabledButtons(), PlayingButtons);
    QTRY_VERIFY_WITH_TIMEOUT(seenLine("Playing"), 15000);
    follower.kill();
    follower.waitForFinished();
}

void MprisClientTest::withoutADiscCommandsOpenNoBox()
{
    writeSettings("[Device]\nDrive=" +
                  QByteArray::fromStdString((m_folder->path() / "missing.cue").string()) + '\n');
    FormHarness h;
    TForm1 &form = h.start(control::makeDeviceFactory(cdaudio::CaptureCard::create()->factory()));
    QCOMPARE(h.boxes.warnings, QStringList{kNoDiscWarning});
    MprisService service(form);
    QVERIFY(service.onBus());
    h.boxes.clear();

    QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"));
    QCOMPARE(mprisProperty(QStringLiteral("CanPlay")), QStringLiteral("(<false>,)"));
    QCOMPARE(mprisProperty(QStringLiteral("CanSeek")), QStringLiteral("(<false>,)"));
    QCOMPARE(mprisProperty(QStringLiteral("Metadata")), QStringLiteral("(<@a{sv} {}>,)"));
    for (const char *command : {"play", "play-pause", "next", "previous", "stop", "pause"})
        playerctl({QLatin1String(command)});
    QCOMPARE(playerCall(QStringLiteral("Seek"), {QStringLiteral("int64:3000000")}).code, 0);
    QVERIFY2(h.boxes.order.isEmpty(), qPrintable(h.boxes.order.join(QLatin1Char(' '))));
    QCOMPARE(form.Label1->text(), QStringLiteral("No CD"));
    QCOMPARE(form.Vinora->EnabledButtons(), NoButtons);
}

void MprisClientTest::titlesThatLookLikeMarkupReachTheClientAsWritten()
{
    // The track buttons' tooltips escape such titles; the desktop's controls get them as
    // written, since MPRIS's strings are plain text.
    discimage::DiscSpec spec = discimage::audioDisc({5 * 75});
    spec.titles = {"A < B", "Fish &amp; Chips"};
    spec.tracks[0].titles = {"<b>bold</b>", "<i>Me</i>"};
    const auto sheet = discimage::writeDiscImage(spec, {}, *m_folder / "markup.cue").sheet;
    writeSettings("[Device]\nDrive=" + QByteArray::fromStdString(sheet.string()) + '\n');
    FormHarness h;
    TForm1 &form = h.start(control::makeDeviceFactory(cdaudio::CaptureCard::create()->factory()));
    form.Vinora->readTitles();
    MprisService service(form);
    QVERIFY(service.onBus());

    const Metadata asWritten{
        {QStringLiteral("xesam:title"), QStringLiteral("<b>bold</b>")},
        {QStringLiteral("xesam:artist"), QStringLiteral("<i>Me</i>")},
        {QStringLiteral("xesam:album"), QStringLiteral("A < B")},
        {QStringLiteral("xesam:albumArtist"), QStringLiteral("Fish &amp; Chips")},
    };
    QTRY_COMPARE(shownMetadata(asWritten), asWritten);
}

void MprisClientTest::statusIsTheWindows()
{
    const auto card = cdaudio::CaptureCard::create();
    FormHarness h;
    TForm1 &form = startOnTheDisc(h, *card);
    MprisService service(form);
    QVERIFY(service.onBus());

    // Stopped, then told where to wait: the device waits there paused, the window says Stopped.
    QCOMPARE(playerctl({QStringLiteral("stop")}), QString());
    QCOMPARE(playerctl({QStringLiteral("position"), QStringLiteral("10")}), QString());
    tick(form);
    QCOMPARE(form.Vinora->mode(), control::mpPaused);
    QCOMPARE(form.Label1->text(), QStringLiteral("Track 1 Stopped"));
    QCOMPARE(form.Timelabel->text(), QStringLiteral("0:10"));
    QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"));
    QCOMPARE(mprisProperty(QStringLiteral("Position")), QStringLiteral("(<int64 10000000>,)"));
    QCOMPARE(mprisProperty(QStringLiteral("CanPlay")), QStringLiteral("(<true>,)"));

    // Play goes on from there; the status turns with the window's word, at the tick.
    card->clearCaptured();
    QCOMPARE(playerctl({QStringLiteral("play")}), QString());
    hear(*card, 10);
    QCOMPARE(firstHeard(*card)->lba, m_layout.tracks[0].start + 10 * 75);
    tick(form);
    QCOMPARE(form.Label1->text(), QStringLiteral("Track 1 Playing"));
    QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"));
    // Pause sets the word at once, as it sets the buttons; the track line shows it at the tick.
    QCOMPARE(playerctl({QStringLiteral("pause")}), QString());
    QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Paused"));
    tick(form);
    QCOMPARE(form.Label1->text(), QStringLiteral("Track 1 Paused"));

    // No disc on display: nothing to play, and a Play given anyway (playerctl would not) does
    // nothing, where the menu's Play would offer the playing buttons.
    form.Eject1->trigger();
    QCOMPARE(form.Label1->text(), QStringLiteral("CD Ejected"));
    QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"));
    QCOMPARE(mprisProperty(QStringLiteral("CanPlay")), QStringLiteral("(<false>,)"));
    QCOMPARE(mprisProperty(QStringLiteral("CanPause")), QStringLiteral("(<false>,)"));
    for (const char *method : {"Play", "PlayPause"})
        QCOMPARE(playerCall(QLatin1String(method), {}).code, 0);
    QCOMPARE(form.Vinora->EnabledButtons(), NoButtons);
    QCOMPARE(form.Label1->text(), QStringLiteral("CD Ejected"));
    QVERIFY(h.boxes.order.isEmpty());
}

void MprisClientTest::playAtTheDiscsEnd_data()
{
    QTest::addColumn<QString>("command"); // a playerctl command, or "menu" for Control > Play
    QTest::newRow("Control > Play") << QStringLiteral("menu");
    QTest::newRow("playerctl play") << QStringLiteral("play");
    QTest::newRow("playerctl play-pause") << QStringLiteral("play-pause");
}

void MprisClientTest::playAtTheDiscsEnd()
{
    QFETCH(QString, command);
    const auto card = cdaudio::CaptureCard::create();
    FormHarness h;
    TForm1 &form = startOnTheDisc(h, *card);
    MprisService service(form);
    QVERIFY(service.onBus());

    // The last track heard to its end: the control still offers Pause, not Play.
    form.SpeedButton3->click();
    hear(*card, 10);
    tick(form);
    QCOMPARE(playerctl({QStringLiteral("position"), QStringLiteral("28")}), QString());
    hear(*card, 3 * 75);
    tick(form);
    tick(form);
    QCOMPARE(form.Label1->text(), QStringLiteral("Track 3 Finished"));
    QCOMPARE(form.Timelabel->text(), QStringLiteral("0:30"));
    QCOMPARE(form.Vinora->EnabledButtons(), PlayingButtons);
    QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"));
    // The property, as gdbus reads it: playerctl prints 0 for any player that is stopped.
    QCOMPARE(mprisProperty(QStringLiteral("Position")), QStringLiteral("(<int64 30000000>,)"));
    QCOMPARE(mprisProperty(QStringLiteral("CanPlay")), QStringLiteral("(<true>,)"));

    // Each plays the disc again from its start.
    card->clearCaptured();
    if (command == QLatin1String("menu"))
        form.Play1->trigger();
    else
        QCOMPARE(playerctl({command}), QString());
    hear(*card, 10);
    const auto first = firstHeard(*card);
    QVERIFY(first);
    QCOMPARE(first->lba, m_layout.tracks[0].start);
    tick(form);
    QCOMPARE(form.Label1->text(), QStringLiteral("Track 1 Playing"));
    QCOMPARE(form.Vinora->EnabledButtons(), PlayingButtons);
    QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"));
    QVERIFY(h.boxes.order.isEmpty());
}

// A disc without titles whose names come from the stand-in web service: a client following the
// metadata hears of them (PropertiesChanged) and sees album, title, artist and the cover's file.
void MprisClientTest::lookedUpNamesReachTheClient()
{
    const auto image = discimage::writeDiscImage(discimage::audioDisc({20 * 75, 15 * 75}), {},
                                                 *m_folder / "untitled.cue");
    const auto id = discnames::discIdOf(cdaudio::openDisc(image.sheet.string())->readToc());
    QVERIFY(id);
    testkit::WebStandIn server;
    testkit::serveRelease(server, id->id,
                          {"11111111-2222-4333-8444-555555555555",
                           "Looked Up",
                           "Band",
                           "Official",
                           "2001",
                           {testkit::fixtureMedium({id->id}, "Song", id->sectors)}});
    const QByteArray root = QByteArray::fromStdString(server.root());
    writeSettings("[Device]\nDrive=" + QByteArray::fromStdString(image.sheet.string()) +
                  "\n[Lookup]\nServer=" + root + "\nCoverArt=" + root + '\n');
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));

    const auto card = cdaudio::CaptureCard::create();
    FormHarness h;
    TForm1 &form = h.start(control::makeDeviceFactory(card->factory()));
    MprisService service(form);
    QVERIFY(service.onBus());
    QProcess follower;
    follower.start(QStringLiteral("playerctl"),
                   {QStringLiteral("-p"), QStringLiteral("vinora"), QStringLiteral("-F"),
                    QStringLiteral("metadata"), QStringLiteral("--format"),
                    QStringLiteral("{{ xesam:title }}|{{ xesam:album }}|{{ xesam:artist }}|"
                                   "{{ mpris:artUrl }}")});
    QByteArray seen;
    const auto seenLine = [&](const QByteArray &line) {
        seen += follower.readAllStandardOutput();
        return seen.contains(line);
    };
    QTRY_VERIFY_WITH_TIMEOUT(seenLine("Track 1|||"), 15000);

    form.lookUpNames(); // as the program does after its first frame
    const QString cover = cache.path() + QStringLiteral("/vinora/") +
                          QString::fromStdString(id->id) + QStringLiteral(".png");
    const QByteArray named = "Song 1|Looked Up|Band|" + QUrl::fromLocalFile(cover).toEncoded();
    QTRY_VERIFY2_WITH_TIMEOUT(seenLine(named), seen.constData(), 15000);
    follower.kill();
    follower.waitForFinished();
    const Metadata credits{{QStringLiteral("xesam:albumArtist"), QStringLiteral("Band")},
                           {QStringLiteral("xesam:trackNumber"), QStringLiteral("1")}};
    QCOMPARE(shownMetadata(credits), credits);
    QVERIFY(QFile::exists(cover));
    QCOMPARE(form.trackButton(2)->accessibleDescription(), QStringLiteral("Song 2 \u2014 Band"));
    // The lookup ran in the helper: none is left, and this process (the player) maps nothing of
    // the network.
    QTRY_VERIFY(testkit::childrenNamed(::getpid(), "vinora-names").empty());
    QCOMPARE(testkit::networkLibraries(::getpid()), std::vector<std::string>{});
}

VINORA_FORM_TEST_MAIN(MprisClientTest)
#include "tst_mpris_client.moc"
