// The media-player control's device side over a fake drive, with no widget: which operations
// need an open device, open and close, the start position, next and previous, pause or resume,
// eject.

#include "control/media_device.h"
#include "drive_log.h"
#include "support/fake_cd_device.h"

#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace control;
using cdaudio::packTimeCode;

using Operation = std::function<void(MediaDevice &)>;
// Needed so that these types can be columns of a test table: addColumn and QFETCH carry values by
// their Qt meta-type. The declarations have to stand at global scope, ahead of the first use in
// the class.
Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(control::TMPModes)
Q_DECLARE_METATYPE(cdaudio::Mode)

class TestMediaDevice : public QObject
{
    Q_OBJECT

private:
    // Shared by the test and the devices made for the holder, so the log, the counters and the
    // drive's state can still be read after a device is closed or replaced.
    std::shared_ptr<fakedevice::DriveModel> m_drive;
    std::unique_ptr<MediaDevice> m_media;

    // Sectors from the disc's start at `seconds` and `frames` into `track`.
    long at(int track, int seconds, int frames = 0) const
    {
        // For example at(2, 65, 7) is 65 * 75 + 7 = 4882 sectors past the start of track 2. It
        // reads the disc in the drive, so one must be inserted.
        return m_drive->disc->trackStartSector(track) + seconds * cdaudio::kSectorsPerSecond +
               frames;
    }
    // Opens the holder and then empties the log, so that a row's expected text holds only the
    // commands the test itself causes. State set on the drive afterwards is met by a device that
    // is already open.
    void openOnDisc()
    {
        m_media->open();
        m_drive->log.clear();
    }

private Q_SLOTS:
    void init()
    {
        // Qt Test runs this before each row as well as each test, so logs, open counts and failure
        // switches start afresh and no row depends on another.
        m_drive = std::make_shared<fakedevice::DriveModel>();
        // Five tracks of 200 seconds each; the lengths and time codes expected below follow from
        // these two numbers.
        m_drive->insert(fakedevice::TrackTable::ofTracks(5, 200));
        // The holder gets a factory, not a device: each call makes another fake on the same drive
        // model, which lets a reopen be told from a device that was kept.
        m_media = std::make_unique<MediaDevice>(
            [drive = m_drive] { return std::make_unique<fakedevice::FakeCdDevice>(drive); });
    }
    void cleanup() { m_media.reset(); }

