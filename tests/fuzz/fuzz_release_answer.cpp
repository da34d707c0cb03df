// The fuzzer's bytes become the web service's answer. Reading never fails loudly, and what is
// chosen keeps its promises: one entry per TOC track, names only for the tracks the disc ID
// covers, a release ID of the MBID form, the same choice for the same answer.

#include "discnames/release_answer.h"
#include "discnames/release_choice.h"
#include "promise.h"

#include <QRegularExpression>

#include <cstdint>

using fuzzcheck::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const auto answer = discnames::readAnswer(body);
    if (!answer)
        return 0;
    discnames::DiscId disc;
    disc.id = "49HHV7Eb8UKF3aQiNmu1GR8vKTY-";
    disc.count = 2;
    disc.sectors = {15213, 16951};
    const auto chosen = discnames::chooseNames(*answer, disc, 3);
    if (!chosen)
        return 0;
    static const QRegularExpression mbid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    check(mbid.match(chosen->release).hasMatch(), "the release is an MBID");
    check(chosen->titles.tracks.size() == 3, "one entry per TOC track");
    check(chosen->titles.tracks[2].empty(), "no names past the covered tracks");
    check(discnames::chooseNames(*answer, disc, 3)->titles == chosen->titles, "the same choice");
    return 0;
}
