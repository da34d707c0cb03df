// The worker's de-emphasis of what it reads: which places of a play lie in tracks the TOC flags
// for pre-emphasis, and the filtering of each block read from the disc before the ring has it.
#include "cdaudio/playback_engine.h"

#include <algorithm>
#include <cstring>

namespace cdaudio
{

std::vector<std::pair<FramePlace, FramePlace>>
PlaybackEngine::flaggedPlaces(const Toc &toc, FramePlace from, FramePlace end)
{
    std::vector<std::pair<FramePlace, FramePlace>> out;
    for (const TocTrack &track : toc.tracks) {
        const FramePlace begin = placeOf(SectorAddress{track.start});
        const FramePlace stop = placeOf(SectorAddress{track.start} + track.sectors);
        if (track.audio && track.preemphasis && begin < end && from < stop)
            out.emplace_back(std::max(begin, from), std::min(stop, end));
    }
    return out;
}

// Filters the block's frames, cut where flagged tracks begin and end; the filter runs on through
// the unflagged ones, which it leaves as they are.
void PlaybackEngine::deemphasise(Block &block, const Reader &reader)
{
    // The block's bytes hold samples but are not aligned for them: filtered in a copy.
    std::array<std::int16_t, kBlockSectors * kSampleFramesPerSector * kChannels> copy;
    const std::size_t offset = std::size_t{block.begin} * kBytesPerFrame;
    const std::size_t bytes = std::size_t{block.frames} * kBytesPerFrame;
    std::memcpy(copy.data(), block.bytes.data() + offset, bytes);
    std::int16_t *samples = copy.data();
    FramePlace place = block.place;
    const FramePlace end = block.place + block.frames;
    while (place < end) {
        bool flagged = false;
        FramePlace stop = end;
        for (const auto &[first, last] : reader.flagged) {
            if (place >= first && place < last) {
                flagged = true;
                stop = std::min(stop, last);
            } else if (place < first) {
                stop = std::min(stop, first);
            }
        }
        const auto frames = static_cast<std::size_t>(stop - place);
        m_deemphasis.process(std::span(samples, frames * kChannels), flagged);
        samples += frames * kChannels;
        place = stop;
    }
    std::memcpy(block.bytes.data() + offset, copy.data(), bytes);
}

} // namespace cdaudio
