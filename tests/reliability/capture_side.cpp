#include "capture_side.h"

#include "cdaudio/cd_audio_device.h"
#include "support/wait.h"

#include <algorithm>

namespace reliability
{

using namespace std::chrono_literals;
using testkit::waitUntil;

namespace
{

constexpr std::int64_t kChunkFrames = cdaudio::kSampleRate / 4;
// Far longer than the worker takes to read a quarter of a second ahead, even under sanitizers.
constexpr auto kReadAheadWait = 500ms;
constexpr auto kPause = 50us;

} // namespace

int moveCardClock(player::TForm1 &form, cdaudio::CaptureCard &card,
                  std::chrono::milliseconds interval, std::uint32_t latencyFrames)
{
    int early = 0;
    std::int64_t left = interval.count() * cdaudio::kSampleRate / 1000;
    while (left > 0) {
        const std::int64_t chunk = std::min(left, kChunkFrames);
        auto *device = dynamic_cast<cdaudio::CdAudioDevice *>(form.Vinora->device());
        const bool caughtUp = waitUntil(
            [&] {
                if (!device || !card.playing())
                    return true;
                const cdaudio::PlaybackStats stats = device->stats();
                return stats.endQueued || stats.bufferedFrames >= chunk + latencyFrames;
            },
            kReadAheadWait, kPause);
        if (!caughtUp)
            ++early;
        card.advance(static_cast<std::uint64_t>(chunk));
        left -= chunk;
    }
    return early;
}

std::string stallUnderPlay(cdaudio::CdDevice &device, cdaudio::CaptureCard &card)
{
    const cdaudio::TimeCode heardAt = device.position();
    card.kill("The sound server stopped answering");
    card.revive();
    if (!waitUntil([&] { return card.playing(); }, 20s, kPause))
        return "after the sound server's stall the play never came back";
    if (device.mode() != cdaudio::Mode::Playing || device.position() != heardAt)
        return "after the sound server's stall the play did not go on from where it was heard";
    return {};
}

} // namespace reliability
