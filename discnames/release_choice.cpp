#include "discnames/release_choice.h"

#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <vector>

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

bool fits(const AnswerMedium &medium, const DiscId &disc)
{
    return medium.tracks.size() == disc.count;
}

bool usableDisc(const DiscId &disc, std::size_t tocTracks)
{
    return disc.count > 0 && disc.sectors.size() == disc.count && tocTracks >= disc.count;
}

// "4 tracks", "4, 5 or 10 tracks": the distinct counts, smallest first.
QString trackCounts(std::vector<std::size_t> counts)
{
    std::sort(counts.begin(), counts.end());
    counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
    QStringList words;
    for (const std::size_t n : counts)
        words << QString::number(n);
    QString list = words.takeLast();
    if (!words.isEmpty())
        list = words.join(QStringLiteral(", ")) + QStringLiteral(" or ") + list;
    return list + (counts == std::vector<std::size_t>{1} ? QStringLiteral(" track")
                                                         : QStringLiteral(" tracks"));
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

} // namespace

std::optional<ChosenNames> chooseNames(const Answer &answer, const DiscId &disc,
                                       std::size_t tocTracks)
{
    if (!usableDisc(disc, tocTracks))
        return std::nullopt;
    const QString id = QString::fromStdString(disc.id);
    std::optional<Candidate> best;
    for (std::size_t r = 0; r < answer.releases.size(); ++r) {
        const AnswerRelease &release = answer.releases[r];
        for (std::size_t m = 0; m < release.media.size(); ++m) {
            const AnswerMedium &medium = release.media[m];
            if (!fits(medium, disc))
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

QString whyNoNames(const Answer &answer, const DiscId &disc, std::size_t tocTracks)
{
    if (!usableDisc(disc, tocTracks))
        return QStringLiteral("the disc's ID does not match its table of contents");
    const QString id = QString::fromStdString(disc.id);
    std::vector<std::size_t> listing; // track counts of the media that list the disc
    std::vector<std::size_t> all;
    for (const AnswerRelease &release : answer.releases) {
        for (const AnswerMedium &medium : release.media) {
            if (fits(medium, disc))
                return {}; // chooseNames() gives names
            all.push_back(medium.tracks.size());
            if (medium.discIds.contains(id))
                listing.push_back(medium.tracks.size());
        }
    }
    const QString ours = QStringLiteral("the disc has %1").arg(disc.count);
    if (all.empty())
        return QStringLiteral("the answer holds no medium");
    if (listing.size() == 1)
        return QStringLiteral("the medium that lists this disc has %1, %2")
            .arg(trackCounts(listing), ours);
    if (!listing.empty())
        return QStringLiteral("the media that list this disc have %1, %2")
            .arg(trackCounts(listing), ours);
    return QStringLiteral("no medium in the answer has as many tracks: they have %1, %2")
        .arg(trackCounts(all), ours);
}

} // namespace discnames
