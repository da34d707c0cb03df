#pragma once
// The audio of a WAVE file a cue sheet names: where its samples lie, once the header has shown
// they are CD audio (PCM, 2 channels, 44.1 kHz, 16 bits, little-endian as CD sectors hold).

#include <cstdint>
#include <cstdio>
#include <string>

namespace cdaudio
{

struct WaveData {
    std::uint64_t offset = 0; // of the first sample in the file
    std::uint64_t bytes = 0;  // of samples, as far as the file holds them
};

// True when the file starts as a RIFF/WAVE file does, whatever its name or the sheet says.
bool isRiffWave(std::FILE *file);

// Throws DiscError naming `name` when the file is not a WAVE file of CD audio.
WaveData readWaveHeader(std::FILE *file, const std::string &name);

} // namespace cdaudio
