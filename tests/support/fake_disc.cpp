/*
 * Simulates a CD drive whose audio samples are computed from their position, so a captured frame
 * can be traced back to its place on the disc. A Drive holds the shared state under one mutex, and
 * a FakeDisc opened from it works on that state through a shared pointer. Held reads sleep on the
 * drive's condition variable, which frees the mutex for other calls until a release. Tray and disc
 * changes reach a FakeDisc through a counter, compared with the value it last saw.
 */
#include "support/fake_disc.h"

#include "cdaudio/disc/disc_units.h"

#include <algorithm>
#include <cstring>

namespace fakedisc
{

using cdaudio::DiscError;
using cdaudio::kBytesPerSector;
using cdaudio::kSampleFramesPerSector;
using cdaudio::MediaState;
using cdaudio::ReadResult;
using cdaudio::Toc;
using cdaudio::TocTrack;

namespace
{
constexpr std::int64_t kLeftSpan = 32767;
}

// Splits the place into remainder and quotient by 32767, each moved one step away from zero. Place
// 40000 gives left 7234 and right -2, which placeOf() turns back into 40000. A place must not be
// negative, and must stay below 32768 × 32767 for the right sample to fit 16 bits.
Frame frameAt(std::int64_t place)
{
    return {static_cast<std::int16_t>(1 + place % kLeftSpan),
            static_cast<std::int16_t>(-1 - place / kLeftSpan)};
}

std::optional<std::int64_t> placeOf(std::int16_t left, std::int16_t right)
{
    // Silence has left 0 and data bytes make left negative, so neither passes as a place.
    if (left <= 0 || right >= 0)
        return std::nullopt;
    return (std::int64_t{-right} - 1) * kLeftSpan + (left - 1);
}

Toc layout(int first, std::int32_t start, const std::vector<std::int32_t> &sectors,
           const std::vector<bool> &data)
{
    Toc toc;
    std::int32_t lba = start;
    for (std::size_t i = 0; i < sectors.size(); ++i) {
        // Tracks past the end of `data` count as audio. Lengths {100, 50} from LBA 0 with data
        // {false, true} give audio at 0, data at 100 and the lead-out at 150.
        const bool isData = i < data.size() && data[i];
        toc.tracks.push_back({first + static_cast<int>(i), lba, sectors[i], !isData});
        lba += sectors[i];
    }
    toc.leadout = lba;
    return toc;
}

// The Disc opened on a Drive; it notices changes by the drive's change counter.
class FakeDisc final : public cdaudio::Disc
{
public:
    explicit FakeDisc(std::shared_ptr<Drive> drive) : m_drive(std::move(drive))
    {
        std::lock_guard lock(m_drive->m_mutex);
        // Changes made before the open are therefore not reported by mediaChanged().
        m_seenChanges = m_drive->m_changes;
    }

    Toc readToc() override
    {
        std::lock_guard lock(m_drive->m_mutex);
        if (m_drive->m_gone)
            throw DiscError("The disc image is gone");
        if (m_drive->m_trayOpen || !m_drive->m_hasDisc)
            throw DiscError("No disc in the drive");
        return m_drive->m_toc;
    }

    ReadResult readAudio(std::int32_t lba, int count, std::span<std::uint8_t> out) override
    {
        std::unique_lock lock(m_drive->m_mutex);
        // Passes are used up only during a hold: after holdReads(2) two reads go through and the
        // third waits. Without a hold the wait returns at once.
        if (m_drive->m_held && m_drive->m_passing > 0) {
            --m_drive->m_passing;
        } else {
            ++m_drive->m_waiting;
            m_drive->m_released.wait(lock, [this] { return !m_drive->m_held; });
            --m_drive->m_waiting;
        }
        // Tested after the wait, so a drive that vanished during the hold makes the released read
        // throw.
        if (m_drive->m_gone)
            throw DiscError("The disc image is gone");
        const Toc &toc = m_drive->m_toc;
        // Cuts the request at the lead-out, then to the whole sectors that fit `out`. With the
        // lead-out at 150, 27 sectors from LBA 140 become 10.
        count = std::clamp(toc.leadout - lba, 0, count);
        count = std::min(count, static_cast<int>(out.size() / kBytesPerSector));
        ReadResult result;
        const bool noDisc = m_drive->m_trayOpen || !m_drive->m_hasDisc;
        for (int i = 0; i < count; ++i) {
            const std::int32_t sector = lba + i;
            // Leaves before the sector is counted: five sectors from LBA 8 with the cut at 10
            // return 2.
            if (m_drive->m_truncatedAt && sector >= *m_drive->m_truncatedAt)
                break;
            std::uint8_t *bytes = out.data() + static_cast<std::size_t>(i) * kBytesPerSector;
            ++result.sectors;
            // A bad sector still counts as returned, filled with zeros. This test comes first, so
            // an unreadable data sector does not add to m_dataSectorsRead.
            if (noDisc || unreadable(sector)) {
                std::memset(bytes, 0, kBytesPerSector);
                ++result.badSectors;
            } else if (!audioAt(sector)) {
                std::memset(bytes, kDataByte, kBytesPerSector);
                ++m_drive->m_dataSectorsRead;
            } else {
                fillAudio(sector, bytes);
            }
        }
        m_drive->m_sectorsRead += result.sectors;
        return result;
    }

