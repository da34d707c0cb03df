#pragma once
// Discs of sines with tracks flagged for pre-emphasis, and what the device must make of them:
// the disc's own samples as the disc layer reads them, de-emphasised where the TOC flags them
// (the filter on its own is tested in tst_engine_deemphasis), and measures of levels and steps.

#include "cdaudio/disc/disc.h"
#include "emulated_drive.h"
#include "tools/disc_image_writer.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace enginetest
{

// Tracks of `seconds` each, every one a sine of `hertz`, flagged as `flagged` says.
discimage::DiscSpec sineDisc(double hertz, const std::vector<bool> &flagged, int seconds = 2);

// Where the device reads the disc from: an image of one format, or the emulated drive holding
// the same disc (its sectors the cue image's).
enum class Source { Cue, Toc, Nrg, Drive };
discimage::Format formatOf(Source source);
std::string nameOf(Source source); // "cue", "toc", "nrg", "drive"

// A sine through a source, and how far the flagged track's level must lie below the unflagged
// one's: the analogue de-emphasis curve's value at the sine, with the measure's tolerance.
struct LevelRow {
    std::string name; // "<source><kHz>kHz", "cue10kHz"
    Source source;
    double hertz;
    double expectedDb;
    double tolerance;
};
// A 10 kHz sine (7.60 dB down) and a 1 kHz one (0.37 dB) through each of `sources`, in order.
std::vector<LevelRow> levelRows(const std::vector<Source> &sources);

// A disc written in `folder` (which outlives it) for a source.
struct PlacedDisc {
    discimage::WrittenImage image;
    std::unique_ptr<emulated_drive::EmulatedDrive> drive; // the Drive source's
    std::string opened;                                   // what openDisc() is to open
};
// Throws std::runtime_error for the drive when the emulation is not loaded.
PlacedDisc placeDisc(const discimage::DiscSpec &spec, Source source,
                     const std::filesystem::path &folder);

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
