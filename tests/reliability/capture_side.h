#pragma once
// What the randomized runs over the real device share: a capture card whose clock moves with
// the ticks, and a sound server that stalls under a play.

#include "cdaudio/cd_device.h"
#include "player/tform1.h"
#include "support/capture_output.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace reliability
{

// Moves `card`'s clock on by `interval`, a quarter of a second at a time, each once the window's
// device has read ahead what the move will play (half a second at most); returns the moves made
// before the read-ahead was there.
int moveCardClock(player::TForm1 &form, cdaudio::CaptureCard &card,
                  std::chrono::milliseconds interval, std::uint32_t latencyFrames);

// The stream under a play on `card` dies and the server takes a new one at once (it stopped
// answering for a moment, or restarted): empty when the play came back by itself from where it
// was heard, else what went wrong. The card must be playing.
std::string stallUnderPlay(cdaudio::CdDevice &device, cdaudio::CaptureCard &card);

} // namespace reliability