    void needsAnOpenDevice_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::newRow("length") << Operation([](MediaDevice &p) { p.length(); });
        QTest::newRow("track count") << Operation([](MediaDevice &p) { p.trackCount(); });
        QTest::newRow("track length") << Operation([](MediaDevice &p) { p.trackLength(1); });
        QTest::newRow("play") << Operation([](MediaDevice &p) { p.play(); });
        QTest::newRow("stop") << Operation([](MediaDevice &p) { p.stop(); });
        QTest::newRow("pause only") << Operation([](MediaDevice &p) { p.pauseOnly(); });
        QTest::newRow("pause or resume") << Operation([](MediaDevice &p) { p.pauseOrResume(); });
        QTest::newRow("seek to start") << Operation([](MediaDevice &p) { p.seekToStart(); });
        // Track 3 exists on the disc, so the only thing that can stop this seek is the missing
        // device.
        QTest::newRow("seek to") << Operation(
            [](MediaDevice &p) { p.seekTo(packTimeCode(3, 0, 0, 0)); });
        QTest::newRow("next") << Operation([](MediaDevice &p) { p.next(); });
        QTest::newRow("previous") << Operation([](MediaDevice &p) { p.previous(); });
        QTest::newRow("eject") << Operation([](MediaDevice &p) { p.eject(); });
    }
    void needsAnOpenDevice()
    {
        QFETCH(Operation, operation);
        // Opened and closed again, so that a device left behind by close() would show.
        m_media->open();
        // Closing leaves the holder without a device, and the log is emptied after it so that only
        // the operation can add to it.
        m_media->close();
        m_drive->log.clear();
        QString text;
        try {
            operation(*m_media);
        } catch (const EMCIDeviceError &e) {
            text = QString::fromUtf8(e.what());
        }
        // An operation that does not throw leaves the text empty, so this comparison fails for it
        // too.
        QCOMPARE(text, QStringLiteral("No MCI device open"));
        // The refusal comes before the drive is touched: no command was logged, and no device was
        // opened on demand to serve the call.
        QCOMPARE(textOf(m_drive->log), QString());
        QCOMPARE(m_drive->openDevices, 0);
    }

    // Unlike the operations in the table above, these have an answer while closed: not ready, a
    // zero time code, a null device. An exception from one of them would fail the test.
    void queriesWithoutADeviceAnswerNothing()
    {
        QCOMPARE(m_media->mode(), mpNotReady);
        QCOMPARE(m_media->position(), cdaudio::TimeCode{});
        QCOMPARE(m_media->trackStart(2), cdaudio::TimeCode{});
        QVERIFY(!m_media->isDeviceOpen());
        QCOMPARE(m_media->device(), nullptr);
    }

    void openedDeviceAnswers()
    {
        // 65 seconds and 7 frames into track 2, which the position below must give as track 2, 1
        // minute, 5 seconds, 7 frames.
        m_drive->place = at(2, 65, 7);
        m_media->setDeviceType(dtCDAudio);
        m_media->open();
        m_media->setTimeFormatTmsf();
        QVERIFY(m_media->isDeviceOpen());
        QCOMPARE(m_media->mode(), mpStopped);
        QCOMPARE(m_media->trackCount(), 5);
        QCOMPARE(m_media->position(), packTimeCode(2, 1, 5, 7));
        QCOMPARE(m_media->trackStart(4), packTimeCode(4, 0, 0, 0));
        // 200 seconds is 3:20 for one track, and five of them make 1000 seconds, or 16:40, for the
        // disc.
        QCOMPARE(m_media->trackLength(3), cdaudio::packMsfCode(3, 20, 0));
        QCOMPARE(m_media->length(), cdaudio::packMsfCode(16, 40, 0));
    }

    // The second row checks that a failed reopen does not fall back to the device that was open
    // before.
    void openFailureCarriesTheDeviceText_data()
    {
        QTest::addColumn<bool>("openBefore");
        QTest::newRow("closed before") << false;
        QTest::newRow("open before") << true;
    }
    void openFailureCarriesTheDeviceText()
    {
        QFETCH(bool, openBefore);
        if (openBefore)
            m_media->open();
        // Set only after the first open, so that in the "open before" row it is the second open
        // that fails.
        m_drive->openFails = true;
        m_drive->openError = "The drive has gone away";
        QString text;
        try {
            m_media->open();
        } catch (const EMCIDeviceError &e) {
            text = QString::fromUtf8(e.what());
        }
        QCOMPARE(text, QStringLiteral("The drive has gone away"));
        QVERIFY(!m_media->isDeviceOpen());
        // Counts the old device as well as the one that failed: neither may stay open.
        QCOMPARE(m_drive->openDevices, 0);
    }

    void reopenClosesTheOldDevice()
    {
        m_media->open();
        m_media->open();
        // Two opens in all but one device open at the end, so the first was closed and not merely
        // forgotten.
        QCOMPARE(m_drive->opens, 2);
        QCOMPARE(m_drive->openDevices, 1);
    }

    void pauseOrResume_data()
    {
        QTest::addColumn<cdaudio::Mode>("mode");
        QTest::addColumn<bool>("refuseResume");
        QTest::addColumn<QString>("log");
        QTest::addColumn<TMPModes>("after");
        QTest::newRow("playing") << cdaudio::Mode::Playing << false << QStringLiteral("pause")
                                 << mpPaused;
        QTest::newRow("paused") << cdaudio::Mode::Paused << false << QStringLiteral("resume")
                                << mpPlaying;
        // A refused resume is followed by a plain play, without a start position, and the holder
        // still ends up playing.
        QTest::newRow("paused, resume refused")
            << cdaudio::Mode::Paused << true << QStringLiteral("resume, play") << mpPlaying;
        // With nothing playing or paused, no command goes out and the mode stays as it was.
        QTest::newRow("stopped") << cdaudio::Mode::Stopped << false << QString() << mpStopped;
    }
    void pauseOrResume()
    {
        QFETCH(cdaudio::Mode, mode);
        QFETCH(bool, refuseResume);
        QFETCH(QString, log);
        QFETCH(TMPModes, after);
        openOnDisc();
        m_drive->playMode = mode;
        m_drive->refuseResume = refuseResume;
        m_media->pauseOrResume();
        QCOMPARE(textOf(m_drive->log), log);
        QCOMPARE(m_media->mode(), after);
    }

    void nextAndPrevious_data()
    {
        QTest::addColumn<bool>("isNext");
        QTest::addColumn<int>("track");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("frames");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<QString>("log");
        QTest::newRow("next, middle of 2, stopped")
            << true << 2 << 90 << 0 << false << QStringLiteral("seek 3:0:0:0");
        QTest::newRow("next, middle of 2, playing")
            << true << 2 << 90 << 0 << true << QStringLiteral("play 3:0:0:0");
        QTest::newRow("next, start of 1, playing")
            << true << 1 << 0 << 0 << true << QStringLiteral("play 2:0:0:0");
        // There is no track after 5, so next goes back to the start of track 5 itself.
        QTest::newRow("next, last track, playing")
            << true << 5 << 100 << 0 << true << QStringLiteral("play 5:0:0:0");
        QTest::newRow("next, last track, stopped")
            << true << 5 << 100 << 0 << false << QStringLiteral("seek 5:0:0:0");
        QTest::newRow("previous, middle of 3, stopped")
            << false << 3 << 90 << 0 << false << QStringLiteral("seek 3:0:0:0");
        QTest::newRow("previous, middle of 3, playing")
            << false << 3 << 90 << 0 << true << QStringLiteral("play 3:0:0:0");
        // Frame 74 is the last of the first second, at 75 frames a second, so this is the latest
        // place from which previous still goes to the track before. One frame later, at 1 second
        // and 0 frames, it returns to the start of track 3.
        QTest::newRow("previous, first second of 3, playing")
            << false << 3 << 0 << 74 << true << QStringLiteral("play 2:0:0:0");
        QTest::newRow("previous, first second of 3, stopped")
            << false << 3 << 0 << 10 << false << QStringLiteral("seek 2:0:0:0");
        QTest::newRow("previous, second second of 3")
            << false << 3 << 1 << 0 << true << QStringLiteral("play 3:0:0:0");
        // Track 1 has none before it, so even within its first second the target is its own start.
        QTest::newRow("previous, first second of 1")
            << false << 1 << 0 << 5 << true << QStringLiteral("play 1:0:0:0");
        QTest::newRow("previous, middle of 1")
            << false << 1 << 90 << 0 << false << QStringLiteral("seek 1:0:0:0");
    }
    void nextAndPrevious()
    {
        QFETCH(bool, isNext);
        QFETCH(int, track);
        QFETCH(int, seconds);
        QFETCH(int, frames);
        QFETCH(bool, playing);
        QFETCH(QString, log);
        openOnDisc();
        m_drive->place = at(track, seconds, frames);
        // The drive's mode decides the command: while playing the holder plays from the target,
        // otherwise it only seeks there.
        if (playing)
            m_drive->playMode = cdaudio::Mode::Playing;
        if (isNext)
            m_media->next();
        else
            m_media->previous();
        QCOMPARE(textOf(m_drive->log), log);
        // The target served that one play only.
        m_drive->log.clear();
        // A target kept by mistake would show here as a play with a time code instead of a bare
        // one.
        m_media->play();
        QCOMPARE(textOf(m_drive->log), QStringLiteral("play"));
    }

    void startPositionServesOnePlay()
    {
        openOnDisc();
        m_media->setStartPosition(packTimeCode(4, 0, 10, 0));
        m_media->play();
        m_media->stop();
        m_media->play();
        QCOMPARE(textOf(m_drive->log), QStringLiteral("play 4:0:10:0, stop, play"));
        // The second play carried no position, so the drive is still where the first one put it:
        // track 4, 10 seconds in.
        QCOMPARE(m_media->position(), packTimeCode(4, 0, 10, 0));
    }

    void playSaysWhetherItWasAccepted_data()
    {
        QTest::addColumn<QString>("drive"); // how the drive stands
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<TMPModes>("after");
        QTest::newRow("an audio track") << QStringLiteral("disc") << true << mpPlaying;
        // A refused play returns false and does not throw; the mode afterwards tells the reasons
        // apart: stopped, open or not ready.
        QTest::newRow("a data track") << QStringLiteral("data") << false << mpStopped;
        QTest::newRow("tray open") << QStringLiteral("tray open") << false << mpOpen;
        QTest::newRow("no disc") << QStringLiteral("no disc") << false << mpNotReady;
    }
    void playSaysWhetherItWasAccepted()
    {
        QFETCH(QString, drive);
        QFETCH(bool, accepted);
        QFETCH(TMPModes, after);
        fakedevice::TrackTable disc = fakedevice::TrackTable::ofTracks(5, 200);
        // The third entry is track 3, the track the start position below names, so the play lands
        // on data while the other tracks stay audio.
        if (drive == QLatin1String("data"))
            disc.dataTracks = {false, false, true, false, false};
        m_drive->insert(disc);
        openOnDisc();
        // Done on the drive after the device has opened, as when the disc goes away under an open
        // device. The model's own eject adds nothing to the log compared at the end.
        if (drive == QLatin1String("tray open"))
            m_drive->eject();
        else if (drive == QLatin1String("no disc"))
            m_drive->disc.reset();
        m_media->setStartPosition(packTimeCode(3, 0, 0, 0));
        QCOMPARE(m_media->play(), accepted);
        QCOMPARE(m_media->mode(), after);
        // Taken or refused, the start position served that play alone.
        m_media->play();
        QCOMPARE(textOf(m_drive->log), QStringLiteral("play 3:0:0:0, play"));
    }

    void playPassesOnTheDeviceError()
    {
        openOnDisc();
        m_drive->outputFails = true;
        m_media->setStartPosition(packTimeCode(2, 0, 0, 0));
        QString text;
        try {
            m_media->play();
        } catch (const EMCIDeviceError &) {
            // The holder's own error type is caught apart from the device's, so that a failure
            // rewrapped on its way out is noticed even if its text is the same.
            QFAIL("the device's own error was replaced");
        } catch (const cdaudio::DeviceError &e) {
            text = QString::fromUtf8(e.what());
        }
        QCOMPARE(text, QStringLiteral("No sound output could be opened"));
        // With the output working again the next play goes through, and its bare "play" shows that
        // the failed one had already used up the start position.
        m_drive->outputFails = false;
        m_media->play();
        QCOMPARE(textOf(m_drive->log), QStringLiteral("play 2:0:0:0, play"));
    }

    void ejectOnlyWhenTheDeviceCan_data()
    {
        QTest::addColumn<bool>("canEject");
        QTest::addColumn<QString>("log");
        QTest::newRow("drive") << true << QStringLiteral("eject");
        // An image cannot eject: the call sends nothing and raises no error.
        QTest::newRow("image") << false << QString();
    }
    void ejectOnlyWhenTheDeviceCan()
    {
        QFETCH(bool, canEject);
        QFETCH(QString, log);
        openOnDisc();
        m_drive->canEject = canEject;
        m_media->eject();
        QCOMPARE(textOf(m_drive->log), log);
        // The tray opens exactly when the device can eject, and in both rows the holder keeps its
        // device open.
        QCOMPARE(m_drive->trayOpen, canEject);
        QVERIFY(m_media->isDeviceOpen());
    }
};

// No widget, and no application that could make one.
QTEST_GUILESS_MAIN(TestMediaDevice)
#include "tst_media_device.moc"
