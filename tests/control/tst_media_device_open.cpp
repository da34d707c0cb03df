// The device holder's open off its own thread (beginOpen): the device opens on another thread
// while the holder stays closed, the end comes back on the holder's thread, what is set
// meanwhile reaches the device, and an open given up (close, a new open, the holder gone) is
// told to stop waiting and never reports. A disc whose titles are read before the open's end
// still has its names looked up; the news of titles reaches the device that read them alone,
// so that a disc is looked up only once it is known to have none of its own.

#include "control/media_device.h"
#include "discnames/disc_id.h"
#include "discnames/lookup_settings.h"
#include "support/fake_cd_device.h"
#include "support/release_fixtures.h"
#include "support/web_stand_in.h"

#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace control;
using namespace std::chrono_literals;

namespace
{

// What the test sees of the devices it hands the holder: their open waits at a gate the test
// opens, as a drive spinning up makes it wait, unless the holder tells them to stop waiting.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int stopped = 0; // devices told to stop waiting
    std::thread::id openedOn;
    double volume = -1;
    bool volumeFails = false; // the device fails as the holder takes it on
    bool titlesAsked = false;

    void release()
    {
        const std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    bool reached()
    {
        const std::lock_guard lock(mutex);
        return openedOn != std::thread::id();
    }
};

class GatedDevice : public fakedevice::FakeCdDevice
{
public:
    GatedDevice(std::shared_ptr<fakedevice::DriveModel> drive, std::shared_ptr<Gate> gate)
        : FakeCdDevice(std::move(drive)), m_gate(std::move(gate))
    {
    }

    void open() override
    {
        {
            std::unique_lock lock(m_gate->mutex);
            m_gate->openedOn = std::this_thread::get_id();
            // Bounded, so that a holder that never says stop fails the test instead of hanging.
            m_gate->changed.wait_for(lock, 60s, [this] { return m_gate->open || m_stopped; });
        }
        FakeCdDevice::open();
    }
    void stopOpening() override
    {
        const std::lock_guard lock(m_gate->mutex);
        m_stopped = true;
        ++m_gate->stopped;
        m_gate->changed.notify_all();
    }
    void setVolume(double volume) override
    {
        const std::lock_guard lock(m_gate->mutex);
        if (m_gate->volumeFails)
            throw cdaudio::DeviceError("The drive stopped answering");
        m_gate->volume = volume;
    }
    void requestTitles(std::function<void()>) override
    {
        const std::lock_guard lock(m_gate->mutex);
        m_gate->titlesAsked = true;
    }

private:
    std::shared_ptr<Gate> m_gate;
    bool m_stopped = false; // under the gate's mutex
};

// A device that has read its disc's titles (none) before its open returns, as one whose disc is
// quick to read does while the holder's thread is busy: their news comes before the open's end.
class QuickTitlesDevice : public fakedevice::FakeCdDevice
{
public:
    using FakeCdDevice::FakeCdDevice;

    // Read at once: before the open returns, or when asked once open.
    void requestTitles(std::function<void()> onRead) override
    {
        m_onRead = std::move(onRead);
        if (isOpen())
            m_onRead();
    }
    void open() override
    {
        FakeCdDevice::open();
        if (m_onRead)
            m_onRead();
    }
    cdaudio::DiscTitles titles() override { return {}; }
    cdaudio::Toc toc() override
    {
        cdaudio::Toc toc;
        toc.tracks = {{1, 0, 7500, true}, {2, 7500, 15000, true}};
        toc.leadout = 22500;
        return toc;
    }

private:
    std::function<void()> m_onRead;
};

// Devices each on a disc of their own, whose titles are in when the test says: their news then
// goes out, as a device's reader sends it once it has read the disc.
struct CuedTitles {
    struct Disc {
        cdaudio::Toc toc;
        cdaudio::DiscTitles own; // the disc's own titles, once read
    };
    std::vector<Disc> discs;                   // of each device made, in order
    std::vector<std::function<void()>> onRead; // each device's news, once asked for
    std::vector<bool> read;                    // each device has read its titles

    void readBy(std::size_t device)
    {
        read[device] = true;
        onRead[device]();
    }
};

class CuedTitlesDevice : public fakedevice::FakeCdDevice
{
public:
    CuedTitlesDevice(std::shared_ptr<fakedevice::DriveModel> drive, std::shared_ptr<CuedTitles> cue,
                     std::size_t index)
        : FakeCdDevice(std::move(drive)), m_cue(std::move(cue)), m_index(index)
    {
    }

