#include "cdaudio/disc/disc_scratch_reader.h"

#include "cdaudio/disc/disc_units.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace cdaudio
{

namespace
{

std::uint8_t *sectorAt(std::uint8_t *out, std::int64_t index)
{
    return out + static_cast<std::size_t>(index) * kBytesPerSector;
}

void silence(std::uint8_t *out, std::int64_t sectors)
{
    std::memset(out, 0, static_cast<std::size_t>(sectors) * kBytesPerSector);
}

bool holds(const std::map<std::int32_t, std::int32_t> &ranges, std::int32_t lba)
{
    const auto next = ranges.upper_bound(lba);
    return next != ranges.begin() && std::prev(next)->second >= lba;
}

// Adds [from, last], joined with the ranges it touches.
void add(std::map<std::int32_t, std::int32_t> &ranges, std::int32_t from, std::int32_t last)
{
    auto next = ranges.upper_bound(from);
    if (next != ranges.begin() && std::prev(next)->second + 1 >= from) {
        --next;
        from = next->first;
        last = std::max(last, next->second);
        next = ranges.erase(next);
    }
    while (next != ranges.end() && next->first <= last + 1) {
        last = std::max(last, next->second);
        next = ranges.erase(next);
    }
    ranges.emplace(from, last);
}

} // namespace

ScratchReader::ScratchReader(Command command, AudioEnd audioEnd, std::chrono::milliseconds budget,
                             std::function<Clock::time_point()> now)
    : m_command(std::move(command)), m_audioEnd(std::move(audioEnd)), m_budget(budget),
      m_now(std::move(now))
{
}

bool ScratchReader::givenUp(std::int32_t lba) const
{
    return holds(m_givenUp, lba);
}

bool ScratchReader::handedSilent(std::int32_t lba) const
{
    return holds(m_handedSilent, lba);
}

void ScratchReader::forget()
{
    m_givenUp.clear();
    m_handedSilent.clear();
    m_spent = {};
    m_open = false;
    m_pending = false;
}

ScratchReader::Outcome ScratchReader::tryCommand(std::int32_t lba, int count, std::uint8_t *out)
{
    const Clock::time_point start = m_now();
    Outcome outcome = m_command(lba, count, out);
    if (!outcome.read) {
        m_spent += m_now() - start;
        if (outcome.failedAt < lba || outcome.failedAt >= lba + count)
            outcome.failedAt = -1;
    }
    return outcome;
}

// One sector, `tried` times tried already: again while the stretch's time allows.
bool ScratchReader::readSector(std::int32_t lba, std::uint8_t *out, int tried)
{
    for (int tries = tried; tries < kTriesPerSector; ++tries) {
        if (spent() || (tries > 0 && m_spent * 3 >= m_budget))
            return false;
        if (tryCommand(lba, 1, out).read)
            return true;
    }
    return false;
}

void ScratchReader::readRun(std::int32_t lba, int count, std::uint8_t *out, bool ahead)
{
    // A failing command before an open stretch is a scratch of its own.
    if (m_open && lba < m_openFrom)
        m_open = false;
    if (!m_open)
        m_spent = {};
    const Outcome outcome = tryCommand(lba, count, out);
    if (outcome.read) {
        if (m_open && lba > m_openLast)
            m_open = false; // read past it: the stretch ended there
        return;
    }
    if (m_pending) {
        // Past what the stretch begun ahead handed out silent: its end is wanted now.
        m_pendingSpent += m_spent;
        settlePending();
        read(lba, count, out, ahead);
        return;
    }
    if (m_open && spent()) {
        // The stretch goes on and has spent its time: no closer look, only the sectors the
        // drive says come before the one it failed at.
        std::int32_t from = lba;
        if (outcome.failedAt > lba && tryCommand(lba, outcome.failedAt - lba, out).read)
            from = outcome.failedAt;
        const std::int64_t grown = std::int64_t{m_openLast} - m_openFrom + 1;
        const std::int64_t commandLast = std::int64_t{lba} + count - 1;
        const auto last = static_cast<std::int32_t>(std::max(
            commandLast, std::min<std::int64_t>(commandLast + grown, m_audioEnd(lba) - 1)));
        add(m_givenUp, from, last);
        m_openLast = last;
        silence(sectorAt(out, from - lba), lba + count - from);
        return;
    }
    // Where the stretch begins: the sector the drive names, else the first that fails alone.
    int at = count;
    const int named = outcome.failedAt >= 0 ? outcome.failedAt - lba : -1;
    if (named >= 0 && (named == 0 || tryCommand(lba, named, out).read)) {
        if (readSector(outcome.failedAt, sectorAt(out, named), 1)) {
            // It read on another try: no scratch here after all.
            if (named + 1 < count)
                readRun(outcome.failedAt + 1, count - named - 1, sectorAt(out, named + 1), ahead);
            return;
        }
        at = named;
    } else {
        for (int i = 0; i < count && at == count; ++i) {
            if (!readSector(lba + i, sectorAt(out, i), 0))
                at = i;
        }
    }
    if (at == count)
        return; // every sector read on its own
    const std::int32_t first = lba + at;
    // Begun ahead, the stretch is taken to reach its first probe until settled; only where that
    // holds the rest of the command, all handed out silent.
    const std::int32_t probe = std::min(first + kProbeSectors, m_audioEnd(first));
    if (ahead && !spent() && probe >= lba + count) {
        m_pending = true;
        m_pendingFirst = first;
        m_pendingLast = probe - 1;
        m_pendingSpent = m_spent;
        m_spent = {};
        add(m_givenUp, first, first);
        silence(sectorAt(out, at), count - at);
        return;
    }
    const std::int32_t last = stretchEnd(first, lba + count);
    add(m_givenUp, first, last);
    const std::int32_t rest = std::min(last + 1, lba + count);
    silence(sectorAt(out, at), rest - first);
    if (rest < lba + count)
        readRun(rest, lba + count - rest, sectorAt(out, rest - lba), ahead);
}

void ScratchReader::settle(std::int32_t lba)
{
    if (pending(lba))
        settlePending();
}

void ScratchReader::settlePending()
{
    m_pending = false;
    m_open = false;
    m_spent = m_pendingSpent;
    const std::int32_t last = stretchEnd(m_pendingFirst, m_pendingFirst + 1);
    add(m_givenUp, m_pendingFirst, last);
    if (last < m_pendingLast)
        add(m_handedSilent, last + 1, m_pendingLast);
}

// The last sector of the stretch that begins at `first` (which failed), found within the
// budget; the stretch is left open when the budget ran out before a sector after it read.
std::int32_t ScratchReader::stretchEnd(std::int32_t first, std::int32_t commandEnd)
{
    const std::int32_t limit = std::max(first + 1, m_audioEnd(first));
    const auto close = [this](std::int32_t last) {
        m_open = false;
        m_spent = {};
        return last;
    };
    std::vector<std::uint8_t> sector(kBytesPerSector);
    std::int32_t bad = first; // the last sector known to fail
    std::int32_t good = -1;   // a sector after it known to read
    std::int64_t stride = kProbeSectors;
    while (good < 0) {
        if (spent()) {
            // Taken to reach at least the last sector known bad; reads after it go on with it.
            m_open = true;
            m_openFrom = first;
            m_openLast = std::max(bad, commandEnd - 1);
            return m_openLast;
        }
        const auto probe =
            static_cast<std::int32_t>(std::min<std::int64_t>(bad + stride, limit - 1));
        if (probe <= bad)
            return close(limit - 1); // unreadable to the end of the audio
        if (tryCommand(probe, 1, sector.data()).read) {
            good = probe;
        } else {
            bad = probe;
            stride *= 2;
        }
    }
    // The last bad sector lies in [bad, good): halve down to a probe's length, then go back one
    // by one from `good`. Once the time is spent, everything before `good` is given up.
    while (good - bad > kProbeSectors && !spent()) {
        const std::int32_t middle = bad + (good - bad) / 2;
        if (tryCommand(middle, 1, sector.data()).read)
            good = middle;
        else
            bad = middle;
    }
    for (std::int32_t at = good - 1; at > bad; --at) {
        if (!readSector(at, sector.data(), 0))
            return close(at);
    }
    return close(bad);
}

int ScratchReader::read(std::int32_t lba, int count, std::uint8_t *out, bool ahead)
{
    if (!ahead && m_pending && lba <= m_pendingLast && lba + count > m_pendingFirst)
        settlePending();
    const auto silent = [this](std::int32_t at) {
        return givenUp(at) || pending(at);
    };
    int i = 0;
    while (i < count) {
        std::uint8_t *to = sectorAt(out, i);
        if (silent(lba + i)) {
            silence(to, 1);
            ++i;
            continue;
        }
        int run = 1;
        while (run < kCommandSectors && i + run < count && !silent(lba + i + run))
            ++run;
        readRun(lba + i, run, to, ahead);
        i += run;
    }
    int given = 0;
    for (int k = 0; k < count; ++k)
        given += silent(lba + k) ? 1 : 0;
    return given;
}

} // namespace cdaudio
