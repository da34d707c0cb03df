// The randomized run over the real CD audio device on a generated image file, playing into a
// capture card whose clock moves with the ticks. Its faults are the ones an image meets: the
// image saved again as it was while it plays (its data file or its sheet, written beside it and
// moved over it, as tools do), and a sound server that stalls under a play and must be found
// again by the device itself, or dies for a while.

#include "capture_side.h"
#include "random_run.h"
#include "support/temp_folder.h"
#include "support/wait.h"

#include "cdaudio/cd_audio_device.h"
#include "player/form_harness.h"
#include "support/capture_output.h"
#include "support/heard_frame.h"
#include "tools/disc_image_writer.h"

#include <QTest>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

using namespace reliability;
using testkit::waitUntil;
using namespace std::chrono_literals;

class RandomImageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void randomRun();
};

namespace
{

namespace fs = std::filesystem;

constexpr std::uint32_t kLatencyFrames = 2048;
constexpr auto kDeadline = 20s;
constexpr auto kPause = 50us;
// Several of the device's looks at the image files (every 10 ms here).
constexpr auto kFilesSeen = 50ms;

// The real image disc, with its ejects counted: an image refuses them, and the device must then
// stand as an open tray.
class CountedEjects final : public cdaudio::Disc
{
public:
    CountedEjects(std::unique_ptr<cdaudio::Disc> disc, std::atomic<int> &ejects)
        : m_disc(std::move(disc)), m_ejects(ejects)
    {
    }
    cdaudio::Toc readToc() override { return m_disc->readToc(); }
    cdaudio::ReadResult readAudio(std::int32_t lba, int count, std::span<std::uint8_t> out) override
    {
        return m_disc->readAudio(lba, count, out);
    }
    cdaudio::MediaState mediaState() override { return m_disc->mediaState(); }
    bool mediaChanged() override { return m_disc->mediaChanged(); }
    bool canEject() const override { return m_disc->canEject(); }
    void eject() override
    {
        ++m_ejects;
        m_disc->eject();
    }
    void setReadSpeed(int speed) override { m_disc->setReadSpeed(speed); }
    cdaudio::DiscTitles readTitles() override { return m_disc->readTitles(); }
    std::string name() const override { return m_disc->name(); }

private:
    std::unique_ptr<cdaudio::Disc> m_disc;
    std::atomic<int> &m_ejects;
};

class ImageSide final : public DeviceSide
{
public:
    explicit ImageSide(std::uint64_t seed)
    {
        Random random(seed ^ 0x1a6e);
        std::vector<std::int32_t> lengths(static_cast<std::size_t>(pick(random, 1, 5)));
        for (std::int32_t &sectors : lengths)
            sectors = pick(random, 2 * cdaudio::kSectorsPerSecond, 8 * cdaudio::kSectorsPerSecond);
        m_image =
            discimage::writeDiscImage(discimage::audioDisc(lengths), {}, m_folder / "disc.cue");
        m_card->setSink([this](std::span<const std::int16_t> samples) { take(samples); });
    }

    control::TMediaPlayer::DeviceFactory factory() override
    {
        return [this] {
            cdaudio::PlaybackEngine::Options options;
            options.monitorInterval = 10ms;
            return std::make_unique<cdaudio::CdAudioDevice>(
                [this]() -> std::unique_ptr<cdaudio::Disc> {
                    m_ejectsAtOpen = m_ejects.load();
                    return std::make_unique<CountedEjects>(
                        cdaudio::openDisc(m_image.sheet.string()), m_ejects);
                },
                m_card->factory(), options);
        };
    }

    std::string pass(player::TForm1 &form, std::chrono::milliseconds interval) override
    {
        moveCardClock(form, *m_card, interval, kLatencyFrames);
        return {};
    }

    std::string event(player::TForm1 &form, Random &random) override
    {
        if (m_killed && chance(random, 60)) {
            m_card->revive();
            m_killed = false;
            return "output: the sound server is back";
        }
        switch (pick(random, 0, 5)) {
        case 0:
        case 1:
            return saveAgain(form, "disc.bin");
        case 2:
            return saveAgain(form, "disc.cue");
        case 3:
        case 4:
            return stall(form);
        default:
            m_card->kill("The sound server has gone away");
            m_killed = true;
            return "output: the sound server dies";
        }
    }

