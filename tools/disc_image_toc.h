#pragma once
// The generator's cdrdao tables of contents (.toc), in the forms rippers write them: raw
// big-endian audio in one .bin, or one WAVE file with sample-count starts (whipper); pregaps
// stored, or written as SILENCE/ZERO or PREGAP; data tracks raw in the .bin, or each in a
// DATAFILE of 2048-byte sectors; CD_TEXT as given or with cdrdao's octal escapes.

#include "tools/disc_image_writer.h"

#include <filesystem>

namespace discimage
{

void writeToc(const DiscSpec &spec, const WriteOptions &options, const std::filesystem::path &sheet,
              WrittenImage &image);

} // namespace discimage
