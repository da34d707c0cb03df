#pragma once
// Cue sheets, read without libcdio.
//
// libcdio 2.1's bin/cue driver ignores the FILE line and always reads "<cue name>.bin", so a
// rip whose data file has another name (the usual case) would not play. The sheet is parsed
// with libcue instead and its files read here, as raw 2352-byte sectors.
//
// Supported: one FILE for the whole disc or several (one per track, or any split, the files
// following each other on the disc, a track's pregap possibly at the end of the previous
// file); BINARY (little-endian), MOTOROLA (big-endian) and WAVE (16-bit stereo PCM, 44.1 kHz)
// files (a file that is RIFF/WAVE is read as WAVE whatever its FILE line says); INDEX 00 pregaps,
// PREGAP and POSTGAP silence; data tracks of any cue mode (never read). Relative FILE names
// resolve from the sheet's folder; a name that is not found there (a path from the machine the
// rip was made on) is looked up by its bare name beside the sheet, and then by that name in any
// case. A time whose seconds or frames are out of range (75 frames to a second) is refused.

#include "cdaudio/disc/disc_image.h"

#include <filesystem>
#include <memory>

namespace cdaudio
{

// Throws DiscError with what is wrong with the sheet or which file is missing.
std::unique_ptr<ImageSource> openCueSheet(const std::filesystem::path &cue);

} // namespace cdaudio
