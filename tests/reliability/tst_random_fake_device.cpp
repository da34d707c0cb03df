// The randomized run over the fake drive: fast, so many steps, with the drive's faults (tray,
// disc swapped, not ready, no drive, no sound output, no resume, no eject) at any moment.

#include "random_run.h"

#include "player/form_harness.h"
#include "player/player_state.h"
#include "support/fake_cd_device.h"

#include <QTest>

#include <functional>

using namespace reliability;

class RandomFakeDeviceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void randomRun();
    void sameSeedSameRun();
};

namespace
{

// A disc of 1 to 99 tracks of 1 s to 6 min, now and then with a data track; its track count
// differs from each of `avoid`, so that the window can tell it from the disc it had.
fakedevice::TrackTable randomDisc(Random &random, std::initializer_list<int> avoid)
{
    const int count = pickTrackCount(random, 99, avoid);
    fakedevice::TrackTable disc;
    for (int i = 0; i < count; ++i) {
        const int seconds = chance(random, 30) ? pick(random, 1, 15) : pick(random, 16, 360);
        disc.trackSectors.push_back(seconds * cdaudio::kSectorsPerSecond +
                                    pick(random, 0, cdaudio::kSectorsPerSecond - 1));
    }
    if (chance(random, 10)) {
        disc.dataTracks.assign(static_cast<std::size_t>(count), false);
        disc.dataTracks[chance(random, 50) ? 0 : static_cast<std::size_t>(count - 1)] = true;
    }
    return disc;
}

class FakeSide final : public DeviceSide
{
public:
    explicit FakeSide(std::uint64_t seed)
    {
        Random random(seed ^ 0x5eed);
        m_drive->insert(randomDisc(random, {}));
    }

    control::TMediaPlayer::DeviceFactory factory() override
    {
        return [drive = m_drive] {
            return std::make_unique<fakedevice::FakeCdDevice>(drive);
        };
    }

    std::string pass(player::TForm1 &, std::chrono::milliseconds interval) override
    {
        m_drive->advance(interval);
        return {};
    }

    std::string event(player::TForm1 &, Random &random) override
    {
        fakedevice::DriveModel &d = *m_drive;
        // Faults stay until repaired; most events repair one, so that the run keeps playing.
        std::vector<std::function<std::string()>> repairs;
        if (d.trayOpen)
            repairs.push_back([&] {
                d.trayOpen = false;
                return std::string("drive: tray closes");
            });
        if (d.notReady)
            repairs.push_back([&] {
                d.notReady = false;
                return std::string("drive: ready");
            });
        if (d.openFails)
            repairs.push_back([&] {
                d.openFails = false;
                return std::string("drive: opens work");
            });
        if (d.outputFails)
            repairs.push_back([&] {
                d.outputFails = false;
                return std::string("output: works");
            });
        if (d.refuseResume)
            repairs.push_back([&] {
                d.refuseResume = false;
                return std::string("drive: resumes");
            });
        if (!d.disc)
            repairs.push_back([&] { return insertDisc(random); });
        if (!d.canEject)
            repairs.push_back([&] {
                d.canEject = true;
                return std::string("drive: can eject");
            });
        if (!repairs.empty() && chance(random, 60))
            return repairs[static_cast<std::size_t>(pick(random, 0, int(repairs.size()) - 1))]();

        switch (pick(random, 0, 8)) {
        case 0:
            d.eject();
            return "drive: tray opens";
        case 1:
        case 2:
            return insertDisc(random);
        case 3:
            d.disc.reset();
            d.playMode = cdaudio::Mode::Stopped;
            return "drive: disc taken out";
        case 4:
            d.notReady = true;
            return "drive: not ready";
        case 5:
            d.openFails = true;
            return "drive: opens fail";
        case 6:
            d.outputFails = true;
            return "output: fails";
        case 7:
            d.refuseResume = true;
            return "drive: refuses to resume";
        default:
            d.canEject = false;
            return "drive: cannot eject";
        }
    }

    // Another disc, whose track count differs from the one in the drive and the one on display.
    std::string insertDisc(Random &random)
    {
        fakedevice::DriveModel &d = *m_drive;
        const int now = d.disc ? static_cast<int>(d.disc->trackSectors.size()) : 0;
        d.insert(randomDisc(random, {now, player::DiscTracks}));
        return "drive: a disc of " + std::to_string(d.disc->trackSectors.size()) +
               " tracks goes in";
    }

    std::string settle(player::TForm1 &) override
    {
        // The control closes a device before it opens the next.
        if (m_drive->openDevices > 1)
            return std::to_string(m_drive->openDevices) + " devices open on the drive at once";
        return {};
    }

    std::string summary() const override
    {
        return std::to_string(m_drive->opens) + " device opens";
    }

private:
    std::shared_ptr<fakedevice::DriveModel> m_drive = std::make_shared<fakedevice::DriveModel>();
};

} // namespace

void RandomFakeDeviceTest::randomRun()
{
    runRandomTest([](std::uint64_t seed) { return std::make_unique<FakeSide>(seed); }, 20000);
}

// The run depends on its seed alone: two runs of one seed take the same steps to the same
// window, and another seed takes others.
void RandomFakeDeviceTest::sameSeedSameRun()
{
    const std::uint64_t seed = runSeed();
    const RunLimits limits{400, std::chrono::hours(1)};
    std::vector<RunResult> runs;
    for (const std::uint64_t s : {seed, seed, seed + 1}) {
        FakeSide side(s);
        runs.push_back(runRandomWindow(side, s, limits));
        QVERIFY2(runs.back().failure.isEmpty(), qPrintable(runs.back().failure));
    }
    QCOMPARE(runs[0].steps, limits.steps);
    QCOMPARE(runs[1].digest, runs[0].digest);
    QVERIFY(runs[2].digest != runs[0].digest);
}

VINORA_FORM_TEST_MAIN(RandomFakeDeviceTest)
#include "tst_random_fake_device.moc"
