// The window over the real CD audio device on the emulated drive at /dev/sr0, found as the
// system's default drive (no Drive key): libcdio's Linux driver and paranoia read it as they
// read a real drive, and the test puts discs in, opens the tray, pulls the drive out and
// scratches the disc while the window plays.

#include "form_harness.h"
#include "image_audio.h"

#include "cdaudio/cd_audio_device.h"
#include "control/device_factory.h"
#include "emulated_drive.h"
#include "player/player_state.h"
#include "support/capture_output.h"
#include "support/temp_folder.h"
#include "support/wait.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>

using emulated_drive::DriveState;
using emulated_drive::EmulatedDrive;
using namespace formtest;
using namespace player;

class FormDriveTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void everyTrackBitForBit_data();
    void everyTrackBitForBit();
    void ejectOpensTheTray();
    void newDiscAndReset();
    void discGoesWhilePlaying_data();
    void discGoesWhilePlaying();
    void scratchIsAShortSilence_data();
    void scratchIsAShortSilence();
    void scratchCostsItsOwnSectorsUntilReset();
    void spinningUpAtStartIsWaitedFor();
    void permissionDeniedIsNoDisc();

private:
    std::unique_ptr<testkit::TempFolder> m_folder;
    std::unique_ptr<EmulatedDrive> m_drive;
};

namespace
{

constexpr int kSectors = cdaudio::kSampleFramesPerSector;

// Three tracks: 0:03, 0:02, 0:03.
discimage::DiscSpec threeTracks()
{
    return discimage::audioDisc({3 * 75, 2 * 75, 3 * 75});
}

discimage::DiscSpec mixedMode()
{
    discimage::DiscSpec spec = discimage::audioDisc({2 * 75, 3 * 75, 2 * 75});
    spec.tracks[0].audio = false;
    return spec;
}

// Moves the card's clock a tenth of a second at a time, each time the engine has read that far
// ahead (or half a second passed), until `frames` of audio were heard from heard frame `from`
// on; what was heard. Slow reads (sanitizers, a scratch) only make it wait longer.
Heard hearAudio(TForm1 &form, cdaudio::CaptureCard &card, std::size_t from, std::int64_t frames)
{
    constexpr std::int64_t kStep = cdaudio::kSampleRate / 10;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    Heard got = heard(card.heard(), from);
    while (got.frames < frames && std::chrono::steady_clock::now() < deadline) {
        auto *device = dynamic_cast<cdaudio::CdAudioDevice *>(form.Vinora->device());
        testkit::waitUntil(
            [&] {
                if (device == nullptr)
                    return true;
                const cdaudio::PlaybackStats stats = device->stats();
                return stats.endQueued || stats.bufferedFrames >= kStep + kSectors;
            },
            std::chrono::milliseconds(500), std::chrono::microseconds(200));
        card.advance(kStep);
        got = heard(card.heard(), from);
    }
    return got;
}

// Moves the card's clock as hearAudio() does, but each time waits, as long as a failing drive
// takes, until the engine has read ahead all the card may take (its queue, refilled at once,
// and the step): whatever silence the card hears then came from the disc.
void hearPatiently(TForm1 &form, cdaudio::CaptureCard &card, std::size_t from,
                   std::int32_t lastSector, std::int64_t latency)
{
    constexpr std::int64_t kStep = cdaudio::kSampleRate / 10;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    auto *device = dynamic_cast<cdaudio::CdAudioDevice *>(form.Vinora->device());
    QVERIFY(device);
    for (Heard got = heard(card.heard(), from);
         !(got.last && got.last->lba >= lastSector) && std::chrono::steady_clock::now() < deadline;
         got = heard(card.heard(), from)) {
        testkit::waitUntil(
            [&] {
                const cdaudio::PlaybackStats stats = device->stats();
                return stats.endQueued || stats.bufferedFrames >= latency + kStep + kSectors;
            },
            std::chrono::seconds(10), std::chrono::microseconds(200));
        card.advance(kStep);
    }
}

// READ_CDs of the drive's log that read any of [from, end).
int readsOf(const EmulatedDrive &drive, std::int32_t from, std::int32_t end)
{
    int n = 0;
    for (const emulated_drive::LoggedCommand &c : drive.log()) {
        int lba = 0;
        int count = 0;
        if (c.name == "READ_CD" && std::sscanf(c.details.c_str(), "%d %d", &lba, &count) == 2 &&
            lba < end && lba + count > from)
            ++n;
    }
    return n;
}

// Plays track `track` from its button until all of it was heard; what was heard.
Heard playWhole(TForm1 &form, cdaudio::CaptureCard &card, int track, std::int32_t sectors)
{
    const std::size_t from = card.heard().size() / 2;
    form.trackButton(track)->click();
    return hearAudio(form, card, from, std::int64_t{sectors} * kSectors);
}

} // namespace

