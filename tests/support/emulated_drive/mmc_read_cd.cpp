// READ CD of the emulated drive: audio sectors whole, data sectors whole or as Mode 1 user data,
// from the disc image or the generator's pattern; bad and flaky sectors fail as a scratch does.

#include "drive_unit.h"
#include "tools/disc_image_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <span>

namespace emulated_drive
{

namespace
{

constexpr int kSector = discimage::kSectorBytes;

} // namespace

// On success the function sets bytes to the length written, which can reach kSector, so out must
// have room for a whole sector even when only user data is wanted. On false, failure holds the
// reason and out and bytes are unchanged.
bool DriveUnit::fillSector(std::int32_t lba, int type, int flags, std::uint8_t *out, int &bytes,
                           Sense &failure)
{
    const int index = trackIndexAt(lba);
    if (lba < 0 || lba >= m_state.leadout || index < 0) {
        failure = sense::kLbaOutOfRange;
        return false;
    }
    const bool audio = m_state.tracks[static_cast<std::size_t>(index)].audio;
    // Expected sector type: 0 any, 1 CD-DA, 2 Mode 1.
    if ((type == 1 && !audio) || (type == 2 && audio)) {
        failure = sense::kIllegalModeForTrack;
        return false;
    }
    std::uint8_t raw[kSector];
    if (m_imageFd >= 0) {
        const ssize_t got = ::pread(m_imageFd, raw, kSector, static_cast<off_t>(lba) * kSector);
        // A short or failed read of the image turns into a sector of zeros, not a read error.
        if (got != kSector)
            std::memset(raw, 0, kSector);
    } else if (audio) {
        discimage::fillAudioSector(lba, std::span<std::uint8_t, kSector>(raw, kSector));
    } else {
        discimage::fillDataSector(lba, std::span<std::uint8_t, kSector>(raw, kSector));
    }
    // The five high bits ask for sync, header, user data and error correction together. A data
    // sector is returned whole only if all are set: 0xF8 gives kSector bytes, 0x10 gives 2048.
    if (audio || (flags & 0xF8) == 0xF8) {
        std::memcpy(out, raw, kSector);
        bytes = kSector;
    } else {
        std::memcpy(out, raw + 16, 2048); // Mode 1 user data
        bytes = 2048;
    }
    return true;
}

bool DriveUnit::readCd(MmcCall &call)
{
    const std::uint8_t *cdb = call.cdb;
    const auto lba = static_cast<std::int32_t>(static_cast<std::uint32_t>(cdb[2]) << 24 |
                                               static_cast<std::uint32_t>(cdb[3]) << 16 |
                                               static_cast<std::uint32_t>(cdb[4]) << 8 | cdb[5]);
    const int count = cdb[6] << 16 | cdb[7] << 8 | cdb[8];
    const int type = (cdb[1] >> 2) & 0x07;
    call.note = " " + std::to_string(lba) + " " + std::to_string(count);
    // The whole range is checked before anything is copied, so a bad sector late in the range
    // fails the command with no data delivered. A count of 0 skips both loops and succeeds.
    for (int i = 0; i < count; ++i) {
        const std::int32_t at = lba + i;
        const bool bad = std::find(m_state.badSectors.begin(), m_state.badSectors.end(), at) !=
                         m_state.badSectors.end();
        bool flaky = false;
        if (std::find(m_state.flakySectors.begin(), m_state.flakySectors.end(), at) !=
            m_state.flakySectors.end())
            flaky = m_flakyFailed[at]++ < m_state.flakyFailures;
        if (bad || flaky) {
            pause(m_state.failedReadMs);
            call.sense = sense::kUncorrectableRead;
            if (m_state.namesFailedSector)
                call.sense.information = at;
            return false;
        }
    }
    m_timing.read(m_state, count);
    unsigned offset = 0;
    for (int i = 0; i < count; ++i) {
        std::uint8_t sector[kSector];
        int bytes = 0;
        if (!fillSector(lba + i, type, cdb[9], sector, bytes, call.sense))
            return false;
        // Copies no more than the room left in the caller's buffer: with 3000 bytes and 2048-byte
        // sectors, the second copy is 952 bytes. offset never exceeds call.size, so the
        // subtraction can't wrap.
        const unsigned n = std::min<unsigned>(static_cast<unsigned>(bytes), call.size - offset);
        if (n > 0)
            std::memcpy(call.out + offset, sector, n);
        offset += n;
        if (offset >= call.size)
            break;
    }
    return true;
}

} // namespace emulated_drive
