// READ TOC/PMA/ATIP of the emulated drive: the formatted TOC (format 0), the last session's
// first track (1), the raw TOC's points A0-A2 and the tracks per session (2), CD-Text (5).

#include "cd_text_packs.h"
#include "drive_unit.h"

#include <algorithm>
#include <vector>

namespace emulated_drive
{

std::uint8_t DriveUnit::tocControl(const DriveTrack &track)
{
    // Bit 2: a data track; bit 0: audio with pre-emphasis. Copy permitted (bit 1) and four
    // channels (bit 3) are off on every emulated disc.
    if (!track.audio)
        return 0x04;
    return track.preemphasis ? 0x01 : 0;
}

bool DriveUnit::readToc(MmcCall &call)
{
    const std::uint8_t *cdb = call.cdb;
    const int format = cdb[2] & 0x0F;
    const bool msf = (cdb[1] & 0x02) != 0;
    const auto &tracks = m_state.tracks;
    // Four header bytes: the length, filled in at the end once the size is known, then the first
    // and last track or session number.
    std::vector<std::uint8_t> data(4, 0);
    const auto address = [&data, msf](std::int32_t lba) {
        std::uint8_t a[4]{};
        // In MSF form the first of the four bytes stays 0 and minute, second and frame follow;
        // otherwise the block address takes all four.
        if (msf)
            putMsf(a + 1, lba);
        else
            put32(a, static_cast<std::uint32_t>(lba));
        data.insert(data.end(), a, a + 4);
    };
    // ADR 1 (the Q sub-channel names a place) over the track's CONTROL bits.
    const auto control = [](const DriveTrack &t) {
        return static_cast<std::uint8_t>(0x10 | tocControl(t));
    };
    // A lastSessionStart of 0 or less means a single session; the emulated disc has at most two,
    // split at that address.
    const int sessions = m_state.lastSessionStart > 0 ? 2 : 1;
    const auto sessionOf = [this](const DriveTrack &t) {
        return m_state.lastSessionStart > 0 && t.start >= m_state.lastSessionStart ? 2 : 1;
    };
    if (format == 0) {
        data[2] = static_cast<std::uint8_t>(tracks.front().number);
        data[3] = static_cast<std::uint8_t>(tracks.back().number);
        for (const DriveTrack &t : tracks) {
            // Byte 6 is the first track wanted. The lead-out is added whatever its value, so 0xAA
            // returns the lead-out alone.
            if (t.number < cdb[6])
                continue;
            data.insert(data.end(), {0, control(t), static_cast<std::uint8_t>(t.number), 0});
            address(t.start);
        }
        data.insert(data.end(), {0, 0x10, 0xAA, 0});
        address(m_state.leadout);
    } else if (format == 1) {
        data[2] = 1;
        data[3] = static_cast<std::uint8_t>(sessions);
        // The result is used unchecked, so the last session must have at least one track starting
        // at or after lastSessionStart.
        const auto first = std::find_if(tracks.begin(), tracks.end(), [&](const DriveTrack &t) {
            return sessionOf(t) == sessions;
        });
        data.insert(data.end(), {0, control(*first), static_cast<std::uint8_t>(first->number), 0});
        address(first->start);
    } else if (format == 2) {
        data[2] = 1;
        data[3] = static_cast<std::uint8_t>(sessions);
        for (int session = 1; session <= sessions; ++session) {
            std::vector<const DriveTrack *> in;
            for (const DriveTrack &t : tracks) {
                if (sessionOf(t) == session)
                    in.push_back(&t);
            }
            // The first session's lead-out starts 11400 sectors before the second session's first
            // track, leaving room for lead-out, lead-in and pregap: a start of 200000 gives
            // 188600.
            const std::int32_t end =
                session < sessions ? m_state.lastSessionStart - 11400 : m_state.leadout;
            // Appends one 11-byte raw TOC entry. The track number and running time are zero; the
            // point and its three values carry the information, always in MSF whatever the
            // command's MSF bit says.
            const auto point = [&](std::uint8_t ctrl, int pointNo, std::uint8_t p0, std::uint8_t p1,
                                   std::uint8_t p2) {
                data.insert(data.end(),
                            {static_cast<std::uint8_t>(session), ctrl, 0,
                             static_cast<std::uint8_t>(pointNo), 0, 0, 0, 0, p0, p1, p2});
            };
            const std::uint8_t ctrl = control(*in.front());
            // A0 carries the session's first track number and the disc type, where 0x20 marks the
            // second session as CD-ROM XA. A1 carries the last track number and A2 the lead-out
            // time. All three use the control bits of the session's first track.
            point(ctrl, 0xA0, static_cast<std::uint8_t>(in.front()->number),
                  session == 2 ? 0x20 : 0x00, 0);
            point(ctrl, 0xA1, static_cast<std::uint8_t>(in.back()->number), 0, 0);
            std::uint8_t leadout[3];
            putMsf(leadout, end);
            point(ctrl, 0xA2, leadout[0], leadout[1], leadout[2]);
            for (const DriveTrack *t : in) {
                std::uint8_t at[3];
                putMsf(at, t->start);
                point(control(*t), t->number, at[0], at[1], at[2]);
            }
        }
    } else if (format == 5) {
        pause(m_state.cdTextDelayMs);
        const std::vector<std::uint8_t> packs =
            cdTextPacks(m_state.cdText, tracks.front().number, tracks.back().number);
        // A disc without CD-Text is refused like an unknown format, but only after the delay
        // above.
        if (packs.empty()) {
            call.sense = sense::kInvalidFieldInCdb;
            return false;
        }
        data.insert(data.end(), packs.begin(), packs.end());
    } else {
        call.sense = sense::kInvalidFieldInCdb;
        return false;
    }
    // The length field doesn't count its own two bytes: a one-track format 0 answer has 4 + 8 + 8
    // = 20 bytes and reports 18.
    put16(data.data(), static_cast<unsigned>(data.size() - 2));
    call.answer(data.data(), data.size());
    return true;
}

} // namespace emulated_drive
