// The window over the real device when no sound can be made: every way the window has to start
// a play ends in the error box, and the window then offers what the device stands at, already
// while the box shows, not only from the next tick on.
//
// - No sound output at all: the cubeb output with the sound server the environment names gone
//   (PULSE_SERVER points at a socket nobody listens on).
// - A sound server that dies under a play: the capture card killed, so that the engine is still
//   trying fresh outputs when the command comes.

#include "form_harness.h"
#include "image_audio.h"

#include "cdaudio/cubeb_output.h"
#include "control/device_factory.h"
#include "player/player_state.h"
#include "support/pulse_server.h"
#include "support/temp_folder.h"

#include <QAction>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>

using namespace formtest;
using namespace player;
using namespace std::chrono_literals;

namespace
{

// The track button and the slider's place the commands use.
constexpr int kButton = 3;
constexpr int kSliderAt = 5;

// What the window shows when the error box comes up.
struct Shown {
    platform::TButtonSet buttons = 0;
    QString status;
};

} // namespace

class FormNoSoundTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void noSoundOutput_data();
    void noSoundOutput();
    void serverGoneUnderAPlay_data();
    void serverGoneUnderAPlay();

private:
    std::unique_ptr<testkit::TempFolder> m_folder;
    std::unique_ptr<QTemporaryDir> m_images;
    discimage::WrittenImage m_image;
};

void FormNoSoundTest::initTestCase()
{
    m_folder = std::make_unique<testkit::TempFolder>("vinora-no-sound");
    testkit::pointSoundAtNothing(m_folder->path());
    m_images = std::make_unique<QTemporaryDir>();
    QVERIFY(m_images->isValid());
    m_image = writeFourTracks(*m_images);
}

void FormNoSoundTest::noSoundOutput_data()
{
    QTest::addColumn<bool>("paused");
    QTest::addColumn<Command>("command");
    QTest::addColumn<platform::TButtonSet>("buttons");
    QTest::addColumn<QString>("line");

    const QString stopped = QStringLiteral("Track 1 Stopped");
    QTest::newRow("control's play") << false << Command::ControlPlay << StoppedButtons << stopped;
    QTest::newRow("control's next") << false << Command::ControlNext << StoppedButtons << stopped;
    QTest::newRow("control's previous")
        << false << Command::ControlPrevious << StoppedButtons << stopped;
    QTest::newRow("menu's play") << false << Command::MenuPlay << StoppedButtons << stopped;
    // The menu's next moves to track 2 before it plays.
    QTest::newRow("menu's next") << false << Command::MenuNext << StoppedButtons
                                 << QStringLiteral("Track 2 Stopped");
    QTest::newRow("menu's previous") << false << Command::MenuPrevious << StoppedButtons << stopped;
    QTest::newRow("track button") << false << Command::TrackButton << StoppedButtons << stopped;
    // Paused by the menu first: the play is a resume, and the device stays paused.
    const QString paused = QStringLiteral("Track 1 Paused");
    QTest::newRow("paused, control's play")
        << true << Command::ControlPlay << PausedButtons << paused;
    QTest::newRow("paused, menu's play") << true << Command::MenuPlay << PausedButtons << paused;
}

