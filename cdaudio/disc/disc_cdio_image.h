#pragma once
// cdrdao (.toc) and Nero (.nrg) images, read through libcdio.
//
// Each is checked first (disc_toc_file.h, disc_nrg.h) so that libcdio only sees what it reads
// correctly, and its answers are corrected where it is known to be wrong: the lead-out of a
// .toc whose last track has a START, the kind and numbers of an .nrg's tracks. Reads are
// clamped to the lead-out here (libcdio returns success with stale bytes past the end of a
// data file) and a sector libcdio leaves unwritten counts as bad. A .toc's raw audio is
// big-endian, as cdrdao keeps it, and is turned little-endian.

#include "cdaudio/disc/disc_image.h"

#include <filesystem>
#include <memory>

namespace cdaudio
{

std::unique_ptr<ImageSource> openTocImage(const std::filesystem::path &toc);
std::unique_ptr<ImageSource> openNrgImage(const std::filesystem::path &nrg);

} // namespace cdaudio