    void requestTitles(std::function<void()> onRead) override
    {
        m_cue->onRead[m_index] = std::move(onRead);
    }
    cdaudio::DiscTitles titles() override
    {
        return m_cue->read[m_index] ? m_cue->discs[m_index].own : cdaudio::DiscTitles{};
    }
    cdaudio::Toc toc() override { return m_cue->discs[m_index].toc; }

private:
    std::shared_ptr<CuedTitles> m_cue;
    std::size_t m_index;
};

// Two audio tracks, the first `sectors` long: another length is another disc ID.
cdaudio::Toc twoTracks(std::int32_t sectors)
{
    cdaudio::Toc toc;
    toc.tracks = {{1, 0, sectors, true}, {2, sectors, 7500, true}};
    toc.leadout = sectors + 7500;
    return toc;
}

struct Ends {
    int count = 0;
    std::optional<std::string> error;
    QThread *thread = nullptr;
};

using GiveUp = std::function<void(std::unique_ptr<MediaDevice> &, Gate &)>;

} // namespace

Q_DECLARE_METATYPE(GiveUp)
Q_DECLARE_METATYPE(std::optional<std::string>)

class TestMediaDeviceOpen : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<fakedevice::DriveModel> m_drive;
    std::shared_ptr<Gate> m_gate;
    bool m_makesNone = false;
    std::unique_ptr<MediaDevice> m_media;
    Ends m_ends;

    void beginOpen()
    {
        m_media->beginOpen([this](const std::optional<std::string> &error) {
            ++m_ends.count;
            m_ends.error = error;
            m_ends.thread = QThread::currentThread();
        });
    }

