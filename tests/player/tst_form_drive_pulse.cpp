// The whole way a person hears a CD: the real window, the real device on the emulated drive at
// /dev/sr0 (the default drive), the cubeb output and a private PulseAudio server whose sink's
// monitor the test records, in real time. A track arrives at the server frame for frame, and a
// scratch as silence of its own length, the read-ahead covering the time the drive spends
// failing.

#include "form_harness.h"
#include "image_audio.h"

#include "cdaudio/cubeb_output.h"
#include "control/device_factory.h"
#include "emulated_drive.h"
#include "support/pulse_server.h"
#include "support/temp_folder.h"
#include "support/wait.h"

#include <QLabel>
#include <QTest>
#include <QTimer>

#include <cstdlib>

using emulated_drive::EmulatedDrive;
using namespace formtest;
using namespace player;

class FormDrivePulseTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void aTrackReachesTheServerFrameForFrame();
    void aScratchIsSilenceOfItsOwnLength_data();
    void aScratchIsSilenceOfItsOwnLength();
};

namespace
{

// A private server recording its sink and the emulated drive, empty, in a folder of their own.
struct ServerAndDrive {
    testkit::TempFolder folder{"vinora-drive-pulse", "/tmp"};
    testkit::PulseServer server{folder.path(), "test"};
    EmulatedDrive drive{folder.path() / "drive"};
    testkit::Recording recording;
    testkit::MonitorRecorder recorder{server, recording.sink()};
};

} // namespace

void FormDrivePulseTest::init()
{
    QVERIFY2(EmulatedDrive::loaded(), "the test runs with the emulated drive preloaded");
    if (const std::string missing = testkit::missingSoundTools(); !missing.empty()) {
        if (std::getenv("CI"))
            QFAIL(qPrintable(QString::fromStdString(missing + " not installed, and CI needs it")));
        QSKIP(qPrintable(QString::fromStdString(missing + " not installed")));
    }
}

void FormDrivePulseTest::aTrackReachesTheServerFrameForFrame()
{
    ServerAndDrive s;
    s.drive.insert(discimage::audioDisc({3 * 75, 2 * 75 + 30}));
    writeSettings("");
    FormHarness h;
    TForm1 &form = h.start(control::makeDeviceFactory(cdaudio::makeCubebOutput()));
    QVERIFY2(h.boxes.order.isEmpty(), qPrintable(h.boxes.order.join(QLatin1Char(' '))));
    const discimage::TrackLayout &track = s.drive.layout().tracks[1];
    form.trackButton(2)->click();
    const std::int64_t frames = std::int64_t{track.sectors} * cdaudio::kSampleFramesPerSector;
    Heard got;
    QVERIFY2(testkit::waitUntil(
                 [&] {
                     got = heard(s.recording.samples());
                     return got.frames >= frames;
                 },
                 std::chrono::seconds(30), std::chrono::milliseconds(20)),
             "the server never received the whole track");
    QVERIFY(got.first);
    QCOMPARE(got.first->lba, track.start);
    QCOMPARE(got.first->frame, 0);
    QVERIFY(got.inOrder);
    form.Timer1Timer(form.Timer1);
    QVERIFY2(h.boxes.order.isEmpty(), qPrintable(h.boxes.errors.join(QLatin1Char(' '))));
}

void FormDrivePulseTest::aScratchIsSilenceOfItsOwnLength_data()
{
    QTest::addColumn<bool>("speedTrue");
    QTest::newRow("a drive as fast as it can read") << false;
    QTest::newRow("a drive at the speed selected, 8x") << true;
}

// 50 unreadable sectors (300 to 349), a second for each failed read, in a track played from
// its start: paranoia meets them while the engine has read less than three seconds ahead. At
// the sink the play runs on, every frame in order, but for the scratch's own 29400 frames of
// silence: no underrun before or after it, nothing lost beside it.
void FormDrivePulseTest::aScratchIsSilenceOfItsOwnLength()
{
    QFETCH(bool, speedTrue);
    ServerAndDrive s;
    constexpr std::int32_t kTrack = 6 * 75;
    s.drive.insert(discimage::audioDisc({kTrack}));
    s.drive.change([&](emulated_drive::DriveState &state) {
        for (std::int32_t lba = 300; lba < 350; ++lba)
            state.badSectors.push_back(lba);
        state.failedReadMs = 1000;
        state.speedTrue = speedTrue;
    });
    writeSettings("");
    FormHarness h;
    TForm1 &form = h.start(control::makeDeviceFactory(cdaudio::makeCubebOutput()));
    QVERIFY2(h.boxes.order.isEmpty(), qPrintable(h.boxes.order.join(QLatin1Char(' '))));
    form.trackButton(1)->click();
    Heard got;
    QVERIFY2(testkit::waitUntil(
                 [&] {
                     got = heard(s.recording.samples());
                     return got.last && got.last->lba == kTrack - 1;
                 },
                 std::chrono::seconds(30), std::chrono::milliseconds(20)),
             "the server never received the end of the track");
    QVERIFY(got.first);
    QCOMPARE(got.first->lba, 0);
    QCOMPARE(got.first->frame, 0);
    QCOMPARE(describe(breaks(s.recording.samples())),
             QStringLiteral("299:587 -> 350:0 after 29400 silent"));
    QCOMPARE(s.drive.count("READ_CD", "3/11/05"), 2);
    QVERIFY2(h.boxes.order.isEmpty(), qPrintable(h.boxes.errors.join(QLatin1Char(' '))));
}

VINORA_FORM_TEST_MAIN(FormDrivePulseTest)
#include "tst_form_drive_pulse.moc"
