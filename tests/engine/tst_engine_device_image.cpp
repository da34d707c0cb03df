// The device on a real disc image, opened through openDisc(): the generator's samples reach
// the output at the places the device reports.

#include "cdaudio/cd_audio_device.h"
#include "engine/device_fixture.h"
#include "support/capture_output.h"
#include "support/temp_folder.h"
#include "tools/disc_image_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace enginetest;
using cdaudio::Mode;
using cdaudio::packMsfCode;
using cdaudio::packTimeCode;

namespace fs = std::filesystem;

namespace
{

class DeviceOnImage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Tracks numbered from 3; the second has a 2 s pregap stored in the image.
        discimage::DiscSpec spec;
        spec.firstTrack = 3;
        spec.tracks = {{750, 0, true}, {600, 150, true}};
        m_image = discimage::writeDiscImage(spec, {}, m_dir / "disc.cue");
        device = std::make_unique<cdaudio::CdAudioDevice>(
            [sheet = m_image.sheet.string()] { return cdaudio::openDisc(sheet); }, card->factory(),
            cdaudio::PlaybackEngine::Options{10ms, 4});
        device->open();
    }
    void TearDown() override { device.reset(); }

    // The generator's place of every captured frame (LBA × 588 + frame), or nothing.
    std::vector<std::optional<std::int64_t>> capturedPlaces() const
    {
        std::vector<std::optional<std::int64_t>> places;
        const std::vector<std::int16_t> samples = card->captured();
        for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
            const auto l = static_cast<std::uint16_t>(samples[i]);
            const auto r = static_cast<std::uint16_t>(samples[i + 1]);
            const std::array<std::uint8_t, 4> bytes{
                static_cast<std::uint8_t>(l & 0xFF), static_cast<std::uint8_t>(l >> 8),
                static_cast<std::uint8_t>(r & 0xFF), static_cast<std::uint8_t>(r >> 8)};
            const auto place = discimage::decodeFrame(bytes);
            places.push_back(
                place ? std::optional(std::int64_t{place->lba} * kFramesPerSector + place->frame)
                      : std::nullopt);
        }
        return places;
    }

    // As DeviceFixture::playFor: a play heard to its end has nothing more to read ahead.
    void playFor(std::int64_t frames)
    {
        ASSERT_TRUE(waitUntil([&] {
            const auto s = device->stats();
            return s.bufferedFrames >= frames || s.endQueued || !card->playing();
        }));
        card->advance(static_cast<std::uint64_t>(frames));
    }

    testkit::TempFolder m_dir{"vinora-engine"};
    discimage::WrittenImage m_image;
    std::shared_ptr<cdaudio::CaptureCard> card = cdaudio::CaptureCard::create();
    std::unique_ptr<cdaudio::CdAudioDevice> device;
};

TEST_F(DeviceOnImage, PlaysTheImagesSamplesAtThePlacesItReports)
{
    ASSERT_EQ(device->mode(), Mode::Stopped);
    ASSERT_EQ(device->trackCount(), 2);
    EXPECT_EQ(device->trackLength(1), packMsfCode(0, 12, 0)) << "the next pregap counts to it";
    EXPECT_EQ(device->trackLength(2), packMsfCode(0, 8, 0));
    EXPECT_EQ(device->length(), packMsfCode(0, 20, 0));

    const std::int32_t secondStart = m_image.layout.tracks[1].start;
    device->seek(packTimeCode(2, 0, 1, 0));
    device->play(std::nullopt);
    playFor(kFramesPerSecond);
    const auto places = capturedPlaces();
    ASSERT_EQ(places.size(), static_cast<std::size_t>(kFramesPerSecond));
    for (std::size_t i = 0; i < places.size(); ++i) {
        ASSERT_TRUE(places[i]) << "frame " << i;
        ASSERT_EQ(*places[i], placeOf(secondStart + 75) + static_cast<std::int64_t>(i))
            << "frame " << i;
    }
    EXPECT_EQ(device->position(), packTimeCode(2, 0, 2, 0));

    for (int second = 0; second < 7; ++second) // within the read-ahead, a second at a time
        playFor(kFramesPerSecond);
    ASSERT_TRUE(waitUntil([&] { return device->mode() == Mode::Stopped; }));
    EXPECT_EQ(device->position(), packTimeCode(2, 0, 8, 0));
    EXPECT_EQ(device->stats().badSectors, 0u);
}

