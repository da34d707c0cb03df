#pragma once
// Discs of sines with tracks flagged for pre-emphasis, and what the device must make of them:
// the disc's own samples as the disc layer reads them, de-emphasised where the TOC flags them
// (the filter on its own is tested in tst_engine_deemphasis), and measures of levels and steps.

#include "cdaudio/disc/disc.h"
#include "tools/disc_image_writer.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace enginetest
{

// Tracks of `seconds` each, every one a sine of `hertz`, flagged as `flagged` says.
discimage::DiscSpec sineDisc(double hertz, const std::vector<bool> &flagged, int seconds = 2);

// `frames` stereo frames of the disc's audio from place `from` (sectors × 588 + frame), as
// `disc` hands them out.
std::vector<std::int16_t> discSamples(cdaudio::Disc &disc, std::int64_t from, std::int64_t frames);

// `samples`, a play's audio from place `from` on, as a play must hand it out: de-emphasised
// where `toc` flags the track, by one filter from a clean start, crossfading at changes.
std::vector<std::int16_t> deemphasised(std::vector<std::int16_t> samples, const cdaudio::Toc &toc,
                                       std::int64_t from);

// RMS of the left channel of frames [from, to), in dB of full scale.
double levelDb(const std::vector<std::int16_t> &samples, std::size_t from, std::size_t to);

// The largest difference between neighbouring frames (left channel) in [from, to).
int largestStep(const std::vector<std::int16_t> &samples, std::size_t from, std::size_t to);

} // namespace enginetest
