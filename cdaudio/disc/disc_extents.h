#pragma once
// An image read from stretches of files laid end to end: the part the cue sheet and .toc
// readers share once they have placed every stretch on the disc.
//
// Places are counted in sample frames (588 to a sector), since a .toc may join files at any
// sample. A stretch of a file holds 16-bit stereo samples, little-endian unless it is to be
// swapped; a stretch of no file, or of a data track, reads as zero samples.

#include "cdaudio/disc/disc_file.h"
#include "cdaudio/disc/disc_image.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace cdaudio
{

struct ImageFile {
    FilePtr file;
    bool swap = false; // big-endian samples, turned little-endian as they are read
};

struct Extent {
    std::int64_t frame = 0;   // first place on the disc
    std::int64_t frames = 0;  // length
    int file = -1;            // index into the files; -1: zero samples
    std::uint64_t offset = 0; // of `frame`'s sample in the file
};

// `extents` in order, from frame 0, without gaps, reaching at least the lead-out. A read that
// finds its file short counts each sector it could not fill as bad and leaves it silent.
std::unique_ptr<ImageSource> makeExtentSource(Toc toc, DiscTitles titles,
                                              std::vector<ImageFile> files,
                                              std::vector<Extent> extents,
                                              std::vector<WatchedFile> watched);

} // namespace cdaudio
