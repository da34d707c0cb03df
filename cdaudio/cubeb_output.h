#pragma once
// The audio output through libcubeb: PulseAudio or PipeWire, JACK, ALSA, whichever answers
// first (or the backend named in the options).
//
// - The context and the stream are both named "Vinora". This cubeb has no stream role; the
//   stream asks for no voice or other special treatment. The output sets no PULSE_PROP_* itself
//   (the environment is the whole process's): the program's entry sets the role, music, that
//   way before any thread starts (player/program.cpp, prepareProcess()).
// - Each open() makes a fresh cubeb context, so an output opened after a sound server restart
//   reaches the new server.
// - cubeb's own calls run on a thread of the output's: libpulse waits up to 30 s for a server
//   that hangs, and no caller waits longer than answerTimeout. An output whose server did not
//   answer in time has failed; its teardown finishes in the background.
// - A dead stream is noticed without trusting cubeb's own state alone: besides the error state
//   and calls that get no answer, a started stream that has not asked for audio within
//   stallTimeout has died (cubeb may still report it started), once a look a third of a latency
//   after the first that found it so finds it so still: a program that stood still itself
//   (stopped, or not scheduled) sees a silent stream that asks again at once.
// - position() is the place heard as heard_clock.h finds it from cubeb's time and the stream's
//   requests for audio, also after the program or the server stood still.

#include "cdaudio/audio_output.h"

#include <chrono>
#include <string>

namespace cdaudio
{

struct CubebOptions {
    std::string backend; // empty: cubeb's own order; else e.g. "pulse", "alsa", "jack"
    // Servers ask for audio about four times per latency; each wake-up costs CPU, so the
    // latency is long. It delays no command: each one that changes what is heard closes the
    // stream, whose queue goes with it.
    std::chrono::milliseconds latency{1000};
    // A started stream with no callback for this long has died.
    std::chrono::milliseconds stallTimeout{2000};
    // Longest wait for cubeb to open, start, pause or close a stream.
    std::chrono::milliseconds answerTimeout{3000};
};

OutputFactory makeCubebOutput();
OutputFactory makeCubebOutput(CubebOptions options);

} // namespace cdaudio
