// The MMC commands of the emulated drive: the table of those it knows, CDROM_SEND_PACKET's way
// through it (who may send what, unit attention, CHECK CONDITION), and the small commands. READ
// TOC/PMA/ATIP is in mmc_read_toc.cpp, READ CD in mmc_read_cd.cpp.

#include "drive_unit.h"

#include <linux/cdrom.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace emulated_drive
{

using U = DriveUnit;

// Every command a CD player's path sends, and those the kernel lets a user without
// CAP_SYS_RAWIO send; any other fails EPERM for that user, and as an invalid opcode for root.
// clang-format off
const DriveUnit::MmcCommand DriveUnit::s_mmcCommands[] = {
    // opcode                            logged as           handler            needs access  attention
    {GPCMD_TEST_UNIT_READY,               "TEST_UNIT_READY",  &U::testUnitReady, Disc, Reader, Takes},
    {GPCMD_REQUEST_SENSE,                 "REQUEST_SENSE",    &U::requestSense,  None, Reader, Leaves},
    {GPCMD_INQUIRY,                       "INQUIRY",          &U::inquiry,       None, Reader, Leaves},
    {kModeSense6,                         "MODE_SENSE_6",     &U::modeSense,     None, Reader, Takes},
    {GPCMD_MODE_SENSE_10,                 "MODE_SENSE_10",    &U::modeSense,     None, Reader, Takes},
    {GPCMD_START_STOP_UNIT,               "START_STOP_UNIT",  &U::startStopUnit, None, Reader, Takes},
    {GPCMD_PREVENT_ALLOW_MEDIUM_REMOVAL,  "PREVENT_ALLOW",    &U::preventAllow,  None, Writer, Takes},
    {GPCMD_READ_CDVD_CAPACITY,            "READ_CAPACITY",    &U::readCapacity,  Disc, Reader, Takes},
    {GPCMD_READ_TOC_PMA_ATIP,             "READ_TOC",         &U::readToc,       Disc, Reader, Takes},
    {GPCMD_GET_EVENT_STATUS_NOTIFICATION, "GET_EVENT_STATUS", &U::eventStatus,   None, Reader, Leaves},
    {GPCMD_SET_SPEED,                     "SET_CD_SPEED",     &U::setSpeed,      None, Writer, Takes},
    {GPCMD_READ_CD,                       "READ_CD",          &U::readCd,        Disc, Reader, Takes},
    // Not emulated: they fail as invalid opcodes, but only where the kernel lets them through.
    {GPCMD_READ_10,                       nullptr,            nullptr,           None, Reader, Takes},
    {GPCMD_READ_SUBCHANNEL,               nullptr,            nullptr,           None, Reader, Takes},
    {GPCMD_GET_CONFIGURATION,             nullptr,            nullptr,           None, Reader, Takes},
    {GPCMD_READ_DISC_INFO,                nullptr,            nullptr,           None, Reader, Takes},
    {GPCMD_READ_TRACK_RZONE_INFO,         nullptr,            nullptr,           None, Reader, Takes},
    {GPCMD_GET_PERFORMANCE,               nullptr,            nullptr,           None, Reader, Takes},
    {GPCMD_READ_CD_MSF,                   nullptr,            nullptr,           None, Reader, Takes},
    {GPCMD_MODE_SELECT_10,                nullptr,            nullptr,           None, Writer, Takes},
    {GPCMD_SET_STREAMING,                 nullptr,            nullptr,           None, Writer, Takes},
};
// clang-format on

const DriveUnit::MmcCommand *DriveUnit::mmcCommand(std::uint8_t opcode)
{
    // An opcode outside the table gives null, which packet treats as RawIo and Takes, and command
    // as an invalid opcode.
    const auto row = std::find_if(std::begin(s_mmcCommands), std::end(s_mmcCommands),
                                  [opcode](const MmcCommand &c) { return c.opcode == opcode; });
    return row == std::end(s_mmcCommands) ? nullptr : row;
}

// Runs the checks in a fixed order: permission, then attention, then the command itself. A command
// refused with EPERM therefore leaves a pending attention in place and the last sense unchanged.
// It works on m_state as the last refresh left it.
int DriveUnit::packet(void *arg, bool writable)
{
    auto *cgc = static_cast<cdrom_generic_command *>(arg);
    const std::uint8_t op = cgc->cmd[0];
    const MmcCommand *row = mmcCommand(op);
    std::string line;
    if (row != nullptr && row->logName != nullptr) {
        line = row->logName;
    } else {
        char name[8];
        std::snprintf(name, sizeof name, "MMC %02x", op);
        line = name;
    }
    const Access access = row != nullptr ? row->access : RawIo;
    // For a user who is not root, a Writer command passes only on a writable descriptor and a
    // RawIo command never does: SET_CD_SPEED on a read-only descriptor gives EPERM.
    if (m_state.notRoot && access != Reader && !(writable && access == Writer)) {
        log(line + " -> EPERM");
        errno = EPERM;
        return -1;
    }
    MmcCall call;
    call.cdb = cgc->cmd;
    call.out = cgc->buffer;
    call.size = cgc->buflen;
    bool ok = false;
    const Attention attention = row != nullptr ? row->attention : Takes;
    // The test of the row comes first because takeAttention clears what it finds; a command that
    // Leaves the attention must not call it. A command that takes it never reaches its handler.
    if (attention == Takes && takeAttention())
        call.sense = sense::kMediumMayHaveChanged;
    else
        ok = command(row, call);
    char result[32];
    if (ok)
        std::snprintf(result, sizeof result, " -> ok");
    else
        std::snprintf(result, sizeof result, " -> %x/%02x/%02x", call.sense.key, call.sense.asc,
                      call.sense.ascq);
    // Logged after the handler has run, since the handler may add the note, and before errno is
    // set, since logging may change it.
    log(line + call.note + result);
    if (ok) {
        cgc->stat = 0;
        return 0;
    }
    // Kept for a later REQUEST SENSE, which hands it over and clears it.
    m_lastSense = call.sense;
    if (cgc->sense != nullptr) {
        auto *raw = reinterpret_cast<std::uint8_t *>(cgc->sense);
        // putSenseData writes only the fields it knows, so the rest of the caller's buffer is
        // zeroed first.
        std::memset(raw, 0, sizeof(request_sense));
        putSenseData(raw, call.sense);
    }
    cgc->stat = 2; // CHECK CONDITION
    // EIO with a filled sense tells a command the drive failed from one refused with EPERM, which
    // leaves stat and sense untouched.
    errno = EIO;
    return -1;
}

bool DriveUnit::command(const MmcCommand *row, MmcCall &call)
{
    // Handlers can rely on a zeroed answer; a caller with no buffer is skipped here.
    if (call.out != nullptr)
        std::memset(call.out, 0, call.size);
    if (row == nullptr || row->handler == nullptr) {
        call.sense = sense::kInvalidOpcode;
        return false;
    }
    // Readiness is checked here once, so handlers of Disc rows may assume a ready medium. An
    // unknown opcode has already failed above, whatever the tray holds. A handler that returns
    // false must set call.sense itself.
    if (row->needs == Disc && medium() != Medium::Ready) {
        call.sense = notReadySense();
        return false;
    }
    return (this->*row->handler)(call);
}

bool DriveUnit::testUnitReady(MmcCall &)
{
    return true; // the table's Disc said whether it is
}

bool DriveUnit::requestSense(MmcCall &call)
{
    std::uint8_t data[kSenseDataSize]{};
    putSenseData(data, m_lastSense);
    call.answer(data, sizeof data);
    // A failure is reported once: a second REQUEST SENSE with no failure between them answers key
    // 0.
    m_lastSense = {};
    return true;
}

bool DriveUnit::inquiry(MmcCall &call)
{
    std::uint8_t data[36]{};
    data[0] = 0x05; // CD/DVD device
    data[1] = 0x80; // removable
    data[2] = 0x05;
    data[3] = 0x02;
    // The bytes that follow this one: 36 - 5. The text fields below are padded with spaces to
    // their fixed widths and carry no terminator.
    data[4] = 31;
    std::memcpy(data + 8, "VINORA  ", 8);
    std::memcpy(data + 16, "EMULATED CD-ROM ", 16);
    std::memcpy(data + 32, "1.0 ", 4);
    call.answer(data, sizeof data);
    return true;
}

// Only the CD capabilities page (0x2A), alone or among all pages (0x3F).
bool DriveUnit::modeSense(MmcCall &call)
{
    // The mask drops the top two bits, the page control, so current, changeable and default values
    // all get the same answer.
    const int page = call.cdb[2] & 0x3F;
    if (page != 0x2A && page != 0x3F) {
        call.sense = sense::kInvalidFieldInCdb;
        return false;
    }
    const bool ten = call.cdb[0] == GPCMD_MODE_SENSE_10;
    // Sized for the longer, 8-byte header; the 6-byte command uses only 4 + 28 = 32 of these
    // bytes.
    std::uint8_t data[8 + 28]{};
    const int header = ten ? 8 : 4;
    std::uint8_t *p = data + header;
    p[0] = 0x2A;
    // The page's length without its first two bytes: 28 - 2.
    p[1] = 26;
    p[2] = 0x03; // reads CD-R and CD-RW
    p[4] = 0x01; // plays audio
    p[5] = 0x03; // CD-DA commands, accurate stream
    // Only Unsupported hides the eject capability; a drive that refuses to eject still claims it.
    p[6] = static_cast<std::uint8_t>(0x20 | 0x01 |
                                     (m_state.eject != EjectRule::Unsupported ? 0x08 : 0));
    const int selected = m_timing.selectedSpeed();
    put16(p + 8, static_cast<unsigned>(m_state.maxSpeed * 176));
    // Speeds are given in kB/s: 24x is 24 * 176 = 4224. A selection of 0 means the fastest, so the
    // maximum is reported.
    put16(p + 14, static_cast<unsigned>((selected > 0 ? selected : m_state.maxSpeed) * 176));
    const int length = header + 28;
    // The length field does not count itself: 36 - 2 = 34 in the two-byte form, 32 - 1 = 31 in the
    // one-byte form.
    if (ten)
        put16(data, static_cast<unsigned>(length - 2));
    else
        data[0] = static_cast<std::uint8_t>(length - 1);
    call.answer(data, static_cast<std::size_t>(length));
    return true;
}

bool DriveUnit::eventStatus(MmcCall &call)
{
    if (!m_state.eventStatus) {
        call.sense = sense::kInvalidOpcode;
        return false;
    }
    std::uint8_t data[8]{};
    put16(data, 6);
    data[2] = 0x04; // media class
    data[3] = 0x10; // supports media class
    // This has its own seen counter, so reporting the event here does not use it up for
    // CDROM_MEDIA_CHANGED. Changes between two polls merge into the last: a tray opened and closed
    // again shows only code 2. With no change the code stays 0.
    if (m_seenEvents != m_state.changes) {
        data[4] = static_cast<std::uint8_t>(m_state.mediaEvent);
        m_seenEvents = m_state.changes;
    }
    // The disc bit needs a closed tray but not a ready disc, so it is already set during spin-up.
    data[5] = static_cast<std::uint8_t>((m_state.trayOpen ? 0x01 : 0) |
                                        (m_state.discIn && !m_state.trayOpen ? 0x02 : 0));
    call.answer(data, sizeof data);
    return true;
}

bool DriveUnit::startStopUnit(MmcCall &call)
{
    const bool loadEject = (call.cdb[4] & 0x02) != 0;
    const bool start = (call.cdb[4] & 0x01) != 0;
    // Without the load/eject bit the command only starts or stops the disc, which changes nothing
    // here. Byte 4 as 2 opens the tray, as 3 closes it.
    if (!loadEject)
        return true;
    if (m_state.eject == EjectRule::Unsupported) {
        call.sense = sense::kInvalidFieldInCdb;
        return false;
    }
    // Refused blocks opening only; closing still works.
    if (m_state.eject == EjectRule::Refused && !start) {
        call.sense = sense::kRemovalPrevented;
        return false;
    }
    setTray(!start);
    return true;
}

bool DriveUnit::preventAllow(MmcCall &)
{
    return true; // the door's lock is not emulated
}

bool DriveUnit::readCapacity(MmcCall &call)
{
    std::uint8_t data[8];
    // The answer is the last sector, not the count: a leadout of 15000 gives 14999. The block size
    // is 2048 even for an audio disc.
    put32(data, static_cast<std::uint32_t>(m_state.leadout - 1));
    put32(data + 4, 2048);
    call.answer(data, sizeof data);
    return true;
}

bool DriveUnit::setSpeed(MmcCall &call)
{
    // The read speed in kB/s; 0xFFFF asks for the fastest.
    const unsigned kbs = static_cast<unsigned>(call.cdb[2] << 8 | call.cdb[3]);
    // Whole division turns kB/s into a multiple of 1x: 1408 gives 8, and 706, just over 4 * 176,
    // gives 4.
    m_timing.selectSpeed(kbs >= 0xFFFF ? 0 : static_cast<int>(kbs / 176));
    // Puts the speed chosen in the log, as in "SET_CD_SPEED 8 -> ok", with 0 for the fastest.
    call.note = " " + std::to_string(m_timing.selectedSpeed());
    return true;
}

} // namespace emulated_drive
