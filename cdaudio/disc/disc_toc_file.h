#pragma once
// cdrdao tables of contents (.toc), checked and made openable before libcdio sees them.
//
// libcdio 2.1's cdrdao driver resolves a relative FILE from the process's current folder, not
// the .toc's, and it places a track at its FILE start offset, so it only lays out right an image
// whose tracks follow each other in one data file. It also mishandles DATAFILE, byte offsets,
// sample counts, SWAP, PREGAP/SILENCE and WAVE files. This scan finds those and reports them,
// computes the layout libcdio should arrive at, and rewrites every relative file name as an
// absolute one so that the text can be handed to libcdio from a temporary file (changing the
// current folder instead would race with every other thread).

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace cdaudio
{

struct TocFileTrack {
    bool audio = true;
    std::int32_t fileStart = 0;   // sectors into the data file
    std::int32_t length = -1;     // sectors of the track's data, -1: to the end of the file
    std::int32_t startOffset = 0; // START: the pregap before index 1, within the data
    // PRE_EMPHASIS (NO PRE_EMPHASIS clears it). libcdio reads the flag only as the first word of
    // a line, so it is taken from the text as cdrdao reads it.
    bool preemphasis = false;
};

struct TocFileScan {
    std::vector<TocFileTrack> tracks;
    std::filesystem::path dataFile; // absolute
    std::string rewritten;          // the text with the data file's name made absolute
    bool rewrote = false;           // false: the text names the file absolutely already
};

// Throws DiscError naming `toc` when the text is no table of contents or uses what libcdio 2.1
// cannot read correctly. Relative names resolve from `toc`'s folder.
TocFileScan scanTocFile(std::string_view text, const std::filesystem::path &toc);

} // namespace cdaudio
