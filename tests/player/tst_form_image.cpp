// The window over the real CD audio device on images as people keep them: files named loosely,
// sheets with faults, and images ejected or saved again while they play. The image is generated,
// named in the settings file, and played into a capture output whose clock the test moves.

#include "form_harness.h"
#include "image_audio.h"

#include "cdaudio/capture_output.h"
#include "player/device_factory.h"
#include "player/player_state.h"
#include "support/files.h"
#include "tools/disc_image_writer.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include <unistd.h>

using namespace formtest;
using namespace player;

class FormImageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsTheImageTheDriveNames_data();
    void readsTheImageTheDriveNames();
    void refusesASheetWithAnImpossibleTime();
    void unusableImageSaysWhy_data();
    void unusableImageSaysWhy();
};

namespace
{

namespace fs = std::filesystem;

fs::path folderOf(const QTemporaryDir &dir)
{
    return fs::path(dir.path().toStdString());
}

void replaceAll(std::string &text, const std::string &from, const std::string &to)
{
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

QByteArray driveSetting(const fs::path &sheet)
{
    return "[Device]\nDrive=" + QByteArray::fromStdString(sheet.string()) + '\n';
}

} // namespace

// How an image is written and named in the Drive key; every way plays the same disc.
enum class Naming { WaveCalledBinary, NameInOtherCase, DriveInQuotes, DriveFromHome };

void FormImageTest::readsTheImageTheDriveNames_data()
{
    QTest::addColumn<Naming>("naming");
    QTest::newRow("a WAVE file the sheet calls BINARY") << Naming::WaveCalledBinary;
    QTest::newRow("a file name in another case") << Naming::NameInOtherCase;
    QTest::newRow("a Drive value in quotes") << Naming::DriveInQuotes;
    QTest::newRow("a Drive value from the home folder") << Naming::DriveFromHome;
}

void FormImageTest::readsTheImageTheDriveNames()
{
    QFETCH(Naming, naming);
    QTemporaryDir images;
    QVERIFY(images.isValid());
    const fs::path folder = folderOf(images);
    // Three tracks: 0:10, 0:08, 0:06.
    const auto image = discimage::writeDiscImage(discimage::audioDisc({10 * 75, 8 * 75, 6 * 75}),
                                                 {}, folder / "disc.cue");
    std::string sheet = testkit::readFile(image.sheet);
    QByteArray drive = QByteArray::fromStdString(image.sheet.string());
    const QByteArray home = qgetenv("HOME");
    switch (naming) {
    case Naming::WaveCalledBinary: {
        const std::string samples = testkit::readFile(folder / "disc.bin");
        testkit::writeFile(folder / "disc.wav",
                           testkit::waveHeader(static_cast<std::uint32_t>(samples.size())) +
                               samples);
        fs::remove(folder / "disc.bin");
        replaceAll(sheet, "\"disc.bin\"", "\"disc.wav\"");
        QVERIFY(sheet.find("\"disc.wav\" BINARY") != std::string::npos);
        break;
    }
    case Naming::NameInOtherCase:
        fs::rename(folder / "disc.bin", folder / "odd.bin");
        replaceAll(sheet, "\"disc.bin\"", "\"ODD.BIN\"");
        break;
    case Naming::DriveInQuotes:
        drive = '"' + drive + '"';
        break;
    case Naming::DriveFromHome:
        qputenv("HOME", QFile::encodeName(images.path()));
        drive = "~/disc.cue";
        break;
    }
    testkit::writeFile(image.sheet, sheet);
    writeSettings("[Device]\nDrive=" + drive + '\n');

    const auto card = cdaudio::CaptureCard::create();
    FormHarness h;
    TForm1 &form = h.start(makeDeviceFactory(card->factory()));
    qputenv("HOME", home);
    QVERIFY2(h.boxes.order.isEmpty(), qPrintable(h.boxes.order.join(QLatin1Char(' '))));
    QCOMPARE(form.TotLengthLabel->text(), QStringLiteral("3 Tracks, Total Length 0:24"));

    form.SpeedButton2->click();
    const Heard audio = hearFrom(*card, 0, cdaudio::kSampleRate);
    QVERIFY(audio.frames >= cdaudio::kSampleRate);
    QVERIFY(audio.first);
    QCOMPARE(audio.first->lba, image.layout.tracks[1].start);
    QCOMPARE(audio.first->frame, 0);
    QVERIFY(audio.inOrder);
    form.Timer1Timer(form.Timer1);
    QCOMPARE(form.Label1->text(), QStringLiteral("Track 2 Playing"));
}

void FormImageTest::refusesASheetWithAnImpossibleTime()
{
    QTemporaryDir images;
    QVERIFY(images.isValid());
    const auto image = discimage::writeDiscImage(discimage::audioDisc({10 * 75, 8 * 75}), {},
                                                 folderOf(images) / "disc.cue");
    // A second has 75 frames: 00:02:80 is no place on a CD.
    std::string sheet = testkit::readFile(image.sheet);
    replaceAll(sheet, "INDEX 01 00:10:00", "INDEX 01 00:02:80");
    QVERIFY(sheet.find("00:02:80") != std::string::npos);
    testkit::writeFile(image.sheet, sheet);
    writeSettings(driveSetting(image.sheet));

    const auto card = cdaudio::CaptureCard::create();
    FormHarness h;
    h.start(makeDeviceFactory(card->factory()));
    QCOMPARE(h.boxes.warnings, QStringList{kNoDiscWarning});
    verifyNoDiscDisplay(h, QStringLiteral("No CD"));
}

// What is wrong with the image the Drive key names.
enum class Fault { SheetIsGarbage, DataFileMissing, DataFileUnreadable, NoSuchSheet };

void FormImageTest::unusableImageSaysWhy_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("inDetails");
    QTest::newRow("a sheet that is no cue sheet")
        << Fault::SheetIsGarbage << QStringLiteral("not a valid cue sheet");
    QTest::newRow("its data file missing")
        << Fault::DataFileMissing << QStringLiteral("disc.bin cannot be opened");
    QTest::newRow("its data file unreadable")
        << Fault::DataFileUnreadable << QStringLiteral("disc.bin cannot be opened");
    QTest::newRow("no file at the Drive path")
        << Fault::NoSuchSheet << QStringLiteral("elsewhere.cue does not exist");
}

