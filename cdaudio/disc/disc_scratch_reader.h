#pragma once
// Reads audio sectors from a drive so that a scratch costs its own sectors, in a bounded time.
//
// A drive fails a whole command when one sector in it cannot be read, and each failing command
// takes its time (from a fraction of a second to several seconds on real drives). Reads go in
// commands of up to kCommandSectors. When one fails, the reader finds the unreadable stretch
// and gives up exactly its sectors, from the first that fails to the last (those between are
// taken as unreadable too: two scratches less than a probe apart play as one):
// - its first: the sector the drive names in the failed command's sense data, else the first
//   that fails on its own, read one by one from the command's start;
// - its last: a probe kProbeSectors past the last sector known bad (each probe that fails
//   doubles the distance), halving down to kProbeSectors, then one by one back from the first
//   sector found readable until one fails.
// Every sector on either side is read. A sector that fails is tried again, up to
// kTriesPerSector times, while the stretch has spent less than a third of the budget in failed
// commands. A scratch shorter than a probe thus costs two failed commands when the drive names
// the sector (three when it does not) and those tries.
// A stretch looks no further once it has spent the budget: the sectors up to the last one known
// bad and the rest of the command are given up, and a command after them that fails too is
// given up whole with as many sectors after it as the stretch has given up so far, until one
// reads. A stretch thus spends at most the budget and the failed command that began under it,
// unless it goes on past what that let the reader see.
// Ahead: paranoia reads up to a hundred sectors past what the engine asks for, so it meets a
// scratch while the engine's read-ahead holds that much less. A stretch met in a read ahead is
// only begun: its first sector is found (with its tries) and given up, and the sectors up to
// its first probe are handed out silent without a read; its end is found once a read that is
// not ahead, or settle(), reaches them, or a command fails meanwhile. The read-ahead thus
// covers the stretch's two failed commands one at a time. Those of the sectors handed out
// silent that read after all say so in handedSilent(), to be read again.
// Given-up sectors read as silence from then on without touching the drive again, and are
// counted bad, until forget().
//
// Units: places are LBAs, one sector is 2352 bytes. Threads: one at a time (the disc's owner).

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>

namespace cdaudio
{

class ScratchReader
{
public:
    using Clock = std::chrono::steady_clock;
    struct Outcome {
        bool read = false;
        std::int32_t failedAt = -1; // a failed command's sector the drive names; -1: it does not
    };
    // One drive command: reads `count` sectors from `lba` into `out`, all or nothing.
    using Command = std::function<Outcome(std::int32_t lba, int count, std::uint8_t *out)>;
    // One past the last audio sector of the track holding `lba`: probes never go there.
    using AudioEnd = std::function<std::int32_t(std::int32_t lba)>;

    static constexpr int kCommandSectors = 25;
    static constexpr int kTriesPerSector = 5;
    static constexpr int kProbeSectors = 75; // a second of audio

    // `budget`: the time a stretch may spend in failed commands (a third of it in tries again).
    ScratchReader(Command command, AudioEnd audioEnd,
                  std::chrono::milliseconds budget = std::chrono::milliseconds(3000),
                  std::function<Clock::time_point()> now = Clock::now);

    // Fills `count` sectors from `lba`; those given up on are silent. Returns how many of them
    // are silent because they were given up on (now or before). `ahead`: read ahead of what is
    // played (paranoia's own read-ahead), so that a stretch met there is only begun (see Ahead).
    int read(std::int32_t lba, int count, std::uint8_t *out, bool ahead = false);
    // Before `lba` is played: the end of a stretch begun ahead that may hold it is found now.
    void settle(std::int32_t lba);
    bool givenUp(std::int32_t lba) const;
    // `lba` reads, but was handed out silent ahead while its stretch was begun: what was handed
    // out then is not its audio.
    bool handedSilent(std::int32_t lba) const;
    // A new disc: nothing is known about it.
    void forget();

private:
    using Ranges = std::map<std::int32_t, std::int32_t>; // first -> last sector

    Outcome tryCommand(std::int32_t lba, int count, std::uint8_t *out);
    bool readSector(std::int32_t lba, std::uint8_t *out, int tried);
    void readRun(std::int32_t lba, int count, std::uint8_t *out, bool ahead);
    std::int32_t stretchEnd(std::int32_t first, std::int32_t commandEnd);
    void settlePending();
    bool pending(std::int32_t lba) const
    {
        return m_pending && lba >= m_pendingFirst && lba <= m_pendingLast;
    }
    bool spent() const { return m_spent >= m_budget; }

    Command m_command;
    AudioEnd m_audioEnd;
    std::chrono::milliseconds m_budget;
    std::function<Clock::time_point()> m_now;
    Ranges m_givenUp;
    Ranges m_handedSilent;
    // The stretch being read: time spent in its failed reads. It stays open, past its last
    // given-up sector, only when it spent the budget before its end was found.
    Clock::duration m_spent{};
    bool m_open = false;
    std::int32_t m_openFrom = 0; // its first given-up sector
    std::int32_t m_openLast = 0; // its last given-up sector
    // A stretch begun ahead: its first sector given up, the sectors to its first probe handed
    // out silent without a read until it is settled; what it had spent by then.
    bool m_pending = false;
    std::int32_t m_pendingFirst = 0;
    std::int32_t m_pendingLast = 0;
    Clock::duration m_pendingSpent{};
};

} // namespace cdaudio
