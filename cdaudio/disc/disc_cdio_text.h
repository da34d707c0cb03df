#pragma once
// Titles as libcdio reads them: a drive's CD-Text, an .nrg's. Kept apart from the
// cue sheet reader: libcdio and libcue both export a C function named cdtext_get.

#include "cdaudio/disc/disc.h"

#include <cdio/cdio.h>

#include <cstddef>
#include <cstdint>

namespace cdaudio
{

// The titles libcdio holds for `cdio`, for the tracks of `toc` (numbered as libcdio numbers
// them). May block on a drive while it reads the CD-Text.
DiscTitles cdioTitles(CdIo_t *cdio, const Toc &toc);

// A drive's CD-Text (READ TOC format 5) for the tracks of `toc`, read from the packs as the
// drive returns them: libcdio 2.1's own reading drops an empty string (a track without a title)
// and hands the following titles to the tracks before theirs. Block 0 only; may block while the
// drive reads.
DiscTitles driveTitles(CdIo_t *cdio, const Toc &toc);

// The titles in `packs` (18-byte CD-Text packs without the drive's 4-byte header).
DiscTitles titlesFromPacks(const std::uint8_t *packs, std::size_t size, const Toc &toc);

} // namespace cdaudio
