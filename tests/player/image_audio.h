#pragma once
// What a capture card heard of a generated disc image (tools/disc_image_writer.h): where each
// frame came from, and the card's clock moved until enough of it was heard.

#include "cdaudio/disc/disc_units.h"
#include "support/capture_output.h"
#include "tools/disc_image_writer.h"

#include <QString>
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

// A break in what was heard: the audio frame after `before` is not the disc's next one, or
// silence came between (silence before the first audio frame and after the last is no break).
struct Break {
    std::int64_t before = 0; // disc place (lba * 588 + frame) of the last frame before it
    std::int64_t after = 0;  // of the first frame after it
    std::int64_t silentFrames = 0;
    friend bool operator==(const Break &, const Break &) = default;
};

// The disc place (lba * 588 + frame) a frame was read from; nothing for silence.
std::optional<std::int64_t> framePlace(std::int16_t left, std::int16_t right);

// From frame `from` of `samples` (interleaved, two a frame) on.
Heard heard(const std::vector<std::int16_t> &samples, std::size_t from = 0);
std::vector<Break> breaks(const std::vector<std::int16_t> &samples, std::size_t from = 0);
// "299:587 -> 350:0 after 29400 silent; ..." (sector:frame), for a test's message.
QString describe(const std::vector<Break> &breaks);

// Moves the card's clock until `frames` of audio have been heard from heard frame `from` on
// (30 s at most).
Heard hearFrom(cdaudio::CaptureCard &card, std::size_t from, std::int64_t frames);

// Moves the card's clock a sector at a time until `sectors` more were heard (silence counted:
// the engine reads on its own thread, so silence may come first), 50 steps a sector at most;
// the event loop runs between the steps, so that the window goes on answering meanwhile.
void hear(cdaudio::CaptureCard &card, int sectors);

// Four tracks: 0:20, 0:15, 0:30, 0:10, as disc.cue and disc.bin in `folder`.
discimage::WrittenImage writeFourTracks(const QTemporaryDir &folder);

} // namespace formtest
