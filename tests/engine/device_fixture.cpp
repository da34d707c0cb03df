#include "engine/device_fixture.h"

namespace enginetest
{

DeviceFixture::DeviceFixture(cdaudio::Toc discToc, std::uint32_t latencyFrames, bool image,
                             std::chrono::milliseconds recoverFor)
    : toc(discToc), drive(fakedisc::Drive::create(std::move(discToc), image)),
      card(cdaudio::CaptureCard::create({latencyFrames, 30 * 60 * 44100})), latency(latencyFrames)
{
    cdaudio::PlaybackEngine::Options options;
    options.monitorInterval = 10ms;
    options.recoverFor = recoverFor;
    device = std::make_unique<cdaudio::CdAudioDevice>(drive->opener(), card->factory(), options);
    device->open();
}

DeviceFixture::~DeviceFixture()
{
    drive->releaseReads(); // a held read would keep the worker from ending
    device.reset();
}

void DeviceFixture::waitBuffered(std::int64_t frames)
{
    // A play heard to its end is settled by the worker, which closes the output and clears
    // endQueued: waiting for its read-ahead then would wait for nothing.
    ASSERT_TRUE(waitUntil([&] {
        const auto s = device->stats();
        return s.bufferedFrames >= frames || s.endQueued || !card->playing();
    })) << "the read-ahead never reached "
        << frames << " frames";
}

std::int64_t DeviceFixture::playFor(std::int64_t frames)
{
    std::int64_t heard = 0;
    while (heard < frames) {
        // A play heard to its end stops, and has nothing more to read ahead.
        if (heard > 0 && device->mode() == cdaudio::Mode::Stopped)
            break;
        const std::int64_t step = std::min<std::int64_t>(frames - heard, kFramesPerSecond);
        waitBuffered(step + latency);
        const auto n = static_cast<std::int64_t>(card->advance(static_cast<std::uint64_t>(step)));
        heard += n;
        if (n == 0)
            break;
    }
    return heard;
}

std::int32_t DeviceFixture::positionSector()
{
    const cdaudio::Tmsf t = cdaudio::unpackTimeCode(device->position());
    if (t.track < 1 || t.track > toc.tracks.size())
        return -1;
    return toc.tracks[t.track - 1].start + t.minutes * 60 * 75 + t.seconds * 75 + t.frames;
}

} // namespace enginetest
