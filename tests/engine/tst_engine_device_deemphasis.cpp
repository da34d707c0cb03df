// Tracks flagged for pre-emphasis through the real device, on generated images of every format
// and on the emulated drive (its TOC's CONTROL bits through libcdio's Linux driver), into a capture
// card whose clock the test moves: flagged tracks come out de-emphasised, unflagged ones bit for
// bit, with clean changes between them, every play starting clean, and not a frame moved.

#include "cdaudio/cd_audio_device.h"
#include "engine/deemphasis_disc.h"
#include "engine/device_fixture.h"
#include "support/capture_output.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

using namespace enginetest;
using cdaudio::Mode;
using cdaudio::packTimeCode;

namespace
{

class FlaggedImage
{
public:
    FlaggedImage(const discimage::DiscSpec &spec, Source source, bool deemphasis = true)
        : m_placed(placeDisc(spec, source, m_dir.path()))
    {
        disc = cdaudio::openDisc(m_placed.image.sheet.string());
        toc = disc->readToc();
        const std::string opened = m_placed.opened;
        cdaudio::PlaybackEngine::Options engine;
        engine.monitorInterval = 10ms;
        engine.deemphasis = deemphasis;
        device = std::make_unique<cdaudio::CdAudioDevice>(
            [opened] { return cdaudio::openDisc(opened); }, card->factory(), engine);
        device->open();
    }
    ~FlaggedImage() { device.reset(); }

    // Moves the card's clock on by `frames`, a second at a time within the read-ahead.
    void playFor(std::int64_t frames)
    {
        while (frames > 0) {
            const std::int64_t step = std::min<std::int64_t>(frames, kFramesPerSecond);
            ASSERT_TRUE(waitUntil([&] {
                const auto s = device->stats();
                return s.bufferedFrames >= step || s.endQueued || !card->playing();
            }));
            card->advance(static_cast<std::uint64_t>(step));
            frames -= step;
        }
    }

    // The disc's own frames from `from` on, as many as the card has captured since `since`.
    std::vector<std::int16_t> discFrom(std::int64_t from, std::size_t since) const
    {
        const auto frames = static_cast<std::int64_t>(card->captured().size() / 2 - since);
        return discSamples(*disc, from, frames);
    }
    std::vector<std::int16_t> capturedSince(std::size_t since) const
    {
        const std::vector<std::int16_t> all = card->captured();
        return {all.begin() + static_cast<std::ptrdiff_t>(2 * since), all.end()};
    }

