#include "cdaudio/disc/disc_toc.h"

namespace cdaudio
{

void fillTrackLengths(Toc &toc)
{
    for (std::size_t i = 0; i < toc.tracks.size(); ++i) {
        const std::int32_t end = i + 1 < toc.tracks.size() ? toc.tracks[i + 1].start : toc.leadout;
        toc.tracks[i].sectors = end - toc.tracks[i].start;
    }
}

void checkToc(const Toc &toc, const std::string &image)
{
    const auto fail = [&](const std::string &why) {
        throw DiscError("The disc image " + image + " cannot be played: " + why + ".");
    };
    if (toc.tracks.empty())
        fail("it has no tracks");
    std::int32_t previous = -1;
    int previousNumber = 0;
    for (const TocTrack &track : toc.tracks) {
        if (track.number < 1 || track.number > 99 || track.number <= previousNumber)
            fail("its track numbers are not in order within 1 to 99");
        if (track.start <= previous || track.sectors <= 0 ||
            track.start + static_cast<std::int64_t>(track.sectors) > toc.leadout)
            fail("track " + std::to_string(track.number) + " lies outside the disc");
        previous = track.start;
        previousNumber = track.number;
    }
}

void trimSessionGap(Toc &toc, std::int32_t lastSessionStart)
{
    for (std::size_t i = 1; i < toc.tracks.size(); ++i) {
        const TocTrack &data = toc.tracks[i];
        TocTrack &audio = toc.tracks[i - 1];
        if (data.start != lastSessionStart || data.audio || !audio.audio)
            continue;
        const std::int32_t audioEnd = data.start - kSessionGapSectors;
        if (audioEnd > audio.start)
            audio.sectors = audioEnd - audio.start;
    }
}

} // namespace cdaudio
