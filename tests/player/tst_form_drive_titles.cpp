// A drive's CD-Text on the window, over the real device on the emulated drive at /dev/sr0: read
// off the user-interface thread once the window asks, so a drive that takes seconds to answer
// READ TOC format 5 holds up neither the start nor the window; the titles appear when read.

#include "form_harness.h"

#include "control/device_factory.h"
#include "emulated_drive.h"
#include "player/player_state.h"
#include "support/capture_output.h"
#include "support/temp_folder.h"

#include <QLabel>
#include <QTest>
#include <QTimer>

using emulated_drive::DriveState;
using emulated_drive::EmulatedDrive;
using namespace formtest;
using namespace player;

class FormDriveTitlesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void slowCdTextArrivesWhileTheWindowWorks();
};

void FormDriveTitlesTest::slowCdTextArrivesWhileTheWindowWorks()
{
    QVERIFY2(EmulatedDrive::loaded(), "the test runs with the emulated drive preloaded");
    const testkit::TempFolder folder("vinora-drive-titles");
    EmulatedDrive drive(folder.path());
    drive.insert(discimage::audioDisc({3 * 75, 2 * 75}));
    drive.change([](DriveState &s) {
        s.cdText = {{0, 0x80, "Album"}, {0, 0x81, "Band"}, {1, 0x80, "Caf\xE9"}};
        s.cdTextDelayMs = 3000;
    });
    writeSettings("");

    FormHarness h;
    TForm1 &form = h.start(control::makeDeviceFactory(cdaudio::CaptureCard::create()->factory()));
    QVERIFY(h.boxes.order.isEmpty());
    QCOMPARE(form.TotLengthLabel->text(), QStringLiteral("2 Tracks, Total Length 0:05"));
    QVERIFY(form.Vinora->titles().empty());

    form.Vinora->readTitles();
    // Asked for, not waited for: the drive is still answering while the window carries on.
    QVERIFY(form.Vinora->titles().empty());
    form.Timer1Timer(form.Timer1);
    QCOMPARE(form.Label1->text(), QStringLiteral("Track 1 Stopped"));
    form.Next1->trigger();
    QCOMPARE(form.Vinora->EnabledButtons(), PlayingButtons);
    QVERIFY(form.SpeedButton1->toolTip().isEmpty());

    QTRY_COMPARE_WITH_TIMEOUT(form.SpeedButton1->accessibleDescription(),
                              QStringLiteral("Caf\u00e9 \u2014 Band"), 20000);
    QCOMPARE(form.SpeedButton2->accessibleDescription(), QStringLiteral("Track 2 \u2014 Band"));
    QCOMPARE(form.SpeedButton2->accessibleDescription(), QStringLiteral("Track 2 \u2014 Band"));
    QVERIFY(h.boxes.order.isEmpty());
}

VINORA_FORM_TEST_MAIN(FormDriveTitlesTest)
#include "tst_form_drive_titles.moc"
