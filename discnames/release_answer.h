#pragma once
// The web service's answer to a disc ID lookup (exact or by TOC), read into what choosing
// names needs: the releases, their media and tracks.
//
// Contract
// - Units: text as the answer holds it, control characters (line ends, tabs) made spaces and
//   the ends trimmed; lengths in milliseconds, -1 when not given.
// - Threads: any; pure functions.
// - Failures: none thrown. A body over kMaxAnswerBytes, not JSON, or JSON without the answer's
//   shape (an object with a "releases" list) reads as nothing. Within a good answer, a release
//   without a well-formed MBID is left out, and so is anything not of the expected type (a
//   title that is a number reads as empty).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace discnames
{

inline constexpr std::int64_t kMaxAnswerBytes = 1 << 20;

struct AnswerTrack {
    QString title;
    QString artist; // the track's credit, else its recording's; empty when neither
    std::int64_t lengthMs = -1;
};

struct AnswerMedium {
    QStringList discIds; // the disc IDs the service knows for this medium
    std::vector<AnswerTrack> tracks;
};

struct AnswerRelease {
    QString id; // MBID, lower-case 8-4-4-4-12 hexadecimal
    QString title;
    QString artist; // the release's artist credit, names and join phrases as written
    QString status; // "Official", "Promotion", ... or empty
    QString date;   // YYYY, YYYY-MM or YYYY-MM-DD, or empty
    std::vector<AnswerMedium> media;
};

struct Answer {
    std::vector<AnswerRelease> releases; // in the service's order
};

std::optional<Answer> readAnswer(const QByteArray &body);

} // namespace discnames