    MediaState mediaState() override
    {
        std::lock_guard lock(m_drive->m_mutex);
        if (m_drive->m_gone)
            return MediaState::Gone;
        if (m_drive->m_trayOpen)
            return MediaState::TrayOpen;
        return m_drive->m_hasDisc ? MediaState::Ready : MediaState::NoDisc;
    }

    bool mediaChanged() override
    {
        std::lock_guard lock(m_drive->m_mutex);
        // Reports and clears: several changes since the last call give one true. The seen count
        // belongs to this FakeDisc, so another one on the same drive still gets its own report.
        const bool changed = m_seenChanges != m_drive->m_changes;
        m_seenChanges = m_drive->m_changes;
        return changed;
    }

    cdaudio::DiscTitles readTitles() override
    {
        std::unique_lock lock(m_drive->m_mutex);
        m_drive->m_titlesWaiting = m_drive->m_titlesHeld;
        m_drive->m_released.wait(lock, [this] { return !m_drive->m_titlesHeld; });
        m_drive->m_titlesWaiting = false;
        ++m_drive->m_titleReads;
        return m_drive->m_titles;
    }

    bool canEject() const override { return !m_drive->m_image; }

    void eject() override
    {
        std::lock_guard lock(m_drive->m_mutex);
        if (m_drive->m_image) {
            ++m_drive->m_refusedEjects;
            throw DiscError("An image cannot be ejected");
        }
        ++m_drive->m_ejects;
        m_drive->m_trayOpen = true;
        ++m_drive->m_changes;
    }

    void setReadSpeed(int speed) override
    {
        std::lock_guard lock(m_drive->m_mutex);
        m_drive->m_readSpeed = speed;
    }

    std::string name() const override { return m_drive->m_image ? "fake.cue" : "/dev/fake"; }

private:
    // With the drive's mutex held.
    bool unreadable(std::int32_t sector) const
    {
        return std::any_of(m_drive->m_unreadable.begin(), m_drive->m_unreadable.end(),
                           [sector](const auto &range) {
                               return sector >= range.first && sector < range.first + range.second;
                           });
    }
    bool audioAt(std::int32_t sector) const
    {
        for (const TocTrack &track : m_drive->m_toc.tracks) {
            if (sector >= track.start && sector < track.start + track.sectors)
                return track.audio;
        }
        return true; // before the first track: pregap audio
    }
    static void fillAudio(std::int32_t sector, std::uint8_t *bytes)
    {
        // Sector 1 starts at place 588, whose samples 589 and -1 become the bytes 4D 02 FF FF.
        const std::int64_t first = std::int64_t{sector} * kSampleFramesPerSector;
        for (int f = 0; f < kSampleFramesPerSector; ++f) {
            const Frame frame = frameAt(first + f);
            const auto left = static_cast<std::uint16_t>(frame.left);
            const auto right = static_cast<std::uint16_t>(frame.right);
            std::uint8_t *p = bytes + f * 4;
            p[0] = static_cast<std::uint8_t>(left & 0xFF);
            p[1] = static_cast<std::uint8_t>(left >> 8);
            p[2] = static_cast<std::uint8_t>(right & 0xFF);
            p[3] = static_cast<std::uint8_t>(right >> 8);
        }
    }