void FormDriveTest::init()
{
    QVERIFY2(EmulatedDrive::loaded(), "the test runs with the emulated drive preloaded");
    m_folder = std::make_unique<testkit::TempFolder>("vinora-drive");
    m_drive = std::make_unique<EmulatedDrive>(m_folder->path());
    writeSettings("");
}

void FormDriveTest::cleanup()
{
    m_drive.reset();
    m_folder.reset();
}

void FormDriveTest::everyTrackBitForBit_data()
{
    QTest::addColumn<discimage::DiscSpec>("disc");
    QTest::addColumn<bool>("notRoot");
    QTest::addColumn<QString>("summary");
    QTest::newRow("audio CD") << threeTracks() << false
                              << QStringLiteral("3 Tracks, Total Length 0:08");
    QTest::newRow("as a user, not root")
        << threeTracks() << true << QStringLiteral("3 Tracks, Total Length 0:08");
    QTest::newRow("first track 5") << discimage::audioDisc({3 * 75, 2 * 75}, 5) << false
                                   << QStringLiteral("2 Tracks, Total Length 0:05");
    QTest::newRow("mixed mode, data first")
        << mixedMode() << false << QStringLiteral("3 Tracks, Total Length 0:07");
}

void FormDriveTest::everyTrackBitForBit()
{
    QFETCH(discimage::DiscSpec, disc);
    QFETCH(bool, notRoot);
    QFETCH(QString, summary);
    m_drive->change([&](DriveState &s) { s.notRoot = notRoot; });
    m_drive->insert(disc);
    const auto card = cdaudio::CaptureCard::create({cdaudio::kSampleRate / 4, 10 * 60 * 44100});
    FormHarness h;
    TForm1 &form = h.start(control::makeDeviceFactory(card->factory()));
    QVERIFY2(h.boxes.order.isEmpty(), qPrintable(h.boxes.order.join(QLatin1Char(' '))));
    QCOMPARE(form.TotLengthLabel->text(), summary);

    const discimage::DiscLayout &layout = m_drive->layout();
    for (std::size_t i = 0; i < layout.tracks.size(); ++i) {
        const discimage::TrackLayout &track = layout.tracks[i];
        if (!track.audio)
            continue;
        const Heard got = playWhole(form, *card, static_cast<int>(i) + 1, track.sectors);
        QVERIFY2(got.first, qPrintable(QStringLiteral("track %1").arg(i + 1)));
        QCOMPARE(got.first->lba, track.start);
        QCOMPARE(got.first->frame, 0);
        QVERIFY(got.frames >= std::int64_t{track.sectors} * kSectors);
        QVERIFY(got.inOrder);
        form.Timer1Timer(form.Timer1);
        QCOMPARE(form.Label1->text().left(6), QStringLiteral("Track "));
    }
    QVERIFY2(h.boxes.order.isEmpty(), qPrintable(h.boxes.errors.join(QLatin1Char(' '))));
    // The speed goes to the drive once for the disc, however often the window and the
    // device's monitor look at it.
    QCOMPARE(m_drive->count("CDROM_SELECT_SPEED"), 1);
    QCOMPARE(m_drive->count("SET_CD_SPEED"), 0);
    QCOMPARE(
        m_drive->count("CDROM_SEND_PACKET", "EPERM") + m_drive->count("PREVENT_ALLOW", "EPERM"), 0);
}

void FormDriveTest::ejectOpensTheTray()
{
    m_drive->insert(threeTracks());
    const auto card = cdaudio::CaptureCard::create({cdaudio::kSampleRate / 4, 10 * 60 * 44100});
    FormHarness h;
    TForm1 &form = h.start(control::makeDeviceFactory(card->factory()));
    QVERIFY(playWhole(form, *card, 1, 75).inOrder);
    form.Eject1->trigger();
    QVERIFY(m_drive->state().trayOpen);
    QCOMPARE(form.Label1->text(), QStringLiteral("CD Ejected"));
    QVERIFY2(h.boxes.order.isEmpty(), qPrintable(h.boxes.errors.join(QLatin1Char(' '))));
}

