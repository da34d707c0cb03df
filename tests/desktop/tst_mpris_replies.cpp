// The desktop's media controls when a command ends in an error box: the client (playerctl, on a
// private session bus) has its answer while the box still shows, as a person leaves it open, and
// is never held until the box goes, nor left to time out.
//
// - No sound output: the real device through the cubeb output, the sound server the environment
//   names gone (PULSE_SERVER points at a socket nobody listens on).
// - A server gone under a play: the capture card killed, so that the device is still trying
//   fresh outputs (and says it plays) when the command comes.
//
// The box is held open by the captured presenter until the client has ended, or for 10 s at
// most, which is the failure: a client that could only end after the box was let go.

#include "player/form_harness.h"
#include "player/image_audio.h"

#include "mpris_clients.h"

#include "cdaudio/cubeb_output.h"
#include "control/device_factory.h"
#include "player/mpris_service.h"
#include "player/player_state.h"
#include "support/pulse_server.h"
#include "support/session_bus.h"
#include "support/temp_folder.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>

using namespace desktoptest;
using namespace formtest;
using namespace player;
using namespace std::chrono_literals;

class MprisRepliesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void noSoundOutput_data();
    void noSoundOutput();
    void serverGoneUnderAPlay_data();
    void serverGoneUnderAPlay();

private:
    std::unique_ptr<testkit::TempFolder> m_folder;
    std::unique_ptr<testkit::SessionBus> m_bus;
    std::unique_ptr<QTemporaryDir> m_images;
    discimage::WrittenImage m_image;
};

namespace
{

// What came of one client's command that opened an error box.
struct Outcome {
    QStringList boxes; // every box shown meanwhile
    bool endedWhileBoxShowed = false;
    int code = -1; // the client's exit status
    QString err;
};

// Runs `playerctl -p vinora ARGUMENTS` and holds every error box it brings open until the
// client has ended (10 s at most).
Outcome commandThatFails(CapturedBoxes &boxes, const QStringList &arguments)
{
    Outcome outcome;
    QProcess client;
    boxes.onBox = [&](const QString &kind, const QString &text) {
        outcome.boxes << kind + QLatin1String(": ") + text;
        const QDeadlineTimer deadline(10s);
        while (client.state() != QProcess::NotRunning && !deadline.hasExpired())
            QTest::qWait(5);
        outcome.endedWhileBoxShowed = client.state() == QProcess::NotRunning;
    };
    client.start(QStringLiteral("playerctl"),
                 QStringList{QStringLiteral("-p"), QStringLiteral("vinora")} + arguments);
    const QDeadlineTimer deadline(40s);
    while ((client.state() != QProcess::NotRunning || outcome.boxes.isEmpty()) &&
           !deadline.hasExpired())
        QTest::qWait(5);
    boxes.onBox = nullptr;
    if (client.state() != QProcess::NotRunning) {
        client.kill();
        client.waitForFinished();
    }
    outcome.code = client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
    outcome.err = QString::fromUtf8(client.readAllStandardError()).trimmed();
    return outcome;
}

void verifyAnsweredWhileTheBoxShowed(const Outcome &outcome)
{
    QCOMPARE(outcome.boxes.size(), 1);
    QVERIFY2(outcome.boxes.front().startsWith(QLatin1String("error: Cannot play the CD: ")),
             qPrintable(outcome.boxes.front()));
    QVERIFY2(outcome.endedWhileBoxShowed, "the client had no answer until the box went");
    QCOMPARE(outcome.code, 0);
    QCOMPARE(outcome.err, QString());
}

} // namespace

void MprisRepliesTest::initTestCase()
{
    if (const QString missing = missingClients(); !missing.isEmpty())
        QFAIL(qPrintable(missing + QStringLiteral(" not installed (./dev.sh installs it)")));
    m_folder = std::make_unique<testkit::TempFolder>("vinora-mpris-replies");
    testkit::pointSoundAtNothing(m_folder->path());
    m_bus = std::make_unique<testkit::SessionBus>(m_folder->path());
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(m_bus->address()));
    m_images = std::make_unique<QTemporaryDir>();
    QVERIFY(m_images->isValid());
    m_image = writeFourTracks(*m_images);
}

void MprisRepliesTest::cleanupTestCase()
{
    m_bus.reset();
}

void MprisRepliesTest::noSoundOutput_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::newRow("play") << QStringList{QStringLiteral("play")};
    QTest::newRow("play-pause") << QStringList{QStringLiteral("play-pause")};
    QTest::newRow("next") << QStringList{QStringLiteral("next")};
    QTest::newRow("previous") << QStringList{QStringLiteral("previous")};
}

void MprisRepliesTest::noSoundOutput()
{
    QFETCH(QStringList, command);
    writeSettings("[Device]\nDrive=" + QByteArray::fromStdString(m_image.sheet.string()) + '\n');
    FormHarness h;
    cdaudio::CubebOptions options;
    options.backend = "pulse"; // no other output of the machine may stand in for it
    TForm1 &form = h.start(control::makeDeviceFactory(cdaudio::makeCubebOutput(options)));
    MprisService service(form);
    QVERIFY(service.onBus());

    verifyAnsweredWhileTheBoxShowed(commandThatFails(h.boxes, command));
    if (QTest::currentTestFailed())
        return;
    // The window offers Play again, and so the desktop does.
    QCOMPARE(form.Vinora->EnabledButtons(), StoppedButtons);
    QCOMPARE(mprisProperty(QStringLiteral("CanPlay")), QStringLiteral("(<true>,)"));
    // A second try is a second box, answered the same.
    h.boxes.clear();
    verifyAnsweredWhileTheBoxShowed(commandThatFails(h.boxes, {QStringLiteral("play")}));
}

void MprisRepliesTest::serverGoneUnderAPlay_data()
{
    QTest::addColumn<QStringList>("command");
    // SetPosition and Seek are the slider's end of scroll, which plays on from the new place.
    QTest::newRow("position") << QStringList{QStringLiteral("position"), QStringLiteral("5")};
    QTest::newRow("seek") << QStringList{QStringLiteral("position"), QStringLiteral("3+")};
    QTest::newRow("next") << QStringList{QStringLiteral("next")};
}

void MprisRepliesTest::serverGoneUnderAPlay()
{
    QFETCH(QStringList, command);
    writeSettings("[Device]\nDrive=" + QByteArray::fromStdString(m_image.sheet.string()) + '\n');
    const auto card = cdaudio::CaptureCard::create();
    FormHarness h;
    TForm1 &form = h.start(control::makeDeviceFactory(card->factory()));
    MprisService service(form);
    QVERIFY(service.onBus());
    form.SpeedButton2->click();
    hearFrom(*card, 0, cdaudio::kSampleRate);
    form.Timer1Timer(form.Timer1);
    QCOMPARE(form.Label1->text(), QStringLiteral("Track 2 Playing"));
    card->kill("The sound server is gone");
    QCOMPARE(form.Vinora->mode(), control::mpPlaying);

    verifyAnsweredWhileTheBoxShowed(commandThatFails(h.boxes, command));
    QVERIFY(form.Vinora->mode() != control::mpPlaying);
}

VINORA_FORM_TEST_MAIN(MprisRepliesTest)
#include "tst_mpris_replies.moc"
