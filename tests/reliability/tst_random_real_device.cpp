// The randomized run over the real CD audio device: the playback engine on a fake disc, playing
// into a capture card whose clock moves with the ticks. Its faults lie below the device: the
// tray, a disc taken out or swapped, a drive that vanishes or will not open, unreadable sectors,
// a sound output that dies, stalls (and the play must come back by itself) or will not open.
//
// The engine's worker is a real thread. The run stays repeatable because the side waits, after
// every step, until the device shows what the drive did, and before every move of the clock,
// until the engine has read ahead what the clock will play.

#include "capture_side.h"
#include "device_shows.h"
#include "random_run.h"

#include "cdaudio/cd_audio_device.h"
#include "player/form_harness.h"
#include "player/player_state.h"
#include "support/capture_output.h"
#include "support/fake_disc.h"

#include <QTest>

#include <algorithm>
#include <functional>

using namespace reliability;
using namespace std::chrono_literals;

class RandomRealDeviceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void randomRun();
};

namespace
{

constexpr std::uint32_t kLatencyFrames = 2048;

// A disc of 1 to 45 tracks of 1 s to 1:30, numbered from 1 or higher, now and then with a
// data track first (mixed mode) or last (Enhanced CD); its track count differs from `avoid`.
cdaudio::Toc randomToc(Random &random, std::initializer_list<int> avoid)
{
    const int count = pickTrackCount(random, 45, avoid);
    std::vector<std::int32_t> sectors;
    for (int i = 0; i < count; ++i) {
        const int seconds = chance(random, 30) ? pick(random, 1, 8) : pick(random, 9, 90);
        sectors.push_back(seconds * cdaudio::kSectorsPerSecond +
                          pick(random, 0, cdaudio::kSectorsPerSecond - 1));
    }
    std::vector<bool> data;
    if (count > 1 && chance(random, 10)) {
        data.assign(static_cast<std::size_t>(count), false);
        data[chance(random, 50) ? 0 : static_cast<std::size_t>(count - 1)] = true;
    }
    const int first = chance(random, 80) ? 1 : pick(random, 2, 99 - count);
    return fakedisc::layout(first, chance(random, 70) ? 0 : pick(random, 1, 300), sectors, data);
}

// What the side has done to the drive now in place, to know what the device must come to show.
struct DriveState {
    bool trayOpen = false;
    bool hasDisc = true;
    bool gone = false;
    bool failsOpen = false;
    int tracks = 0;
    std::int32_t leadout = 0;
    int ejects = 0; // the drive's ejects already seen
};

// What reached the sound card: silence or the disc's audio, never a data track's bytes and
// nothing else.
struct Heard {
    std::uint64_t audio = 0;
    std::uint64_t silence = 0;
    std::uint64_t data = 0;
    std::uint64_t foreign = 0;

    void take(std::span<const std::int16_t> samples)
    {
        const auto dataSample =
            static_cast<std::int16_t>(fakedisc::kDataByte << 8 | fakedisc::kDataByte);
        for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
            const std::int16_t left = samples[i];
            const std::int16_t right = samples[i + 1];
            if (left == 0 && right == 0)
                ++silence;
            else if (left == dataSample && right == dataSample)
                ++data;
            else if (fakedisc::placeOf(left, right))
                ++audio;
            else
                ++foreign;
        }
    }
};

class RealSide final : public DeviceSide
{
public:
    explicit RealSide(std::uint64_t seed)
    {
        Random random(seed ^ 0x5eed);
        plugIn(randomToc(random, {}), chance(random, 25));
        m_card->setSink([this](std::span<const std::int16_t> samples) { m_heard.take(samples); });
    }