void FormDriveTest::newDiscAndReset()
{
    m_drive->removeDisc();
    const auto card = cdaudio::CaptureCard::create({cdaudio::kSampleRate / 4, 10 * 60 * 44100});
    FormHarness h;
    TForm1 &form = h.start(control::makeDeviceFactory(card->factory()));
    QCOMPARE(h.boxes.warnings, QStringList{kNoDiscWarning});
    QCOMPARE(form.Label1->text(), QStringLiteral("No CD"));

    m_drive->insert(discimage::audioDisc({2 * 75, 5 * 75}));
    h.reset();
    QCOMPARE(h.boxes.warnings.size(), 1);
    QCOMPARE(form.TotLengthLabel->text(), QStringLiteral("2 Tracks, Total Length 0:07"));
    const Heard got = playWhole(form, *card, 2, 5 * 75);
    QVERIFY(got.first);
    QCOMPARE(got.first->lba, m_drive->layout().tracks[1].start);
    QVERIFY(got.inOrder);
}

void FormDriveTest::discGoesWhilePlaying_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("tray opened by hand") << 0;
    QTest::newRow("drive unplugged") << 1;
    QTest::newRow("disc swapped") << 2;
}

// The device's monitor sees it within a poll; the window's next tick shows it.
void FormDriveTest::discGoesWhilePlaying()
{
    QFETCH(int, how);
    m_drive->insert(threeTracks());
    const auto card = cdaudio::CaptureCard::create({cdaudio::kSampleRate / 4, 10 * 60 * 44100});
    FormHarness h;
    TForm1 &form = h.start(control::makeDeviceFactory(card->factory()));
    QVERIFY(playWhole(form, *card, 1, 75).inOrder);
    form.Timer1Timer(form.Timer1);
    QCOMPARE(form.Label1->text(), QStringLiteral("Track 1 Playing"));
    if (how == 0)
        m_drive->openTray();
    else if (how == 1)
        m_drive->change([](DriveState &s) { s.unplugged = true; });
    else
        m_drive->swap(discimage::audioDisc({6 * 75, 2 * 75}));
    const int tracksAfter = how == 2 ? 2 : 0;
    QVERIFY(testkit::waitUntil([&] {
        card->advance(kSectors);
        return form.Vinora->trackCount() != 3;
    }));
    form.Timer1Timer(form.Timer1);
    QCOMPARE(form.Label1->text(), QStringLiteral("No CD"));
    QVERIFY(form.ResetButton->isVisible() || form.ResetButton->isVisibleTo(&form));
    QCOMPARE(form.Vinora->trackCount(), tracksAfter);
    QVERIFY2(h.boxes.order.isEmpty(), qPrintable(h.boxes.errors.join(QLatin1Char(' '))));
}

void FormDriveTest::scratchIsAShortSilence_data()
{
    QTest::addColumn<int>("failedReadMs");
    QTest::newRow("200 ms a failed read") << 200;
    QTest::newRow("1500 ms a failed read") << 1500;
}

// Three unreadable sectors a second into track 1: a short silence, then the track plays on,
// and the window's poll runs throughout.
void FormDriveTest::scratchIsAShortSilence()
{
    QFETCH(int, failedReadMs);
    m_drive->insert(threeTracks());
    m_drive->change([&](DriveState &s) {
        s.badSectors = {75, 76, 77};
        s.failedReadMs = failedReadMs;
    });
    const auto card = cdaudio::CaptureCard::create({cdaudio::kSampleRate / 4, 10 * 60 * 44100});
    FormHarness h;
    TForm1 &form = h.start(control::makeDeviceFactory(card->factory()));
    const Heard got = playWhole(form, *card, 1, 2 * 75);
    QVERIFY(got.first);
    QCOMPARE(got.first->lba, 0);
    QVERIFY(got.last);
    QVERIFY(got.last->lba >= 2 * 75 - 1);
    // What is missing is the scratch, no more.
    QVERIFY(!got.inOrder);
    const std::int64_t skipped = std::int64_t{got.last->lba - got.first->lba} * kSectors +
                                 got.last->frame - got.first->frame + 1 - got.frames;
    QCOMPARE(skipped, 3 * kSectors);
    form.Timer1Timer(form.Timer1);
    QCOMPARE(form.Label1->text(), QStringLiteral("Track 1 Playing"));
    QVERIFY(form.Timelabel->text() >= QStringLiteral("0:02"));
    QVERIFY2(h.boxes.order.isEmpty(), qPrintable(h.boxes.errors.join(QLatin1Char(' '))));
}

