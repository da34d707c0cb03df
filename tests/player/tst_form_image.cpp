// The window over the real CD audio device on images as people keep them: files named loosely,
// sheets with faults, and images ejected or saved again while they play. The image is generated,
// named in the settings file, and played into a capture output whose clock the test moves.

#include "form_harness.h"
#include "image_audio.h"

#include "control/device_factory.h"
#include "player/player_state.h"
#include "support/capture_output.h"
#include "support/files.h"
#include "tools/disc_image_writer.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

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
    void ejectStopsTheSound_data();
    void ejectStopsTheSound();
    void imageSavedAgainWhilePlaying_data();
    void imageSavedAgainWhilePlaying();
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

// The window over the real device on the four-track image, playing track 2 for a second.
struct PlayingImage {
    QTemporaryDir images;
    discimage::WrittenImage image;
    std::shared_ptr<cdaudio::CaptureCard> card = cdaudio::CaptureCard::create();
    FormHarness h;
    TForm1 *form = nullptr;

    void start()
    {
        QVERIFY(images.isValid());
        image = writeFourTracks(images);
        writeSettings(driveSetting(image.sheet));
        form = &h.start(control::makeDeviceFactory(card->factory()));
        QVERIFY(h.boxes.order.isEmpty());
        form->SpeedButton2->click();
        const Heard audio = hearFrom(*card, 0, cdaudio::kSampleRate);
        QVERIFY(audio.first);
        QCOMPARE(audio.first->lba, image.layout.tracks[1].start);
        form->Timer1Timer(form->Timer1);
        QCOMPARE(form->Label1->text(), QStringLiteral("Track 2 Playing"));
    }

    std::size_t heardSoFar() const { return card->heard().size() / 2; }

    // Two seconds pass on the card: what of the disc is heard in them.
    Heard nextTwoSeconds()
    {
        const std::size_t from = heardSoFar();
        for (int i = 0; i < 2 * cdaudio::kSectorsPerSecond; ++i)
            card->advance(cdaudio::kSampleFramesPerSector);
        return heard(card->heard(), from);
    }

    cdaudio::Mode deviceMode() const { return form->Vinora->device()->mode(); }

    // Reset, then track 1 from its button: the disc in now plays from its start.
    void resetAndPlay(const QString &summary)
    {
        h.reset();
        QVERIFY2(h.boxes.order.isEmpty(), qPrintable(h.boxes.order.join(QLatin1Char(' '))));
        QCOMPARE(form->TotLengthLabel->text(), summary);
        const std::size_t from = heardSoFar();
        form->SpeedButton1->click();
        const Heard audio = hearFrom(*card, from, cdaudio::kSampleRate);
        QVERIFY(audio.first);
        QCOMPARE(audio.first->lba, 0);
        QCOMPARE(audio.first->frame, 0);
        form->Timer1Timer(form->Timer1);
        QCOMPARE(form->Label1->text(), QStringLiteral("Track 1 Playing"));
    }
};

// `file` saved again as tools do: a copy written beside it, then moved over it.
void saveAgain(const fs::path &file)
{
    const fs::path copy = file.parent_path() / "saving";
    fs::copy_file(file, copy);
    fs::rename(copy, file);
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
    TForm1 &form = h.start(control::makeDeviceFactory(card->factory()));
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
    h.start(control::makeDeviceFactory(card->factory()));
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
        << Fault::SheetIsGarbage << QStringLiteral("not a cue sheet at line 1");
    QTest::newRow("its data file missing")
        << Fault::DataFileMissing << QStringLiteral("disc.bin, which does not exist");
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
    h.start(control::makeDeviceFactory(card->factory()));
    std::error_code ignored; // the folder is removed, whatever the fault left in it
    fs::permissions(folder / "disc.bin", fs::perms::owner_all, fs::perm_options::add, ignored);
    // The warning as it always was; the device's own reason behind its details.
    QCOMPARE(h.boxes.warnings, QStringList{kNoDiscWarning});
    QCOMPARE(h.boxes.warningDetails.size(), 1);
    QVERIFY2(h.boxes.warningDetails.first().contains(inDetails),
             qPrintable(h.boxes.warningDetails.first()));
    verifyNoDiscDisplay(h, QStringLiteral("No CD"));
}

void FormImageTest::ejectStopsTheSound_data()
{
    QTest::addColumn<bool>("fromMenu");
    QTest::newRow("the control's Eject") << false;
    QTest::newRow("the menu's Eject") << true;
}

