#pragma once
// The part of readAudio() every disc shares: clamping to the disc and keeping data silent.

#include "cdaudio/disc/disc.h"

#include <cstdint>
#include <functional>
#include <span>

namespace cdaudio
{

// Reads `count` sectors from `lba`, all inside [0, leadout) and all of audio tracks, into
// `out`; returns how many could not be read (left silent).
using AudioReader = std::function<int(std::int32_t lba, int count, std::uint8_t *out)>;

// Clamps the read to `out` and to [0, toc.leadout), hands each run of audio sectors to
// `reader` and fills the rest (data tracks, an Enhanced CD's session gap) with silence. An
// audio track's run is from its start over its length; the sectors before the first track
// belong to it.
ReadResult readAudioRuns(const Toc &toc, std::int32_t lba, int count, std::span<std::uint8_t> out,
                         const AudioReader &reader);

// One past the last sector of the audio track holding `lba`, as readAudioRuns reads it (the
// sectors before the first track belong to it); `lba` itself where there is no audio.
std::int32_t audioRunEnd(const Toc &toc, std::int32_t lba);

// The read of a disc that cannot be read at all: the sectors `toc` has there, silent and bad.
ReadResult readNothing(const Toc &toc, std::int32_t lba, int count, std::span<std::uint8_t> out);

// The number of sectors a read of `count` from `lba` into `bytes` bytes covers.
int sectorsToRead(const Toc &toc, std::int32_t lba, int count, std::size_t bytes);

} // namespace cdaudio