    std::shared_ptr<Drive> m_drive;
    std::uint64_t m_seenChanges = 0;
};

std::shared_ptr<Drive> Drive::create(Toc toc, bool image)
{
    return std::make_shared<Drive>(std::move(toc), image);
}

Drive::Drive(Toc toc, bool image) : m_toc(std::move(toc)), m_image(image) {}

std::function<std::unique_ptr<cdaudio::Disc>()> Drive::opener()
{
    // The lambda keeps the drive alive and looks at m_openFailure on every open, so failOpen()
    // also affects openers handed out earlier.
    return [drive = shared_from_this()]() -> std::unique_ptr<cdaudio::Disc> {
        {
            // This lock must end before the FakeDisc is built: its constructor takes the same
            // mutex, which is not recursive.
            std::lock_guard lock(drive->m_mutex);
            if (!drive->m_openFailure.empty())
                throw DiscError(drive->m_openFailure);
        }
        return std::make_unique<FakeDisc>(drive);
    };
}

void Drive::failOpen(std::string reason)
{
    std::lock_guard lock(m_mutex);
    m_openFailure = std::move(reason);
}

void Drive::setUnreadable(std::int32_t lba, std::int32_t count)
{
    std::lock_guard lock(m_mutex);
    m_unreadable.emplace_back(lba, count);
}

void Drive::truncate(std::int32_t lba)
{
    std::lock_guard lock(m_mutex);
    m_truncatedAt = lba;
}

// Does not wake held reads; they sleep until releaseReads() and then throw.
void Drive::vanish()
{
    std::lock_guard lock(m_mutex);
    m_gone = true;
    ++m_changes;
}

void Drive::openTray()
{
    std::lock_guard lock(m_mutex);
    m_trayOpen = true;
    ++m_changes;
}

void Drive::closeTray()
{
    std::lock_guard lock(m_mutex);
    m_trayOpen = false;
    ++m_changes;
}

void Drive::removeDisc()
{
    std::lock_guard lock(m_mutex);
    m_hasDisc = false;
    ++m_changes;
}

// One locked step and one counted change, so no reader sees the new table with the old tray state.
// Faults from setUnreadable() and truncate() stay in force for the new disc.
void Drive::insert(Toc toc)
{
    std::lock_guard lock(m_mutex);
    m_toc = std::move(toc);
    m_hasDisc = true;
    m_trayOpen = false;
    ++m_changes;
}

void Drive::setTitles(cdaudio::DiscTitles titles)
{
    std::lock_guard lock(m_mutex);
    m_titles = std::move(titles);
}

void Drive::holdTitles()
{
    std::lock_guard lock(m_mutex);
    m_titlesHeld = true;
}

void Drive::releaseTitles()
{
    {
        std::lock_guard lock(m_mutex);
        m_titlesHeld = false;
    }
    m_released.notify_all();
}

bool Drive::titlesWaiting() const
{
    std::lock_guard lock(m_mutex);
    return m_titlesWaiting;
}

int Drive::titleReads() const
{
    std::lock_guard lock(m_mutex);
    return m_titleReads;
}

void Drive::holdReads(int after)
{
    std::lock_guard lock(m_mutex);
    m_held = true;
    m_passing = after;
}

void Drive::releaseReads()
{
    {
        std::lock_guard lock(m_mutex);
        m_held = false;
    }
    // Title reads sleep on the same condition variable; each waiter rechecks its own flag, so a
    // wake-up meant for the other kind does no harm.
    m_released.notify_all();
}

int Drive::waitingReads() const
{
    std::lock_guard lock(m_mutex);
    // Just after a release, woken reads may not yet have lowered m_waiting; testing m_held keeps
    // them from being reported as waiting.
    return m_held ? m_waiting : 0;
}

int Drive::readSpeed() const
{
    std::lock_guard lock(m_mutex);
    return m_readSpeed;
}

std::int64_t Drive::dataSectorsRead() const
{
    std::lock_guard lock(m_mutex);
    return m_dataSectorsRead;
}

std::int64_t Drive::sectorsRead() const
{
    std::lock_guard lock(m_mutex);
    return m_sectorsRead;
}

int Drive::ejects() const
{
    std::lock_guard lock(m_mutex);
    return m_ejects;
}

int Drive::refusedEjects() const
{
    std::lock_guard lock(m_mutex);
    return m_refusedEjects;
}

} // namespace fakedisc
