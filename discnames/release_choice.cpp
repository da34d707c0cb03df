#include "discnames/release_choice.h"

#include <algorithm>
#include <cstdint>
#include <tuple>

namespace discnames
{

namespace
{

constexpr std::int64_t kMsPerSector = 1000; // per 75 sectors: 1000 ms over 75
constexpr std::int64_t kSectorsPerSecond = 75;

// How far the medium's track lengths lie from the disc's, in milliseconds; a track without a
// length counts a minute off.
std::int64_t distance(const AnswerMedium &medium, const DiscId &disc)
{
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < medium.tracks.size(); ++i) {
        const std::int64_t ms = disc.sectors[i] * kMsPerSector / kSectorsPerSecond;
        const std::int64_t given = medium.tracks[i].lengthMs;
        sum += given < 0 ? 60'000 : std::abs(given - ms);
    }
    return sum;
}

struct Candidate {
    std::size_t release = 0;
    std::size_t medium = 0;
    bool listsDisc = false;
    std::int64_t distance = 0;
};

// Smaller is better.
auto rank(const AnswerRelease &release, const Candidate &c)
{
    const bool unofficial =
        release.status.compare(QLatin1String("Official"), Qt::CaseInsensitive) != 0;
    const bool undated = release.date.isEmpty();
    return std::make_tuple(!c.listsDisc, unofficial, undated, release.date, c.distance, c.release);
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

} // namespace

std::optional<ChosenNames> chooseNames(const Answer &answer, const DiscId &disc,
                                       std::size_t tocTracks)
{
    if (disc.count == 0 || disc.sectors.size() != disc.count || tocTracks < disc.count)
        return std::nullopt;
    const QString id = QString::fromStdString(disc.id);
    std::optional<Candidate> best;
    for (std::size_t r = 0; r < answer.releases.size(); ++r) {
        const AnswerRelease &release = answer.releases[r];
        for (std::size_t m = 0; m < release.media.size(); ++m) {
            const AnswerMedium &medium = release.media[m];
            if (medium.tracks.size() != disc.count)
                continue;
            const Candidate c{r, m, medium.discIds.contains(id), distance(medium, disc)};
            if (!best || rank(release, c) < rank(answer.releases[best->release], *best))
                best = c;
        }
    }
    if (!best)
        return std::nullopt;

    const AnswerRelease &release = answer.releases[best->release];
    const AnswerMedium &medium = release.media[best->medium];
    ChosenNames chosen;
    chosen.release = release.id;
    chosen.titles.disc = {utf8(release.title), utf8(release.artist)};
    chosen.titles.tracks.resize(tocTracks);
    for (std::size_t i = 0; i < disc.count; ++i)
        chosen.titles.tracks[i] = {utf8(medium.tracks[i].title), utf8(medium.tracks[i].artist)};
    return chosen;
}

} // namespace discnames
