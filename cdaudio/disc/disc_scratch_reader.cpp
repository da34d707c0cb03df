#include "cdaudio/disc/disc_scratch_reader.h"

#include "cdaudio/time_codes.h"

#include <algorithm>
#include <cstring>

namespace cdaudio
{

ScratchReader::ScratchReader(Command command, std::chrono::milliseconds budget,
                             std::function<Clock::time_point()> now)
    : m_command(std::move(command)), m_budget(budget), m_now(std::move(now))
{
}

void ScratchReader::forget()
{
    m_givenUp.clear();
    m_spent = {};
    m_lastFailed = -1;
}

bool ScratchReader::tryCommand(std::int32_t lba, int count, std::uint8_t *out)
{
    const Clock::time_point start = m_now();
    if (m_command(lba, count, out)) {
        // A good read past the stretch ends it.
        if (lba > m_lastFailed)
            m_spent = {};
        return true;
    }
    m_spent += m_now() - start;
    m_lastFailed = std::max(m_lastFailed, lba + count - 1);
    return false;
}

void ScratchReader::readRun(std::int32_t lba, int count, std::uint8_t *out)
{
    if (tryCommand(lba, count, out))
        return;
    for (int i = 0; i < count; ++i) {
        const std::int32_t at = lba + i;
        std::uint8_t *sector = out + static_cast<std::size_t>(i) * kBytesPerSector;
        bool read = false;
        for (int tries = 0; !read && tries < kTriesPerSector && m_spent < m_budget; ++tries)
            read = tryCommand(at, 1, sector);
        if (read)
            continue;
        for (int rest = i; rest < count; ++rest)
            m_givenUp.insert(lba + rest);
        std::memset(sector, 0, static_cast<std::size_t>(count - i) * kBytesPerSector);
        return;
    }
}

int ScratchReader::read(std::int32_t lba, int count, std::uint8_t *out)
{
    int i = 0;
    while (i < count) {
        std::uint8_t *to = out + static_cast<std::size_t>(i) * kBytesPerSector;
        if (givenUp(lba + i)) {
            std::memset(to, 0, kBytesPerSector);
            ++i;
            continue;
        }
        int run = 1;
        while (run < kCommandSectors && i + run < count && !givenUp(lba + i + run))
            ++run;
        readRun(lba + i, run, to);
        i += run;
    }
    int silent = 0;
    for (int k = 0; k < count; ++k)
        silent += givenUp(lba + k) ? 1 : 0;
    return silent;
}

} // namespace cdaudio
