#pragma once
// Reads audio sectors from a drive so that a scratch costs a bounded time.
//
// A drive fails a whole command when one sector in it cannot be read, and each failing command
// takes its time (from a fraction of a second to several seconds on real drives). Reads go in
// commands of up to kCommandSectors; a failing command is tried again sector by sector, and a
// failing sector again while its stretch (the unreadable sectors in a row) has spent less than
// the budget in failed commands, at most kTriesPerSector times. After that the sector and the
// rest of the command are given up: they read as silence from then on without touching the
// drive again, and are counted bad. A good read after the stretch starts the next one afresh.
//
// Units: places are LBAs, one sector is 2352 bytes. Threads: one at a time (the disc's owner).

#include <chrono>
#include <cstdint>
#include <functional>
#include <set>

namespace cdaudio
{

class ScratchReader
{
public:
    using Clock = std::chrono::steady_clock;
    // One drive command: reads `count` sectors from `lba` into `out`, all or nothing.
    using Command = std::function<bool(std::int32_t lba, int count, std::uint8_t *out)>;

    static constexpr int kCommandSectors = 25;
    static constexpr int kTriesPerSector = 5;

    explicit ScratchReader(Command command,
                           std::chrono::milliseconds budget = std::chrono::milliseconds(1000),
                           std::function<Clock::time_point()> now = Clock::now);

    // Fills `count` sectors from `lba`; those given up on are silent. Returns how many of them
    // are silent because they were given up on (now or before).
    int read(std::int32_t lba, int count, std::uint8_t *out);
    bool givenUp(std::int32_t lba) const { return m_givenUp.count(lba) != 0; }
    // A new disc: nothing is known about it.
    void forget();

private:
    bool tryCommand(std::int32_t lba, int count, std::uint8_t *out);
    void readRun(std::int32_t lba, int count, std::uint8_t *out);

    Command m_command;
    std::chrono::milliseconds m_budget;
    std::function<Clock::time_point()> m_now;
    std::set<std::int32_t> m_givenUp;
    Clock::duration m_spent{};      // in failed commands of the current stretch
    std::int32_t m_lastFailed = -1; // the last sector of the last failed command
};

} // namespace cdaudio
