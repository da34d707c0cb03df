// The whole way a person hears a CD: the real window, the real device on the emulated drive at
// /dev/sr0 (the default drive), the cubeb output and a private PulseAudio server whose sink's
// monitor the test records. A track arrives at the server frame for frame.

#include "form_harness.h"
#include "image_audio.h"

#include "cdaudio/cubeb_output.h"
#include "emulated_drive.h"
#include "player/device_factory.h"
#include "support/pulse_server.h"
#include "support/temp_folder.h"
#include "support/wait.h"

#include <QLabel>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <mutex>

using emulated_drive::EmulatedDrive;
using namespace formtest;
using namespace player;

class FormDrivePulseTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void aTrackReachesTheServerFrameForFrame();
};

void FormDrivePulseTest::aTrackReachesTheServerFrameForFrame()
{
    QVERIFY2(EmulatedDrive::loaded(), "the test runs with the emulated drive preloaded");
    if (const std::string missing = testkit::missingSoundTools(); !missing.empty()) {
        if (std::getenv("CI"))
            QFAIL(qPrintable(QString::fromStdString(missing + " not installed, and CI needs it")));
        QSKIP(qPrintable(QString::fromStdString(missing + " not installed")));
    }
    testkit::TempFolder folder("vinora-drive-pulse", "/tmp");
    testkit::PulseServer server(folder.path(), "test");
    EmulatedDrive drive(folder.path() / "drive");
    drive.insert(discimage::audioDisc({3 * 75, 2 * 75 + 30}));
    writeSettings("");

    std::mutex mutex;
    std::vector<std::int16_t> samples;
    testkit::MonitorRecorder recorder(server, [&](std::span<const std::int16_t> got) {
        const std::lock_guard lock(mutex);
        samples.insert(samples.end(), got.begin(), got.end());
    });
    const auto recorded = [&] {
        const std::lock_guard lock(mutex);
        return samples;
    };

    FormHarness h;
    TForm1 &form = h.start(makeDeviceFactory(cdaudio::makeCubebOutput()));
    QVERIFY2(h.boxes.order.isEmpty(), qPrintable(h.boxes.order.join(QLatin1Char(' '))));
    const discimage::TrackLayout &track = drive.layout().tracks[1];
    form.trackButton(2)->click();
    const std::int64_t frames = std::int64_t{track.sectors} * cdaudio::kSampleFramesPerSector;
    Heard got;
    QVERIFY2(testkit::waitUntil(
                 [&] {
                     got = heard(recorded());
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

VINORA_FORM_TEST_MAIN(FormDrivePulseTest)
#include "tst_form_drive_pulse.moc"
