#pragma once
// cdrdao tables of contents (.toc), read without libcdio: the text through disc_toc_file.h, the
// audio from the files it names, as the cue sheet reader reads its files.
//
// Raw audio files hold big-endian samples, as cdrdao keeps them; a file that is RIFF/WAVE
// (whatever its name) is read from its samples on, little-endian; SWAP turns either round.
// SILENCE, ZERO and PREGAP read as zero samples; a data track's sectors are never read. Data
// before track 1's START (a hidden first track or a pregap written as silence) is the track's
// pregap. Relative names resolve from the .toc's folder, as a cue sheet's do. A data file that
// is missing or shorter than the text says, or anything outside the grammar, is refused with
// the line it is on.

#include "cdaudio/disc/disc_image.h"

#include <filesystem>
#include <memory>

namespace cdaudio
{

// Throws DiscError naming `toc`, and the line when the text is at fault.
std::unique_ptr<ImageSource> openTocImage(const std::filesystem::path &toc);

} // namespace cdaudio