    std::string settle(player::TForm1 &form) override
    {
        if (!m_problem.empty())
            return m_problem;
        if (m_foreign > 0)
            return std::to_string(m_foreign) +
                   " frames neither silence nor the disc's reached the output";
        auto *device = form.Vinora->device();
        if (!device)
            return {};
        // Ejected since it opened, the image stands as an open tray; else it is there.
        const bool ejected = m_ejects.load() != m_ejectsAtOpen;
        const int tracks = ejected ? 0 : static_cast<int>(m_image.layout.tracks.size());
        const bool seen = waitUntil(
            [&] {
                const cdaudio::Mode mode = device->mode();
                return device->trackCount() == tracks &&
                       (ejected ? mode == cdaudio::Mode::Open
                                : mode != cdaudio::Mode::Open && mode != cdaudio::Mode::NotReady);
            },
            kDeadline, kPause);
        if (!seen)
            return std::string("the device never showed the image ") +
                   (ejected ? "as an open tray" : "there") + "; it shows mode " +
                   std::to_string(static_cast<int>(device->mode())) + " with " +
                   std::to_string(device->trackCount()) + " tracks";
        return {};
    }

    std::string summary() const override
    {
        return std::to_string(m_card->opens()) + " output opens; heard " +
               std::to_string(m_audio / cdaudio::kSampleRate) + " s of the disc; " +
               std::to_string(m_savedWhilePlaying) + " saves while playing; " +
               std::to_string(m_stalls) + " stalls under a play";
    }

private:
    // `name` saved again with what it holds while the window plays: the play goes on.
    std::string saveAgain(player::TForm1 &form, const std::string &name)
    {
        const fs::path file = m_folder / name;
        const fs::path copy = m_folder / "saving";
        fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
        fs::rename(copy, file);
        auto *device = form.Vinora->device();
        if (device && device->mode() == cdaudio::Mode::Playing && m_card->playing()) {
            ++m_savedWhilePlaying;
            std::this_thread::sleep_for(kFilesSeen);
            if (device->mode() != cdaudio::Mode::Playing || !m_card->playing())
                m_problem = name + " saved again as it was stopped the play";
        }
        return "image: " + name + " saved again";
    }

    // The stream under a play dies, and the server takes a new one at once: the play goes on
    // by itself from where it was heard.
    std::string stall(player::TForm1 &form)
    {
        auto *device = form.Vinora->device();
        if (!device || !m_card->playing() || m_killed)
            return "output: nothing";
        ++m_stalls;
        m_problem = stallUnderPlay(*device, *m_card);
        return "output: the sound server stalls";
    }

    // On the card's thread, which is the one that advances it: this one.
    void take(std::span<const std::int16_t> samples)
    {
        for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
            if (samples[i] == 0 && samples[i + 1] == 0)
                continue;
            if (testkit::heardFrame(samples[i], samples[i + 1]))
                ++m_audio;
            else
                ++m_foreign;
        }
    }

    testkit::TempFolder m_folder{"vinora-random-image"};
    discimage::WrittenImage m_image;
    std::shared_ptr<cdaudio::CaptureCard> m_card =
        cdaudio::CaptureCard::create({kLatencyFrames, 0});
    std::atomic<int> m_ejects{0}; // asked of the disc, on the engine's worker
    int m_ejectsAtOpen = 0;
    bool m_killed = false;
    std::string m_problem; // found by an event, reported by the next settle
    int m_savedWhilePlaying = 0;
    int m_stalls = 0;
    std::uint64_t m_audio = 0;
    std::uint64_t m_foreign = 0;
};

} // namespace

void RandomImageTest::randomRun()
{
    runRandomTest([](std::uint64_t seed) { return std::make_unique<ImageSide>(seed); }, 3000);
}

VINORA_FORM_TEST_MAIN(RandomImageTest)
#include "tst_random_image.moc"
