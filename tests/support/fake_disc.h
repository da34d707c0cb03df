#pragma once
// A fake Disc for engine tests: a table of tracks whose audio names its own place, a tray, and
// faults on demand (unreadable sectors, a truncated image, a vanished drive, an open tray, a
// swapped disc, reads that hang until released).
//
// Drive is the drive (or image file) and outlives every open; FakeDisc, made by opener(), is the
// cdaudio::Disc opened on it. Every Drive member may be called from any thread while a
// FakeDisc reads on another.

#include "cdaudio/disc/disc.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace fakedisc
{

// The stereo frame a fake disc holds at `place` (LBA × 588 + frame within the sector). Left and
// right together name the place, and neither is ever 0, so digital silence stands out.
struct Frame {
    std::int16_t left = 0;
    std::int16_t right = 0;
};
Frame frameAt(std::int64_t place);
// The place a captured frame came from, or nothing for silence and data bytes.
std::optional<std::int64_t> placeOf(std::int16_t left, std::int16_t right);
// Every byte of a data track's sectors, as the disc returns it.
inline constexpr std::uint8_t kDataByte = 0xD5;

// Tracks numbered from `first`, laid out back to back from LBA `start`, with these lengths in
// sectors; `data` marks data tracks by index. The lead-out follows the last.
cdaudio::Toc layout(int first, std::int32_t start, const std::vector<std::int32_t> &sectors,
                    const std::vector<bool> &data = {});

class Drive : public std::enable_shared_from_this<Drive>
{
public:
    static std::shared_ptr<Drive> create(cdaudio::Toc toc, bool image = true);
    explicit Drive(cdaudio::Toc toc, bool image); // use create()

    // Opens a FakeDisc on this drive; throws DiscError while failOpen() holds.
    std::function<std::unique_ptr<cdaudio::Disc>()> opener();

    void failOpen(std::string reason); // empty: opens work again
    void setUnreadable(std::int32_t lba, std::int32_t count);
    // The image ends at `lba`: reads from there come back short, against the Disc contract.
    void truncate(std::int32_t lba);
    void vanish(); // the drive or image is gone: mediaState() Gone, reads throw
    void openTray();
    void closeTray();
    void removeDisc();
    void insert(cdaudio::Toc toc); // another disc, tray closed
    // readAudio() waits until releaseReads(), once `after` more reads have gone through.
    void holdReads(int after = 0);
    void releaseReads();
    int waitingReads() const; // reads now waiting for releaseReads()
    // What readTitles() hands out (none at first); while held, it waits until releaseTitles(),
    // as a drive slow to read its CD-Text does.
    void setTitles(cdaudio::DiscTitles titles);
    void holdTitles();
    void releaseTitles();
    bool titlesWaiting() const; // a readTitles() now waits for releaseTitles()
    int titleReads() const;     // readTitles() calls that returned

    int readSpeed() const;                // last setReadSpeed(), 0 before any
    std::int64_t dataSectorsRead() const; // sectors of data tracks handed out
    std::int64_t sectorsRead() const;     // all sectors handed out
    int ejects() const;
    int refusedEjects() const; // asked of an image, which cannot eject

private:
    friend class FakeDisc;

    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    cdaudio::Toc m_toc;
    bool m_image;
    bool m_hasDisc = true;
    bool m_trayOpen = false;
    bool m_gone = false;
    bool m_held = false;
    cdaudio::DiscTitles m_titles;
    bool m_titlesHeld = false;
    bool m_titlesWaiting = false;
    int m_titleReads = 0;
    int m_waiting = 0;
    int m_passing = 0; // reads let through before the hold
    std::string m_openFailure;
    std::vector<std::pair<std::int32_t, std::int32_t>> m_unreadable; // first, count
    std::optional<std::int32_t> m_truncatedAt;
    std::uint64_t m_changes = 0; // bumped by every tray or disc change
    int m_readSpeed = 0;
    std::int64_t m_dataSectorsRead = 0;
    std::int64_t m_sectorsRead = 0;
    int m_ejects = 0;
    int m_refusedEjects = 0;
};

} // namespace fakedisc