    control::TMediaPlayer::DeviceFactory factory() override
    {
        return [this] {
            // A short monitor interval: the side waits for every change the drive goes through.
            cdaudio::PlaybackEngine::Options options;
            options.monitorInterval = 10ms;
            return std::make_unique<cdaudio::CdAudioDevice>(
                [this] {
                    m_opened = m_drive;
                    m_heldOpen = false;
                    m_refusedAtOpen = m_drive->refusedEjects();
                    return m_drive->opener()();
                },
                m_card->factory(), options);
        };
    }

    std::string pass(player::TForm1 &form, std::chrono::milliseconds interval) override
    {
        // A play replaced twice within one handler can leave the ring full of audio that only
        // the card drops, as a real card does within a few milliseconds: it hears a moment of
        // silence then, whose length depends on the engine's worker.
        m_clogged += moveCardClock(form, *m_card, interval, kLatencyFrames);
        return {};
    }

    std::string event(player::TForm1 &form, Random &random) override
    {
        DriveState &d = m_state;
        std::vector<std::function<std::string()>> repairs;
        if (d.gone)
            repairs.push_back([&] {
                plugIn(randomToc(random, {player::DiscTracks}), chance(random, 25));
                return "drive: a new drive with a disc of " + std::to_string(m_state.tracks) +
                       " tracks";
            });
        if (!d.gone && d.trayOpen)
            repairs.push_back([&] {
                m_drive->closeTray();
                d.trayOpen = false;
                return std::string("drive: tray closes");
            });
        if (!d.gone && !d.hasDisc && !d.trayOpen)
            repairs.push_back([&] { return insert(random); });
        if (d.failsOpen)
            repairs.push_back([&] {
                m_drive->failOpen({});
                d.failsOpen = false;
                return std::string("drive: opens work");
            });
        if (m_killed)
            repairs.push_back([&] {
                m_card->revive();
                m_killed = false;
                return std::string("output: the sound server is back");
            });
        if (m_opensFail)
            repairs.push_back([&] {
                m_card->failOpens({});
                m_opensFail = false;
                return std::string("output: opens work");
            });
        if (!repairs.empty() && chance(random, 60))
            return repairs[static_cast<std::size_t>(pick(random, 0, int(repairs.size()) - 1))]();

        switch (pick(random, 0, 10)) {
        case 0:
            if (d.gone || d.trayOpen)
                return "drive: nothing";
            m_drive->openTray();
            d.trayOpen = true;
            return "drive: tray opens";
        case 1:
        case 2:
            return d.gone ? std::string("drive: nothing") : insert(random);
        case 3:
            if (d.gone || d.trayOpen || !d.hasDisc)
                return "drive: nothing";
            m_drive->removeDisc();
            d.hasDisc = false;
            return "drive: disc taken out";
        case 4:
            if (d.gone || !chance(random, 30))
                return "drive: nothing";
            m_drive->vanish();
            d.gone = true;
            return "drive: vanishes";
        case 5:
            m_drive->failOpen("The drive does not answer");
            d.failsOpen = true;
            return "drive: opens fail";
        case 6: {
            if (d.leadout <= 0)
                return "drive: nothing";
            const int lba = pick(random, 0, d.leadout - 1);
            const int count = pick(random, 1, 5 * cdaudio::kSectorsPerSecond);
            m_drive->setUnreadable(lba, count);
            return "drive: sectors " + std::to_string(lba) + " to " +
                   std::to_string(lba + count - 1) + " unreadable";
        }
        case 7:
        case 8:
            m_card->kill("The sound server has gone away");
            m_killed = true;
            return "output: the sound server dies";
        case 9:
            return stall(form);
        default:
            m_card->failOpens("No sound server is running");
            m_opensFail = true;
            return "output: opens fail";
        }
    }