    testkit::TempFolder m_dir{"vinora-deemphasis"};
    PlacedDisc m_placed;
    std::unique_ptr<cdaudio::Disc> disc; // the same image, read apart from the device
    cdaudio::Toc toc;
    std::shared_ptr<cdaudio::CaptureCard> card = cdaudio::CaptureCard::create();
    std::unique_ptr<cdaudio::CdAudioDevice> device;
};

class DeemphasisThroughTheDevice : public testing::TestWithParam<LevelRow>
{
};

// Unflagged, flagged, unflagged, each two seconds of one sine, played through in one go.
TEST_P(DeemphasisThroughTheDevice, LowersTheFlaggedTrackAndLeavesTheOthersAsTheyAre)
{
    const LevelRow &row = GetParam();
    FlaggedImage disc(sineDisc(row.hertz, {false, true, false}), row.source);
    ASSERT_TRUE(disc.toc.tracks[1].preemphasis);
    disc.device->play(packTimeCode(1, 0, 0, 0));
    ASSERT_EQ(disc.device->mode(), Mode::Playing);
    const std::int64_t track = 2 * kFramesPerSecond;
    disc.playFor(3 * track);
    const std::vector<std::int16_t> heard = disc.capturedSince(0);
    ASSERT_EQ(heard.size(), static_cast<std::size_t>(2 * 3 * track)) << "frames added or lost";
    const std::vector<std::int16_t> raw = disc.discFrom(0, 0);

    // The same sine, 7.6 dB (10 kHz) or 0.37 dB (1 kHz) down on the flagged track.
    const auto t = static_cast<std::size_t>(track);
    const double unflagged = levelDb(heard, t / 4, t * 3 / 4);
    const double flagged = levelDb(heard, t + t / 4, t + t * 3 / 4);
    EXPECT_NEAR(flagged - unflagged, row.expectedDb, row.tolerance);
    RecordProperty("flagged_minus_unflagged_dB", std::to_string(flagged - unflagged));

    // The unflagged tracks bit for bit: all of the first, the last past the crossfade.
    const std::size_t crossfade = cdaudio::Deemphasis::kCrossfadeFrames;
    EXPECT_TRUE(std::equal(heard.begin(), heard.begin() + 2 * t, raw.begin()));
    EXPECT_TRUE(std::equal(heard.begin() + 2 * (2 * t + crossfade), heard.end(),
                           raw.begin() + 2 * (2 * t + crossfade)));
    // The whole play is the disc de-emphasised by one filter, its state carried across every
    // read of the disc.
    EXPECT_EQ(heard, deemphasised(raw, disc.toc, 0));

    // Both changes of track are no steeper than the sine itself.
    const int own = largestStep(raw, 0, raw.size() / 2);
    for (const std::size_t change : {t, 2 * t}) {
        EXPECT_LE(largestStep(heard, change - 4, change + crossfade + 4), own * 103 / 100 + 2)
            << "at frame " << change;
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, DeemphasisThroughTheDevice,
                         testing::ValuesIn(levelRows({Source::Cue, Source::Toc, Source::Nrg,
                                                      Source::Drive})),
                         [](const auto &row) { return row.param.name; });

class DeemphasisOff : public testing::TestWithParam<Source>
{
};

// Told not to, the device plays a flagged track as the disc holds it.
TEST_P(DeemphasisOff, PlaysTheFlaggedTrackBitForBit)
{
    FlaggedImage disc(sineDisc(10000, {true, false}), GetParam(), false);
    ASSERT_TRUE(disc.toc.tracks[0].preemphasis);
    disc.device->play(packTimeCode(1, 0, 0, 0));
    disc.playFor(3 * kFramesPerSecond);
    EXPECT_EQ(disc.capturedSince(0), disc.discFrom(0, 0));
}

INSTANTIATE_TEST_SUITE_P(Sources, DeemphasisOff,
                         testing::Values(Source::Cue, Source::Toc, Source::Nrg, Source::Drive),
                         [](const auto &row) { return nameOf(row.param); });

// A flagged track of the place pattern, then an unflagged one: once the crossfade is over, every
// frame heard names the place it was read from, and the device reports the place heard.
TEST(DeemphasisPlaces, NoFrameMoves)
{
    discimage::DiscSpec spec = discimage::audioDisc({150, 150});
    spec.tracks[0].preemphasis = true;
    FlaggedImage disc(spec, Source::Cue);
    disc.device->play(packTimeCode(1, 0, 1, 0));
    disc.playFor(2 * kFramesPerSecond);
    const std::vector<std::int16_t> heard = disc.card->captured();
    ASSERT_EQ(heard.size(), static_cast<std::size_t>(2 * 2 * kFramesPerSecond));
    const std::size_t firstUnflagged = kFramesPerSecond + cdaudio::Deemphasis::kCrossfadeFrames;
    for (std::size_t i = firstUnflagged; i < heard.size() / 2; ++i) {
        std::array<std::uint8_t, 4> bytes;
        std::memcpy(bytes.data(), heard.data() + 2 * i, 4);
        const auto place = discimage::decodeFrame(bytes);
        ASSERT_TRUE(place) << "frame " << i;
        ASSERT_EQ(placeOf(place->lba, place->frame), placeOf(75) + static_cast<std::int64_t>(i))
            << "frame " << i;
    }
    EXPECT_EQ(disc.device->position(), packTimeCode(2, 0, 1, 0));
}

enum class Restart { SeekAndPlay, PlayElsewhere, PlayTrackAgain, PauseAndPlayElsewhere };

struct RestartRow {
    const char *name;
    Restart command;
    int second; // where in the flagged track the new play starts
};

class DeemphasisRestart : public testing::TestWithParam<RestartRow>
{
};

// Whatever played before, a new play (a seek, Next, Previous, a track button) starts the filter
// clean at its first frame: it sounds as if nothing had played before it.
TEST_P(DeemphasisRestart, StartsClean)
{
    const RestartRow &row = GetParam();
    FlaggedImage disc(sineDisc(3000, {false, true}, 4), Source::Cue);
    disc.device->play(packTimeCode(2, 0, 1, 0));
    disc.playFor(kFramesPerSecond / 2);
    const std::size_t before = disc.card->captured().size() / 2;
    const auto to = packTimeCode(2, 0, static_cast<unsigned>(row.second), 0);
    switch (row.command) {
    case Restart::SeekAndPlay:
        disc.device->seek(to);
        disc.device->play(std::nullopt);
        break;
    case Restart::PlayElsewhere:
    case Restart::PlayTrackAgain:
        disc.device->play(to);
        break;
    case Restart::PauseAndPlayElsewhere:
        disc.device->pause();
        disc.device->play(to);
        break;
    }
    disc.playFor(kFramesPerSecond / 2);
    const std::int64_t from = placeOf(disc.toc.tracks[1].start + row.second * 75);
    const std::vector<std::int16_t> heard = disc.capturedSince(before);
    ASSERT_EQ(heard.size(), static_cast<std::size_t>(kFramesPerSecond));
    EXPECT_EQ(heard, deemphasised(disc.discFrom(from, before), disc.toc, from));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, DeemphasisRestart,
    testing::Values(RestartRow{"seekWhilePlaying", Restart::SeekAndPlay, 3},
                    RestartRow{"playElsewhereWhilePlaying", Restart::PlayElsewhere, 2},
                    RestartRow{"playTheTrackAgain", Restart::PlayTrackAgain, 0},
                    RestartRow{"pauseThenPlayElsewhere", Restart::PauseAndPlayElsewhere, 3}),
    [](const auto &row) { return std::string(row.param.name); });

} // namespace
