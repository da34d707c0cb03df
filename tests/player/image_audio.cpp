/*
 * Traces captured samples back to the disc places they were read from, so that a test can check
 * what was played, in what order and with which gaps. heard() sums up a stretch of samples, while
 * breaks() lists each gap or jump in it and describe() makes that list readable. hearFrom() and
 * hear() produce the samples by stepping the card's clock, with pauses in which the engine's
 * thread can read ahead.
 */
#include "image_audio.h"

#include "support/heard_frame.h"

#include <QDeadlineTimer>
#include <QStringList>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <thread>

namespace formtest
{

std::optional<std::int64_t> framePlace(std::int16_t left, std::int16_t right)
{
    const auto place = testkit::heardFrame(left, right);
    if (!place)
        return std::nullopt;
    // Sector 2, frame 10 gives 2 * 588 + 10 = 1186, so consecutive frames differ by one even
    // across sectors.
    return std::int64_t{place->lba} * discimage::kFramesPerSector + place->frame;
}

Heard heard(const std::vector<std::int16_t> &samples, std::size_t from)
{
    Heard h;
    std::int64_t last = -1;
    for (size_t i = 2 * from; i + 1 < samples.size(); i += 2) {
        const auto place = testkit::heardFrame(samples[i], samples[i + 1]);
        if (!place)
            continue;
        const std::int64_t index =
            std::int64_t(place->lba) * discimage::kFramesPerSector + place->frame;
        // The first audio frame has no predecessor to check. Silence leaves `last` alone, so a
        // pause that resumes at the next frame still counts as in order; breaks() does report it.
        if (!h.first)
            h.first = place;
        else if (index != last + 1)
            h.inOrder = false;
        h.last = place;
        last = index;
        ++h.frames;
    }
    return h;
}

std::vector<Break> breaks(const std::vector<std::int16_t> &samples, std::size_t from)
{
    std::vector<Break> found;
    std::optional<std::int64_t> last;
    std::int64_t silent = 0;
    for (size_t i = 2 * from; i + 1 < samples.size(); i += 2) {
        const std::optional<std::int64_t> place = framePlace(samples[i], samples[i + 1]);
        if (!place) {
            ++silent;
            continue;
        }
        // For 299:587 -> 350:0 the places are 176399 and 205800, so 50 sectors are missing.
        if (last && (silent > 0 || *place != *last + 1))
            found.push_back({*last, *place, silent});
        last = place;
        silent = 0;
    }
    return found;
}

QString describe(const std::vector<Break> &breaks)
{
    const auto place = [](std::int64_t at) {
        return QStringLiteral("%1:%2")
            .arg(at / discimage::kFramesPerSector)
            .arg(at % discimage::kFramesPerSector);
    };
    QStringList parts;
    for (const Break &b : breaks)
        parts << QStringLiteral("%1 -> %2 after %3 silent")
                     .arg(place(b.before), place(b.after))
                     .arg(b.silentFrames);
    return parts.join(QStringLiteral("; "));
}

Heard hearFrom(cdaudio::CaptureCard &card, std::size_t from, std::int64_t frames)
{
    QDeadlineTimer deadline(std::chrono::seconds(30));
    while (heard(card.heard(), from).frames < frames && !deadline.hasExpired()) {
        card.advance(cdaudio::kSampleFramesPerSector);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // On a timeout this holds fewer than `frames`, so callers have to check the count.
    return heard(card.heard(), from);
}

void hear(cdaudio::CaptureCard &card, int sectors)
{
    // Counted in samples, two a frame: 2 sectors are 2 * 588 * 2 = 2352 more.
    const std::size_t until = card.heard().size() + std::size_t(sectors) * 588 * 2;
    for (int i = 0; i < sectors * 50 && card.heard().size() < until; ++i) {
        card.advance(cdaudio::kSampleFramesPerSector);
        QTest::qWait(1);
    }
}

discimage::WrittenImage writeFourTracks(const QTemporaryDir &folder)
{
    // The image lies in `folder`, which has to outlive its use, as QTemporaryDir deletes its
    // contents by default.
    return discimage::writeDiscImage(discimage::audioDisc({20 * 75, 15 * 75, 30 * 75, 10 * 75}), {},
                                     std::filesystem::path(folder.path().toStdString()) /
                                         "disc.cue");
}

} // namespace formtest
