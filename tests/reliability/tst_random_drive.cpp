// The randomized run over the real CD audio device on the emulated drive at /dev/sr0: libcdio's
// Linux driver and paranoia under the window, playing into a capture card whose clock moves
// with the ticks. Its faults are a drive's: the tray opened by hand, a disc taken out, put in or
// swapped, the drive unplugged and plugged in again, a drive spinning up after its tray closes,
// a scratch, no media event status, an eject the drive refuses.
//
// As in the run over the fake disc, the side waits after every step until the device shows what
// the drive did, and before every move of the clock until the engine has read ahead.

#include "capture_side.h"
#include "device_shows.h"
#include "random_run.h"
#include "support/temp_folder.h"

#include "cdaudio/cd_audio_device.h"
#include "control/device_factory.h"
#include "emulated_drive.h"
#include "player/form_harness.h"
#include "player/player_state.h"
#include "support/capture_output.h"
#include "support/heard_frame.h"

#include <QTest>

#include <algorithm>

using emulated_drive::DriveState;
using emulated_drive::EjectRule;
using emulated_drive::EmulatedDrive;
using namespace reliability;
using namespace std::chrono_literals;

class RandomDriveTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void randomRun();
};

namespace
{

constexpr std::uint32_t kLatencyFrames = 2048;

// A disc of 1 to 45 tracks of 1 s to 0:20, numbered from 1 or higher, now and then with a data
// track first (mixed mode); its track count differs from those in `avoid`.
discimage::DiscSpec randomDisc(Random &random, std::initializer_list<int> avoid)
{
    const int count = pickTrackCount(random, 45, avoid);
    std::vector<std::int32_t> sectors;
    for (int i = 0; i < count; ++i)
        sectors.push_back(pick(random, 1, 20) * 75 + pick(random, 0, 74));
    discimage::DiscSpec spec =
        discimage::audioDisc(sectors, chance(random, 80) ? 1 : pick(random, 2, 99 - count));
    if (count > 1 && chance(random, 10))
        spec.tracks[0].audio = false;
    return spec;
}

// What reached the card: silence or the disc's audio, never a data sector's bytes.
struct Heard {
    std::uint64_t audio = 0;
    std::uint64_t silence = 0;
    std::uint64_t foreign = 0;

    void take(std::span<const std::int16_t> samples)
    {
        for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
            if (samples[i] == 0 && samples[i + 1] == 0)
                ++silence;
            else if (testkit::heardFrame(samples[i], samples[i + 1]))
                ++audio;
            else
                ++foreign;
        }
    }
};

class DriveSide final : public DeviceSide
{
public:
    explicit DriveSide(std::uint64_t seed)
    {
        Random random(seed ^ 0xd15c);
        m_drive.change([](DriveState &s) { s.failedReadMs = 5; });
        insert(random);
        m_card->setSink([this](std::span<const std::int16_t> samples) { m_heard.take(samples); });
    }

    control::TMediaPlayer::DeviceFactory factory() override
    {
        return [this] {
            cdaudio::PlaybackEngine::Options options;
            options.monitorInterval = 10ms;
            return std::make_unique<cdaudio::CdAudioDevice>([] { return cdaudio::openDisc(""); },
                                                            m_card->factory(), options);
        };
    }

    std::string pass(player::TForm1 &form, std::chrono::milliseconds interval) override
    {
        moveCardClock(form, *m_card, interval, kLatencyFrames);
        return {};
    }

