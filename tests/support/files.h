#pragma once
// Whole files as bytes, for setting a test's scene and reading back what the program wrote.

#include <cstdint>
#include <filesystem>
#include <string>

namespace testkit
{

// The bytes of the regular file at `path`; empty when there is none or it cannot be read.
std::string readFile(const std::filesystem::path &path);
// Replaces the file's contents with `bytes`; throws std::runtime_error when it cannot.
void writeFile(const std::filesystem::path &path, const std::string &bytes);

// The header of a WAVE file of 16-bit PCM at 44.1 kHz with `channels` channels, for `dataBytes`
// of samples that follow it; a chunk of odd size, as readers must skip, lies before them.
std::string waveHeader(std::uint32_t dataBytes, std::uint16_t channels = 2);

} // namespace testkit
