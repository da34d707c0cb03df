#pragma once
// libcubeb, opened at run time rather than at program load: it brings in the sound server's
// client libraries (about two dozen: libpulse, libsndfile and its codecs, ALSA, JACK...) that
// the window's first frame does not need.
//
// - cubeb's functions (cubeb/cubeb.h) are defined here and forward to the library; the first
//   call opens it, unless loadCubebInBackground() has done so already.
// - Without the library every call fails as cubeb fails (CUBEB_ERROR, or nothing for the void
//   ones); cubebLoadError() says why.
// - Threads: any; the library is opened once.

#include <string>

namespace cdaudio
{

// Opens the library on a thread of its own and returns at once.
void loadCubebInBackground();
// Empty when the library is open (it opens it first if need be); else why it cannot be.
std::string cubebLoadError();

} // namespace cdaudio
