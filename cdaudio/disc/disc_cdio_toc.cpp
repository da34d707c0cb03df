/*
 * Builds a Toc from libcdio's answers: the range of track numbers first, then each track's start
 * and kind, then the lead-out. Lengths stay 0 until fillTrackLengths runs, once the lead-out is
 * known.
 */
#include "cdaudio/disc/disc_cdio_toc.h"

#include "cdaudio/disc/disc_log.h"
#include "cdaudio/disc/disc_toc.h"

namespace cdaudio
{

Toc readCdioToc(CdIo_t *cdio, const std::string &name)
{
    const track_t first = cdio_get_first_track_num(cdio);
    const track_t count = cdio_get_num_tracks(cdio);
    // The count is taken from the first number, which need not be 1: first 2 with 98 tracks ends
    // at 99 and passes, with 99 tracks it ends at 100 and is refused.
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0 ||
        first + count - 1 > CDIO_CD_MAX_TRACKS)
        throw DiscError(withCdioMessage("The table of contents of " + name + " cannot be read"));
    Toc toc;
    for (int number = first; number < first + count; ++number) {
        const auto track = static_cast<track_t>(number);
        const lsn_t start = cdio_get_track_lsn(cdio, track);
        if (start == CDIO_INVALID_LSN)
            throw DiscError(withCdioMessage("Track " + std::to_string(number) + " of " + name +
                                            " cannot be found"));
        // Whatever libcdio does not call audio counts as data, and a data track never carries
        // pre-emphasis.
        const bool audio = cdio_get_track_format(cdio, track) == TRACK_FORMAT_AUDIO;
        // A drive answers from the control bits of its TOC (READ TOC); an image from its sheet.
        const bool preemphasis =
            audio && cdio_get_track_preemphasis(cdio, track) == CDIO_TRACK_FLAG_TRUE;
        toc.tracks.push_back({number, start, 0, audio, preemphasis});
    }
    toc.leadout = cdio_get_track_lsn(cdio, CDIO_CDROM_LEADOUT_TRACK);
    if (toc.leadout == CDIO_INVALID_LSN)
        throw DiscError(withCdioMessage("The lead-out of " + name + " cannot be found"));
    fillTrackLengths(toc);
    return toc;
}

} // namespace cdaudio