void FormImageTest::unusableImageSaysWhy()
{
    QFETCH(Fault, fault);
    QFETCH(QString, inDetails);
    QTemporaryDir images;
    QVERIFY(images.isValid());
    const fs::path folder = folderOf(images);
    const auto image = writeFourTracks(images);
    fs::path drive = image.sheet;
    switch (fault) {
    case Fault::SheetIsGarbage:
        testkit::writeFile(image.sheet, "this is not a cue sheet\n\x01\x02\n");
        break;
    case Fault::DataFileMissing:
        fs::remove(folder / "disc.bin");
        break;
    case Fault::DataFileUnreadable:
        if (::geteuid() == 0)
            QSKIP("root reads a file without read permission all the same");
        fs::permissions(folder / "disc.bin", fs::perms::none);
        break;
    case Fault::NoSuchSheet:
        drive = folder / "elsewhere.cue";
        break;
    }
    writeSettings(driveSetting(drive));

    const auto card = cdaudio::CaptureCard::create();
    FormHarness h;
    h.start(makeDeviceFactory(card->factory()));
    std::error_code ignored; // the folder is removed, whatever the fault left in it
    fs::permissions(folder / "disc.bin", fs::perms::owner_all, fs::perm_options::add, ignored);
    // The warning as it always was; the device's own reason behind its details.
    QCOMPARE(h.boxes.warnings, QStringList{kNoDiscWarning});
    QCOMPARE(h.boxes.warningDetails.size(), 1);
    QVERIFY2(h.boxes.warningDetails.first().contains(inDetails),
             qPrintable(h.boxes.warningDetails.first()));
    verifyNoDiscDisplay(h, QStringLiteral("No CD"));
}

VINORA_FORM_TEST_MAIN(FormImageTest)
#include "tst_form_image.moc"