private Q_SLOTS:
    void init()
    {
        m_drive = std::make_shared<fakedevice::DriveModel>();
        m_drive->insert(fakedevice::TrackTable::ofTracks(5, 200));
        m_gate = std::make_shared<Gate>();
        m_makesNone = false;
        m_ends = {};
        m_media = std::make_unique<MediaDevice>([this]() -> std::unique_ptr<cdaudio::CdDevice> {
            if (m_makesNone)
                return nullptr;
            return std::make_unique<GatedDevice>(m_drive, m_gate);
        });
    }
    void cleanup() { m_media.reset(); }

    void endComesBackOnTheHoldersThread_data()
    {
        QTest::addColumn<bool>("openFails");
        QTest::addColumn<bool>("makesNone");
        QTest::addColumn<bool>("takenOnFails");
        QTest::addColumn<std::optional<std::string>>("error");
        QTest::newRow("disc") << false << false << false << std::optional<std::string>();
        QTest::newRow("no drive") << true << false << false
                                  << std::optional<std::string>("No CD drive found");
        QTest::newRow("no device made")
            << false << true << false << std::optional<std::string>("No CD audio device");
        // Nothing may come out of the end into the event loop: the error is the open's.
        QTest::newRow("fails as it is taken on")
            << false << false << true << std::optional<std::string>("The drive stopped answering");
    }
    void endComesBackOnTheHoldersThread()
    {
        QFETCH(bool, openFails);
        QFETCH(bool, makesNone);
        QFETCH(bool, takenOnFails);
        QFETCH(std::optional<std::string>, error);
        m_drive->openFails = openFails;
        m_makesNone = makesNone;
        m_gate->volumeFails = takenOnFails;
        beginOpen();
        // Never from within beginOpen(), and closed to every operation meanwhile.
        QCOMPARE(m_ends.count, 0);
        QVERIFY(m_media->isOpening());
        QVERIFY(!m_media->isDeviceOpen());
        QCOMPARE(m_media->mode(), mpNotReady);
        QVERIFY_THROWS_EXCEPTION(EMCIDeviceError, m_media->trackCount());

        m_gate->release();
        QTRY_COMPARE(m_ends.count, 1);
        QCOMPARE(m_ends.thread, QThread::currentThread());
        QCOMPARE(m_ends.error, error);
        QVERIFY(!m_media->isOpening());
        QCOMPARE(m_media->isDeviceOpen(), !error);
        if (!makesNone)
            QVERIFY(m_gate->openedOn != std::this_thread::get_id());
        if (!error)
            QCOMPARE(m_media->trackCount(), 5);
        QCOMPARE(m_drive->openDevices, error ? 0 : 1);
        QCOMPARE(m_gate->stopped, 0);
    }

    void settingsGivenMeanwhileReachTheDevice()
    {
        beginOpen();
        m_media->setVolume(0.25);
        m_media->readTitles();
        m_gate->release();
        QTRY_COMPARE(m_ends.count, 1);
        QVERIFY(m_media->isDeviceOpen());
        QCOMPARE(m_gate->volume, 0.25);
        QVERIFY(m_gate->titlesAsked);
    }

    void anOpenGivenUpIsStoppedAndNeverEnds_data()
    {
        QTest::addColumn<GiveUp>("giveUp");
        QTest::addColumn<bool>("openAfter"); // the holder is open afterwards
        QTest::newRow("close") << GiveUp([](std::unique_ptr<MediaDevice> &m, Gate &) {
            m->close();
        }) << false;
        QTest::newRow("holder gone")
            << GiveUp([](std::unique_ptr<MediaDevice> &m, Gate &) { m.reset(); }) << false;
        // The new device's open passes the gate at once.
        QTest::newRow("opened again") << GiveUp([](std::unique_ptr<MediaDevice> &m, Gate &g) {
            g.release();
            m->open();
        }) << true;
    }
    void titlesReadBeforeTheEndStillLookUpNames()
    {
        QTemporaryDir cache;
        QVERIFY(cache.isValid());
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
        testkit::WebStandIn server;
        MediaDevice media([this]() -> std::unique_ptr<cdaudio::CdDevice> {
            return std::make_unique<QuickTitlesDevice>(m_drive);
        });
        const QString root = QString::fromStdString(server.root());
        media.lookUpNames([root] { return discnames::lookupSettingsFrom(true, root, root); });
        bool ended = false;
        media.beginOpen([&](const std::optional<std::string> &) { ended = true; });
        QTRY_VERIFY(ended);
        QVERIFY(media.isDeviceOpen());
        // The disc has no titles of its own, so the service is asked for its names.
        QTRY_VERIFY(!server.requests().empty());
        qunsetenv("XDG_CACHE_HOME");
    }

    void onlyADiscWithoutTitlesIsLookedUp_data()
    {
        QTest::addColumn<bool>("newsOfAClosedDevice");
        // The news of a disc without titles is on its way when another disc replaces it.
        QTest::newRow("news of a device closed since") << true;
        // Names asked for once the disc's titles are asked for, but before they are in.
        QTest::newRow("titles not in yet") << false;
    }
    void onlyADiscWithoutTitlesIsLookedUp()
    {
        QFETCH(bool, newsOfAClosedDevice);
        QTemporaryDir cache;
        QVERIFY(cache.isValid());
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
        testkit::WebStandIn server;
        const QString root = QString::fromStdString(server.root());
        const auto lookup = [root] {
            return discnames::lookupSettingsFrom(true, root, root);
        };
        cdaudio::DiscTitles titled;
        titled.disc = {"Album", "Band"};
        titled.tracks = {{"One", ""}, {"Two", ""}};
        const auto cue = std::make_shared<CuedTitles>();
        if (newsOfAClosedDevice)
            cue->discs.push_back({twoTracks(4500), {}});
        cue->discs.push_back({twoTracks(6000), titled});
        cue->discs.push_back({twoTracks(9000), {}});
        MediaDevice media([this, cue]() -> std::unique_ptr<cdaudio::CdDevice> {
            cue->onRead.emplace_back();
            cue->read.push_back(false);
            return std::make_unique<CuedTitlesDevice>(m_drive, cue, cue->read.size() - 1);
        });

        std::size_t titledDevice = 0;
        if (newsOfAClosedDevice) {
            media.lookUpNames(lookup);
            media.open();
            cue->readBy(0);
            media.open();
            titledDevice = 1;
        } else {
            media.readTitles();
            media.open();
            media.lookUpNames(lookup);
        }
        // Time for a request that should not go out to reach the service.
        QTest::qWait(300);
        cue->readBy(titledDevice);
        QTRY_COMPARE(media.titles(), titled);
        QTest::qWait(300);
        QCOMPARE(server.requests().size(), std::size_t{0});

        // A disc without titles is looked up, and it alone.
        media.open();
        cue->readBy(titledDevice + 1);
        QTRY_VERIFY(!server.requests().empty());
        const std::string untitled = discnames::discIdOf(cue->discs.back().toc)->id;
        for (const testkit::WebStandIn::Request &request : server.requests())
            QCOMPARE(request.path, testkit::discIdPath(untitled));
        qunsetenv("XDG_CACHE_HOME");
    }
    void anOpenGivenUpIsStoppedAndNeverEnds()
    {
        QFETCH(GiveUp, giveUp);
        QFETCH(bool, openAfter);
        beginOpen();
        QTRY_VERIFY(m_gate->reached());
        giveUp(m_media, *m_gate);
        QCOMPARE(m_gate->stopped, 1);
        // Its end would have been posted by now; it is not heard.
        QTest::qWait(0);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(m_ends.count, 0);
        if (m_media) {
            QVERIFY(!m_media->isOpening());
            QCOMPARE(m_media->isDeviceOpen(), openAfter);
        }
        // The device it was opening is closed with it.
        QCOMPARE(m_drive->openDevices, openAfter ? 1 : 0);
    }
};

// No widget, and no application that could make one.
QTEST_GUILESS_MAIN(TestMediaDeviceOpen)
#include "tst_media_device_open.moc"