    std::string settle(player::TForm1 &form) override
    {
        if (!m_problem.empty())
            return m_problem;
        if (const int ejects = m_drive->ejects(); ejects != m_state.ejects) {
            m_state.ejects = ejects;
            m_state.trayOpen = true;
        }
        // An image ejected stands as an open tray until the device is opened again.
        if (m_opened && m_opened->refusedEjects() != m_refusedAtOpen)
            m_heldOpen = true;
        if (auto *device = form.Vinora->device()) {
            const Shown expected = shown();
            if (std::string shows = waitUntilShown(*device, [expected] { return expected; });
                !shows.empty())
                return shows;
        }
        if (m_heard.data > 0)
            return std::to_string(m_heard.data) + " frames of a data track reached the output";
        if (m_heard.foreign > 0)
            return std::to_string(m_heard.foreign) +
                   " frames neither silence nor the disc's reached the output";
        return {};
    }

    std::string summary() const override
    {
        return std::to_string(m_card->opens()) + " output opens; heard " +
               std::to_string(m_heard.audio / cdaudio::kSampleRate) + " s of the disc and " +
               std::to_string(m_heard.silence / cdaudio::kSampleRate) + " s of silence; " +
               std::to_string(m_clogged) + " moves of the clock before the read-ahead; " +
               std::to_string(m_stalls) + " stalls of the sound server under a play";
    }

private:
    // The stream under a play dies, and the server takes a new one at once (it stopped
    // answering for a moment, or restarted): the play must go on by itself from where it was
    // heard.
    std::string stall(player::TForm1 &form)
    {
        auto *device = dynamic_cast<cdaudio::CdAudioDevice *>(form.Vinora->device());
        if (!device || !m_card->playing() || m_killed || m_opensFail)
            return "output: nothing";
        ++m_stalls;
        m_problem = stallUnderPlay(*device, *m_card);
        return "output: the sound server stalls";
    }

    // A new drive (the old one gone), with a disc in.
    void plugIn(cdaudio::Toc toc, bool image)
    {
        m_state = DriveState{};
        m_state.tracks = static_cast<int>(toc.tracks.size());
        m_state.leadout = toc.leadout;
        m_drive = fakedisc::Drive::create(std::move(toc), image);
    }

    std::string insert(Random &random)
    {
        cdaudio::Toc toc =
            randomToc(random, {m_state.hasDisc ? m_state.tracks : 0, player::DiscTracks});
        m_state.tracks = static_cast<int>(toc.tracks.size());
        m_state.leadout = toc.leadout;
        m_state.hasDisc = true;
        m_state.trayOpen = false;
        m_drive->insert(std::move(toc));
        return "drive: a disc of " + std::to_string(m_state.tracks) + " tracks goes in";
    }

    // What the device opened on `m_opened` shows once it has seen the drive. Only a vanished
    // drive is ever replaced, so a device on an older drive sees it gone.
    Shown shown() const
    {
        if (m_heldOpen)
            return {cdaudio::Mode::Open, 0};
        return driveShown(m_opened == m_drive && !m_state.gone, m_state.trayOpen, m_state.hasDisc,
                          m_state.tracks);
    }

    std::shared_ptr<cdaudio::CaptureCard> m_card =
        cdaudio::CaptureCard::create({kLatencyFrames, 0});
    std::shared_ptr<fakedisc::Drive> m_drive;  // the drive now in place
    std::shared_ptr<fakedisc::Drive> m_opened; // the one the window's device opened last
    DriveState m_state;
    bool m_heldOpen = false; // an image the device opened last has been ejected
    int m_refusedAtOpen = 0; // the image's refused ejects when the device opened it
    bool m_killed = false;
    std::string m_problem; // found by an event, reported by the next settle
    int m_stalls = 0;
    bool m_opensFail = false;
    int m_clogged = 0; // moves of the card's clock made before the engine had read ahead
    Heard m_heard;     // written on this thread: the card renders on the thread that advances it
};

} // namespace

void RandomRealDeviceTest::randomRun()
{
    runRandomTest([](std::uint64_t seed) { return std::make_unique<RealSide>(seed); }, 6000);
}

VINORA_FORM_TEST_MAIN(RandomRealDeviceTest)
#include "tst_random_real_device.moc"
