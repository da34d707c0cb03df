#pragma once
// Nero images (.nrg), read through libcdio.
//
// The image is checked first (disc_nrg.h) so that libcdio only sees what it reads correctly,
// and its answers are corrected where it is known to be wrong: the kind and numbers of the
// tracks. Reads are clamped to the lead-out here (libcdio returns success with stale bytes past
// the end of a data file) and a sector libcdio leaves unwritten counts as bad.

#include "cdaudio/disc/disc_image.h"

#include <filesystem>
#include <memory>

namespace cdaudio
{

std::unique_ptr<ImageSource> openNrgImage(const std::filesystem::path &nrg);

} // namespace cdaudio