// The scratch of 50 sectors, a second for each failed read, played from the start: every good
// sector is heard, in order, the scratch as silence of its own length, for two failed reads.
// Found bad, its sectors stay silent for the disc as opened, without a read, even once the disc
// reads again; Reset reads them again.
void FormDriveTest::scratchCostsItsOwnSectorsUntilReset()
{
    constexpr std::int32_t kTrack = 6 * 75;
    m_drive->insert(discimage::audioDisc({kTrack}));
    m_drive->change([](DriveState &s) {
        for (std::int32_t lba = 300; lba < 350; ++lba)
            s.badSectors.push_back(lba);
        s.failedReadMs = 1000;
    });
    constexpr std::int64_t kLatency = cdaudio::kSampleRate / 4;
    const auto card = cdaudio::CaptureCard::create({kLatency, 10 * 60 * 44100});
    FormHarness h;
    TForm1 &form = h.start(control::makeDeviceFactory(card->factory()));
    const QString scratch = QStringLiteral("299:587 -> 350:0 after 29400 silent");

    std::size_t from = card->heard().size() / 2;
    form.trackButton(1)->click();
    hearPatiently(form, *card, from, kTrack - 1, kLatency);
    Heard got = heard(card->heard(), from);
    QVERIFY(got.first && got.last);
    QCOMPARE(got.first->lba, 0);
    QCOMPARE(got.last->lba, kTrack - 1);
    QCOMPARE(describe(breaks(card->heard(), from)), scratch);
    QCOMPARE(m_drive->count("READ_CD", "3/11/05"), 2);

    m_drive->change([](DriveState &s) { s.badSectors.clear(); });
    form.Stop1->trigger();
    m_drive->clearLog();
    from = card->heard().size() / 2;
    form.trackButton(1)->click();
    hearPatiently(form, *card, from, kTrack - 1, kLatency);
    QCOMPARE(describe(breaks(card->heard(), from)), scratch);
    QCOMPARE(readsOf(*m_drive, 300, 350), 0);

    form.Stop1->trigger();
    form.ResetButtonClick(form.ResetButton);
    QVERIFY(waitForStartup(form));
    QCOMPARE(form.TotLengthLabel->text(), QStringLiteral("1 Tracks, Total Length 0:06"));
    from = card->heard().size() / 2;
    form.trackButton(1)->click();
    hearPatiently(form, *card, from, kTrack - 1, kLatency);
    got = heard(card->heard(), from);
    QVERIFY(got.first && got.last);
    QCOMPARE(got.first->lba, 0);
    QCOMPARE(got.last->lba, kTrack - 1);
    QCOMPARE(describe(breaks(card->heard(), from)), QString());
    QVERIFY(readsOf(*m_drive, 300, 350) > 0);
    QVERIFY2(h.boxes.order.isEmpty(), qPrintable(h.boxes.errors.join(QLatin1Char(' '))));
}

// The tray shut a moment before the program started: the drive says "becoming ready".
void FormDriveTest::spinningUpAtStartIsWaitedFor()
{
    m_drive->change([](DriveState &s) { s.spinUpMs = 1500; });
    m_drive->insert(threeTracks());
    const auto card = cdaudio::CaptureCard::create({cdaudio::kSampleRate / 4, 10 * 60 * 44100});
    FormHarness h;
    TForm1 &form = h.start(control::makeDeviceFactory(card->factory()));
    QVERIFY2(h.boxes.order.isEmpty(), qPrintable(h.boxes.order.join(QLatin1Char(' '))));
    QCOMPARE(form.TotLengthLabel->text(), QStringLiteral("3 Tracks, Total Length 0:08"));
    QVERIFY(m_drive->count("TEST_UNIT_READY", "2/04/01") > 0);
}

void FormDriveTest::permissionDeniedIsNoDisc()
{
    m_drive->insert(threeTracks());
    m_drive->change([](DriveState &s) { s.permissionDenied = true; });
    const auto card = cdaudio::CaptureCard::create();
    FormHarness h;
    TForm1 &form = h.start(control::makeDeviceFactory(card->factory()));
    QCOMPARE(h.boxes.warnings, QStringList{kNoDiscWarning});
    QCOMPARE(form.Label1->text(), QStringLiteral("No CD"));
}

VINORA_FORM_TEST_MAIN(FormDriveTest)
#include "tst_form_drive.moc"
