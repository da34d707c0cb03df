#pragma once
// What a capture card heard of a generated disc image (tools/disc_image_writer.h): where each
// frame came from, and the card's clock moved until enough of it was heard.

#include "cdaudio/time_codes.h"
#include "support/capture_output.h"
#include "tools/disc_image_writer.h"

#include <QTemporaryDir>

#include <cstdint>
#include <optional>
#include <vector>

namespace formtest
{

struct Heard {
    std::optional<discimage::FramePlace> first;
    std::optional<discimage::FramePlace> last;
    std::int64_t frames = 0; // audio frames, silence not counted
    bool inOrder = true;     // each audio frame follows the one before it on the disc
};

// The disc place (lba * 588 + frame) a frame was read from; nothing for silence.
std::optional<std::int64_t> framePlace(std::int16_t left, std::int16_t right);

// From frame `from` of `samples` (interleaved, two a frame) on.
Heard heard(const std::vector<std::int16_t> &samples, std::size_t from = 0);

// Moves the card's clock until `frames` of audio have been heard from heard frame `from` on
// (30 s at most).
Heard hearFrom(cdaudio::CaptureCard &card, std::size_t from, std::int64_t frames);

// Four tracks: 0:20, 0:15, 0:30, 0:10, as disc.cue and disc.bin in `folder`.
discimage::WrittenImage writeFourTracks(const QTemporaryDir &folder);

} // namespace formtest
