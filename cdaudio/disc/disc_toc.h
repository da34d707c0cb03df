#pragma once
// Rules of tables of contents that hold for drives and images alike.

#include "cdaudio/disc/disc.h"

#include <cstdint>
#include <string>

namespace cdaudio
{

// Sets each track's length from the next track's start, or the lead-out for the last.
void fillTrackLengths(Toc &toc);

// Throws DiscError naming `image` unless `toc` has 1 to 99 tracks numbered in order, starts
// increasing from 0 on and every track inside [0, leadout).
void checkToc(const Toc &toc, const std::string &image);

// On an Enhanced CD (audio, then a data track in a second session) the TOC puts the data
// track 11400 sectors after the audio session's lead-out: 6750 of lead-out, 4500 of the next
// lead-in, 150 of pregap. The last audio track ends at that lead-out, not at the data track.
// `lastSessionStart` is where the last session's first track starts.
inline constexpr std::int32_t kSessionGapSectors = 6750 + 4500 + 150;
void trimSessionGap(Toc &toc, std::int32_t lastSessionStart);

} // namespace cdaudio
