#pragma once
// Titles as libcdio reads them: a drive's CD-Text, a .toc's CD_TEXT blocks. Kept apart from the
// cue sheet reader: libcdio and libcue both export a C function named cdtext_get.

#include "cdaudio/disc/disc.h"

#include <cdio/cdio.h>

namespace cdaudio
{

// The titles libcdio holds for `cdio`, for the tracks of `toc` (numbered as libcdio numbers
// them). libcdio turns a .toc's text into UTF-8 as if it were Latin-1, whatever it was;
// `fromLatin1` undoes that first, so that a .toc written in UTF-8 reads right too. May block on
// a drive while it reads the CD-Text.
DiscTitles cdioTitles(CdIo_t *cdio, const Toc &toc, bool fromLatin1);

} // namespace cdaudio
