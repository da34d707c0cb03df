#pragma once
// Which release and medium of an answer name a disc, and the names they give it.
//
// Contract
// - Only a medium with as many tracks as the disc ID covers can name the disc. A medium that
//   lists the disc's ID is taken over any other (so a set of several discs gives this disc's
//   names); without one (a TOC match), the medium whose track lengths lie nearest the disc's.
//   Among releases: official before any other status, then the earliest date (none last), then
//   the service's order. The same answer always gives the same names.
// - Units: titles as cdaudio::DiscTitles hold them (UTF-8), one entry per TOC track: the
//   tracks the ID covers get the medium's names, any others (an Enhanced CD's data) none.
// - Threads: any; pure functions. Failures: none; no fitting medium gives nothing, and
//   whyNoNames() says why in words.

#include "cdaudio/disc/disc.h"
#include "discnames/disc_id.h"
#include "discnames/release_answer.h"

#include <QString>

#include <cstddef>
#include <optional>

namespace discnames
{

struct ChosenNames {
    QString release; // the release's MBID, for its cover
    cdaudio::DiscTitles titles;
};

// `tocTracks`: how many tracks the disc's TOC has (at least disc.count).
std::optional<ChosenNames> chooseNames(const Answer &answer, const DiscId &disc,
                                       std::size_t tocTracks);

// Why chooseNames() gives nothing for these, for a line on stderr: the track counts of the media
// that list the disc (or of all media when none does) against the disc's.
QString whyNoNames(const Answer &answer, const DiscId &disc, std::size_t tocTracks);

} // namespace discnames
