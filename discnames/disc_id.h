#pragma once
// The MusicBrainz disc ID of a table of contents, as libdiscid computes it.
//
// Contract
// - Units: the Toc's places are LSN (disc.h); the ID's offsets count from the disc's absolute
//   start, 150 sectors (2 seconds) more. The ID covers the first session: on an Enhanced CD
//   (audio, then data tracks) the data tracks are left out and the audio ends where the Toc
//   ends its last audio track: on a drive the data track's start less 11,400 sectors, the gap
//   between the sessions (disc_toc.h); in an image, which keeps no gap, where the data starts.
//   A data track before the audio (mixed mode) counts, as a drive reports it.
// - Threads: any; pure functions.
// - Failures: none thrown; a TOC no ID can be made of (no audio, more than 99 tracks, places
//   out of order) gives nothing.

#include "cdaudio/disc/disc.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace discnames
{

struct DiscId {
    std::string id;  // 28 characters of MusicBrainz's base64 alphabet
    std::string toc; // the web service's toc= value: first+last+lead-out+offsets
    // The Toc's tracks the ID covers: tracks[0 .. count) in disc order; a release's medium for
    // this disc has one track for each.
    std::size_t count = 0;
    // The covered tracks' lengths in sectors, the last one ending at the ID's lead-out.
    std::vector<std::int32_t> sectors;
    friend bool operator==(const DiscId &, const DiscId &) = default;
};

std::optional<DiscId> discIdOf(const cdaudio::Toc &toc);

} // namespace discnames