void FormNoSoundTest::noSoundOutput()
{
    QFETCH(bool, paused);
    QFETCH(Command, command);
    QFETCH(platform::TButtonSet, buttons);
    QFETCH(QString, line);

    writeSettings("[Device]\nDrive=" + QByteArray::fromStdString(m_image.sheet.string()) + '\n');
    FormHarness h;
    cdaudio::CubebOptions options;
    options.backend = "pulse"; // no other output of the machine may stand in for it
    TForm1 &form = h.start(control::makeDeviceFactory(cdaudio::makeCubebOutput(options)));
    form.show();
    form.Timer1Timer(form.Timer1);
    QCOMPARE(form.Label1->text(), QStringLiteral("Track 1 Stopped"));
    QVERIFY(h.boxes.order.isEmpty());
    if (paused) {
        form.Pause1->trigger();
        QCOMPARE(form.Vinora->EnabledButtons(), PausedButtons);
    }

    std::optional<Shown> whileBoxShows;
    h.boxes.onBox = [&](const QString &, const QString &) {
        whileBoxShows = Shown{form.Vinora->EnabledButtons(), PlayStatus};
    };
    give(form, command, kButton, kSliderAt);
    QCOMPARE(h.boxes.order, QStringList{QStringLiteral("error")});
    QVERIFY2(h.boxes.errors.front().startsWith(QLatin1String("Cannot play the CD: ")),
             qPrintable(h.boxes.errors.front()));
    // The window is in order before the box says why, and no tick was needed for it.
    QVERIFY(whileBoxShows);
    QCOMPARE(whileBoxShows->buttons, buttons);
    QCOMPARE(form.Vinora->EnabledButtons(), buttons);

    // The ticks that follow keep it so, and the track line agrees.
    form.Timer1Timer(form.Timer1);
    form.Timer1Timer(form.Timer1);
    QCOMPARE(form.Label1->text(), line);
    QCOMPARE(form.Vinora->EnabledButtons(), buttons);

    // Play is offered, and acts: it tries again and says so again.
    h.boxes.clear();
    give(form, Command::ControlPlay);
    QCOMPARE(h.boxes.order, QStringList{QStringLiteral("error")});
    QCOMPARE(form.Vinora->EnabledButtons(), buttons);
}

void FormNoSoundTest::serverGoneUnderAPlay_data()
{
    QTest::addColumn<Command>("command");
    QTest::addColumn<platform::TButtonSet>("buttons");
    QTest::addColumn<QString>("status");

    QTest::newRow("control's next") << Command::ControlNext << StoppedButtons << QString(kStopped);
    QTest::newRow("control's previous")
        << Command::ControlPrevious << StoppedButtons << QString(kStopped);
    QTest::newRow("menu's next") << Command::MenuNext << StoppedButtons << QString(kStopped);
    QTest::newRow("track button") << Command::TrackButton << StoppedButtons << QString(kStopped);
    // The slider's end pauses before it plays on: the device waits, paused, at the new place.
    QTest::newRow("slider's end") << Command::SliderEnd << PausedButtons << QString(kPaused);
}

void FormNoSoundTest::serverGoneUnderAPlay()
{
    QFETCH(Command, command);
    QFETCH(platform::TButtonSet, buttons);
    QFETCH(QString, status);

    writeSettings("[Device]\nDrive=" + QByteArray::fromStdString(m_image.sheet.string()) + '\n');
    const auto card = cdaudio::CaptureCard::create();
    FormHarness h;
    TForm1 &form = h.start(control::makeDeviceFactory(card->factory()));
    form.show();
    form.SpeedButton2->click();
    hearFrom(*card, 0, cdaudio::kSampleRate);
    form.Timer1Timer(form.Timer1);
    QCOMPARE(form.Label1->text(), QStringLiteral("Track 2 Playing"));

    // The server dies; the device goes on trying fresh outputs, and says it plays meanwhile.
    card->kill("The sound server is gone");
    QCOMPARE(form.Vinora->mode(), control::mpPlaying);

    std::optional<Shown> whileBoxShows;
    h.boxes.onBox = [&](const QString &, const QString &) {
        whileBoxShows = Shown{form.Vinora->EnabledButtons(), PlayStatus};
    };
    give(form, command, kButton, kSliderAt);
    QCOMPARE(h.boxes.order, QStringList{QStringLiteral("error")});
    QVERIFY(whileBoxShows);
    QCOMPARE(whileBoxShows->buttons, buttons);
    QCOMPARE(whileBoxShows->status, status);
    // Nothing plays, and the device says so.
    QVERIFY(form.Vinora->mode() != control::mpPlaying);
    form.Timer1Timer(form.Timer1);
    QCOMPARE(form.Vinora->EnabledButtons(), buttons);
    QCOMPARE(PlayStatus, status);
    QVERIFY(form.Label1->text().endsWith(status));
}

VINORA_FORM_TEST_MAIN(FormNoSoundTest)
#include "tst_form_no_sound.moc"