// An image has no tray, but its Eject stops the sound as a drive's does, and the image then
// stands as an open tray until Reset.
void FormImageTest::ejectStopsTheSound()
{
    QFETCH(bool, fromMenu);
    PlayingImage p;
    p.start();
    if (QTest::currentTestFailed())
        return;
    if (fromMenu)
        p.form->Eject1->trigger();
    else
        p.form->Vinora->click(platform::btEject);
    verifyNoDiscDisplay(p.h, QStringLiteral("CD Ejected"));
    QCOMPARE(p.nextTwoSeconds().frames, 0);
    QVERIFY(!p.card->playing());
    QCOMPARE(p.deviceMode(), cdaudio::Mode::Open);
    QCOMPARE(p.form->Vinora->trackCount(), 0);
    // The menu's Play does not bring it back.
    p.form->Play1->trigger();
    QCOMPARE(p.nextTwoSeconds().frames, 0);

    p.resetAndPlay(QStringLiteral("4 Tracks, Total Length 1:15"));
}

enum class Saved { DataFileAsItWas, SheetAsItWas, AnotherDisc, AnotherDiscAsManyTracks };

void FormImageTest::imageSavedAgainWhilePlaying_data()
{
    QTest::addColumn<Saved>("saved");
    QTest::newRow("the data file as it was") << Saved::DataFileAsItWas;
    QTest::newRow("the sheet as it was") << Saved::SheetAsItWas;
    QTest::newRow("another disc") << Saved::AnotherDisc;
    QTest::newRow("another disc of as many tracks") << Saved::AnotherDiscAsManyTracks;
}

void FormImageTest::imageSavedAgainWhilePlaying()
{
    QFETCH(Saved, saved);
    PlayingImage p;
    p.start();
    if (QTest::currentTestFailed())
        return;
    const fs::path folder = folderOf(p.images);
    switch (saved) {
    case Saved::DataFileAsItWas:
        saveAgain(folder / "disc.bin");
        break;
    case Saved::SheetAsItWas:
        saveAgain(folder / "disc.cue");
        break;
    case Saved::AnotherDisc:
    case Saved::AnotherDiscAsManyTracks: {
        // Three tracks of 0:10, or four of 0:05.
        const auto spec = saved == Saved::AnotherDisc ? discimage::audioDisc({750, 750, 750})
                                                      : discimage::audioDisc({375, 375, 375, 375});
        fs::create_directory(folder / "new");
        discimage::writeDiscImage(spec, {}, folder / "new" / "disc.cue");
        fs::rename(folder / "new" / "disc.bin", folder / "disc.bin");
        fs::rename(folder / "new" / "disc.cue", folder / "disc.cue");
        break;
    }
    }
    // Time for the device's watch on the files (every half second) to look several times.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    p.form->Timer1Timer(p.form->Timer1);
    QVERIFY2(p.h.boxes.order.isEmpty(), qPrintable(p.h.boxes.order.join(QLatin1Char(' '))));

    switch (saved) {
    case Saved::DataFileAsItWas:
    case Saved::SheetAsItWas: {
        // The same disc: it plays on, not a frame lost or repeated.
        const Heard on = p.nextTwoSeconds();
        QCOMPARE(on.frames, 2 * cdaudio::kSampleRate);
        QVERIFY(on.inOrder);
        QVERIFY(heard(p.card->heard()).inOrder);
        p.form->Timer1Timer(p.form->Timer1);
        QCOMPARE(p.form->Label1->text(), QStringLiteral("Track 2 Playing"));
        QCOMPARE(p.form->Timelabel->text(), QStringLiteral("0:03"));
        QCOMPARE(p.form->Vinora->EnabledButtons(), PlayingButtons);
        break;
    }
    case Saved::AnotherDisc:
    case Saved::AnotherDiscAsManyTracks:
        // Another disc, whatever its track count, is the disc taken out: the no-disc display.
        verifyNoDiscDisplay(p.h, QStringLiteral("No CD"));
        QCOMPARE(p.nextTwoSeconds().frames, 0);
        p.resetAndPlay(saved == Saved::AnotherDisc ? QStringLiteral("3 Tracks, Total Length 0:30")
                                                   : QStringLiteral("4 Tracks, Total Length 0:20"));
        break;
    }
}

VINORA_FORM_TEST_MAIN(FormImageTest)
#include "tst_form_image.moc"