    std::string event(player::TForm1 &, Random &random) override
    {
        const DriveState s = m_drive.state();
        if (s.unplugged && chance(random, 60)) {
            m_drive.change([](DriveState &d) { d.unplugged = false; });
            return "drive: plugged in again";
        }
        if (s.trayOpen && chance(random, 60)) {
            m_drive.closeTray();
            return "drive: tray closes";
        }
        switch (pick(random, 0, 9)) {
        case 0:
            if (s.trayOpen)
                return "drive: nothing";
            m_drive.openTray();
            return "drive: tray opened by hand";
        case 1:
            return insert(random);
        case 2:
            if (!s.discIn || s.trayOpen)
                return "drive: nothing";
            m_drive.swap(randomDisc(random, {m_tracks, player::DiscTracks}));
            m_tracks = static_cast<int>(m_drive.layout().tracks.size());
            return "drive: disc swapped for one of " + std::to_string(m_tracks) + " tracks";
        case 3:
            if (!s.discIn)
                return "drive: nothing";
            m_drive.removeDisc();
            return "drive: disc taken out";
        case 4:
            if (s.unplugged || !chance(random, 40))
                return "drive: nothing";
            m_drive.change([](DriveState &d) { d.unplugged = true; });
            return "drive: unplugged";
        case 5: {
            const int lba = pick(random, 0, std::max(0, m_drive.layout().leadout - 1));
            const int count = pick(random, 1, 30);
            m_drive.change([&](DriveState &d) {
                d.badSectors.clear();
                for (int i = 0; i < count; ++i)
                    d.badSectors.push_back(lba + i);
            });
            return "drive: a scratch of " + std::to_string(count) + " sectors at " +
                   std::to_string(lba);
        }
        case 6: {
            const int ms = chance(random, 50) ? 0 : pick(random, 50, 400);
            m_drive.change([ms](DriveState &d) { d.spinUpMs = ms; });
            return "drive: spins up in " + std::to_string(ms) + " ms";
        }
        case 7: {
            const bool on = chance(random, 50);
            m_drive.change([on](DriveState &d) { d.eventStatus = on; });
            return on ? "drive: media event status" : "drive: no media event status";
        }
        case 8: {
            const EjectRule rule = chance(random, 70) ? EjectRule::Works : EjectRule::Refused;
            m_drive.change([rule](DriveState &d) { d.eject = rule; });
            return rule == EjectRule::Works ? "drive: ejects" : "drive: refuses to eject";
        }
        default:
            return "drive: nothing";
        }
    }

    std::string settle(player::TForm1 &form) override
    {
        if (auto *device = form.Vinora->device()) {
            // What the drive holds now: an eject of the window's may have opened it.
            if (std::string shows = waitUntilShown(*device, [this] { return shown(); });
                !shows.empty())
                return shows;
        }
        if (m_heard.foreign > 0)
            return std::to_string(m_heard.foreign) +
                   " frames neither silence nor the disc's reached the output";
        return {};
    }

    std::string summary() const override
    {
        return "heard " + std::to_string(m_heard.audio / cdaudio::kSampleRate) +
               " s of the disc and " + std::to_string(m_heard.silence / cdaudio::kSampleRate) +
               " s of silence; " + std::to_string(m_drive.count("READ_CD")) + " READ CDs";
    }

private:
    std::string insert(Random &random)
    {
        m_drive.insert(randomDisc(random, {m_tracks, player::DiscTracks}));
        m_tracks = static_cast<int>(m_drive.layout().tracks.size());
        return "drive: a disc of " + std::to_string(m_tracks) + " tracks goes in";
    }

    Shown shown() const
    {
        const DriveState s = m_drive.state();
        return driveShown(!s.unplugged, s.trayOpen, s.discIn, m_tracks);
    }

    testkit::TempFolder m_folder{"vinora-random-drive"};
    EmulatedDrive m_drive{m_folder.path()};
    std::shared_ptr<cdaudio::CaptureCard> m_card =
        cdaudio::CaptureCard::create({kLatencyFrames, 0});
    int m_tracks = 0;
    Heard m_heard; // written on this thread: the card renders on the thread that advances it
};

} // namespace

void RandomDriveTest::randomRun()
{
    QVERIFY2(EmulatedDrive::loaded(), "the test runs with the emulated drive preloaded");
    runRandomTest([](std::uint64_t seed) { return std::make_unique<DriveSide>(seed); }, 1500);
}

VINORA_FORM_TEST_MAIN(RandomDriveTest)
#include "tst_random_drive.moc"