// A two-track image in a folder of its own, which the device watches.
class DeviceOnWatchedImage : public ::testing::Test
{
protected:
    DeviceOnWatchedImage()
    {
        spec.tracks = {{750, 0, true}, {600, 0, true}};
        image = discimage::writeDiscImage(spec, {}, dir.path() / "disc.cue");
    }
    // Saves the image again as another disc, of three tracks.
    discimage::WrittenImage saveAsAnotherDisc()
    {
        spec.tracks.push_back({300, 0, true});
        return discimage::writeDiscImage(spec, {}, dir.path() / "disc.cue");
    }

    testkit::TempFolder dir{"vinora-watched"};
    discimage::DiscSpec spec;
    discimage::WrittenImage image;
    std::shared_ptr<cdaudio::CaptureCard> card = cdaudio::CaptureCard::create();
};

// Stopped on an image, the device polls nothing (the poll interval here is an hour): a watch on
// the image's folder sees the image saved as another disc, then its data file deleted.
TEST_F(DeviceOnWatchedImage, SeesTheImageChangeWithoutPolling)
{
    cdaudio::CdAudioDevice device(
        [sheet = image.sheet.string()] { return cdaudio::openDisc(sheet); }, card->factory(),
        cdaudio::PlaybackEngine::Options{std::chrono::hours(1), 4});
    device.open();
    ASSERT_EQ(device.trackCount(), 2);

    const auto other = saveAsAnotherDisc();
    EXPECT_TRUE(waitUntil([&] { return device.trackCount() == 3; })) << "the new disc unseen";
    EXPECT_EQ(device.mode(), Mode::Stopped);

    for (const auto &file : other.dataFiles)
        fs::remove(file);
    EXPECT_TRUE(waitUntil([&] { return device.mode() == Mode::NotReady; }))
        << "the broken image unseen";
}

// The image it stands for, counting the media polls.
class CountedPolls final : public cdaudio::Disc
{
public:
    CountedPolls(std::unique_ptr<cdaudio::Disc> disc, std::shared_ptr<std::atomic<int>> polls)
        : m_disc(std::move(disc)), m_polls(std::move(polls))
    {
    }
    cdaudio::Toc readToc() override { return m_disc->readToc(); }
    cdaudio::ReadResult readAudio(std::int32_t lba, int count, std::span<std::uint8_t> out) override
    {
        return m_disc->readAudio(lba, count, out);
    }
    cdaudio::MediaState mediaState() override
    {
        ++*m_polls;
        return m_disc->mediaState();
    }
    bool mediaChanged() override { return m_disc->mediaChanged(); }
    bool canEject() const override { return m_disc->canEject(); }
    void eject() override { m_disc->eject(); }
    void setReadSpeed(int speed) override { m_disc->setReadSpeed(speed); }
    std::vector<std::string> files() const override { return m_disc->files(); }
    std::string name() const override { return m_disc->name(); }

private:
    std::unique_ptr<cdaudio::Disc> m_disc;
    std::shared_ptr<std::atomic<int>> m_polls;
};

// Playing an image, the device polls nothing either (the poll interval here is 10 ms): the
// watch on its folder stands in for the poll, and the image saved as another disc still stops
// the play.
TEST_F(DeviceOnWatchedImage, PollsNothingWhilePlayingAndStillSeesTheImageChange)
{
    auto polls = std::make_shared<std::atomic<int>>(0);
    cdaudio::CdAudioDevice device(
        [sheet = image.sheet.string(), polls] {
            return std::make_unique<CountedPolls>(cdaudio::openDisc(sheet), polls);
        },
        card->factory(), cdaudio::PlaybackEngine::Options{10ms, 4});
    device.open();
    // The device's own look at open, and the worker's one look once its watch is armed.
    ASSERT_TRUE(waitUntil([&] { return polls->load() >= 2; }));
    ASSERT_TRUE(device.play(std::nullopt));
    const int before = polls->load();
    for (int i = 0; i < 30; ++i) {
        card->advance(kFramesPerSecond / 100);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(device.mode(), Mode::Playing);
    EXPECT_EQ(polls->load(), before) << "a watched image polled while it plays";

    saveAsAnotherDisc();
    EXPECT_TRUE(waitUntil([&] { return device.trackCount() == 3; })) << "the new disc unseen";
    EXPECT_EQ(device.mode(), Mode::Stopped);
}

TEST(DeviceOnMissingImage, OpenSaysWhatCouldNotBeOpened)
{
    auto card = cdaudio::CaptureCard::create();
    auto device =
        cdaudio::makeCdAudioDevice(std::string("/nonexistent/album.cue"), card->factory());
    try {
        device->open();
        FAIL() << "open() did not throw";
    } catch (const cdaudio::DeviceError &e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/album.cue"), std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(device->isOpen());
}

} // namespace
