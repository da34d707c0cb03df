// The Linux CD-ROM ioctls of the emulated drive, as the sr driver answers them: status, TOC,
// tray and speed; CDROM_SEND_PACKET goes on to the MMC commands (mmc_commands.cpp).

#include "drive_unit.h"

#include <linux/cdrom.h>
#include <scsi/scsi.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace emulated_drive
{

namespace
{

const char *ioctlName(unsigned long request)
{
    switch (request) {
    case CDROM_GET_CAPABILITY:
        return "CDROM_GET_CAPABILITY";
    case CDROM_DRIVE_STATUS:
        return "CDROM_DRIVE_STATUS";
    case CDROM_DISC_STATUS:
        return "CDROM_DISC_STATUS";
    case CDROMREADTOCHDR:
        return "CDROMREADTOCHDR";
    case CDROMREADTOCENTRY:
        return "CDROMREADTOCENTRY";
    case CDROMMULTISESSION:
        return "CDROMMULTISESSION";
    case CDROM_MEDIA_CHANGED:
        return "CDROM_MEDIA_CHANGED";
    case CDROMEJECT:
        return "CDROMEJECT";
    case CDROMCLOSETRAY:
        return "CDROMCLOSETRAY";
    case CDROM_SELECT_SPEED:
        return "CDROM_SELECT_SPEED";
    case CDROM_LOCKDOOR:
        return "CDROM_LOCKDOOR";
    case CDROM_SEND_PACKET:
        return "CDROM_SEND_PACKET";
    case SCSI_IOCTL_GET_IDLUN:
        return "SCSI_IOCTL_GET_IDLUN";
    case SCSI_IOCTL_GET_BUS_NUMBER:
        return "SCSI_IOCTL_GET_BUS_NUMBER";
    default:
        return "IOCTL";
    }
}

} // namespace

// Answers one request under the mutex, against the state as refresh() leaves it. An unplugged
// drive fails everything with ENODEV before anything else is looked at. Packets branch off next,
// before takeAttention(), so a unit attention that is pending is not cleared here on their behalf.
// Failures return -1 with errno set, as ioctl(2) does; other results are the value the request
// defines.
int DriveUnit::ioctl(unsigned long request, void *arg, bool writable)
{
    const std::lock_guard lock(m_mutex);
    refresh();
    // Sets errno after logging, so that nothing the logging does can overwrite the value the
    // caller reads.
    const auto fail = [this, request](int error, const char *text) {
        log(std::string(ioctlName(request)) + " -> " + text);
        errno = error;
        return -1;
    };
    if (m_state.unplugged)
        return fail(ENODEV, "ENODEV");
    if (request == CDROM_SEND_PACKET)
        return packet(arg, writable);
    const Medium now = medium();
    const bool ready = now == Medium::Ready;
    const bool canEject = m_state.eject != EjectRule::Unsupported;
    // The speed is logged as a number because it travels in the argument itself. The media-changed
    // and drive-status requests are left out here since their cases below log them together with
    // the answer.
    if (request == CDROM_SELECT_SPEED) {
        log("CDROM_SELECT_SPEED " + std::to_string(reinterpret_cast<std::intptr_t>(arg)));
    } else if (request != CDROM_MEDIA_CHANGED && request != CDROM_DRIVE_STATUS) {
        char line[48];
        std::snprintf(line, sizeof line, "%s %lx", ioctlName(request), request);
        log(line);
    }
    // The kernel's own commands clear a pending unit attention and retry.
    takeAttention();
    switch (request) {
    // The tray bits depend only on Unsupported: a drive whose eject rule is Refused still claims
    // it can open, and fails when asked to.
    case CDROM_GET_CAPABILITY:
        return CDC_LOCK | CDC_SELECT_SPEED | CDC_MEDIA_CHANGED | CDC_PLAY_AUDIO | CDC_DRIVE_STATUS |
               CDC_GENERIC_PACKET | (canEject ? CDC_OPEN_TRAY | CDC_CLOSE_TRAY : 0);
    case CDROM_DRIVE_STATUS: {
        // A disc that is still becoming ready counts as CDS_DRIVE_NOT_READY only when eventStatus
        // is off; with it on, the answer is already CDS_DISC_OK, although the TOC requests below
        // still fail with ENOMEDIUM.
        const int status = now == Medium::TrayOpen ? CDS_TRAY_OPEN
                           : now == Medium::NoDisc ? CDS_NO_DISC
                           : now == Medium::BecomingReady && !m_state.eventStatus
                               ? CDS_DRIVE_NOT_READY
                               : CDS_DISC_OK;
        log("CDROM_DRIVE_STATUS -> " + std::to_string(status));
        return status;
    }
    case CDROM_MEDIA_CHANGED: {
        // Compares the state's change counter with the one last reported, then remembers it. If
        // the counter goes from 3 to 5, the next call answers 1 once and the one after it 0,
        // however many changes lay between.
        const bool changed = m_seenChanges != m_state.changes;
        m_seenChanges = m_state.changes;
        log(std::string("CDROM_MEDIA_CHANGED -> ") + (changed ? "1" : "0"));
        return changed ? 1 : 0;
    }
    case CDROM_DISC_STATUS: {
        // A disc that is still becoming ready is reported as no disc here, unlike in
        // CDROM_DRIVE_STATUS.
        if (!ready)
            return now == Medium::TrayOpen ? CDS_TRAY_OPEN : CDS_NO_DISC;
        const bool anyData = std::any_of(m_state.tracks.begin(), m_state.tracks.end(),
                                         [](const DriveTrack &t) { return !t.audio; });
        const bool anyAudio = std::any_of(m_state.tracks.begin(), m_state.tracks.end(),
                                          [](const DriveTrack &t) { return t.audio; });
        // With neither kind present, as with an empty track list, the result falls through to
        // CDS_AUDIO.
        return anyData && anyAudio ? CDS_MIXED : anyData ? CDS_DATA_1 : CDS_AUDIO;
    }
    case CDROMREADTOCHDR: {
        if (!ready || m_state.tracks.empty())
            return fail(ENOMEDIUM, "ENOMEDIUM");
        auto *header = static_cast<cdrom_tochdr *>(arg);
        // Takes the first and last list entries, so the tracks must be kept in ascending order of
        // number.
        header->cdth_trk0 = static_cast<__u8>(m_state.tracks.front().number);
        header->cdth_trk1 = static_cast<__u8>(m_state.tracks.back().number);
        return 0;
    }
    case CDROMREADTOCENTRY: {
        if (!ready || m_state.tracks.empty())
            return fail(ENOMEDIUM, "ENOMEDIUM");
        auto *entry = static_cast<cdrom_tocentry *>(arg);
        // The lead-out answers as an audio track.
        DriveTrack at{CDROM_LEADOUT, m_state.leadout, true};
        // The lead-out is no entry in the track list, so it skips the search; a number that is not
        // on the disc gives EINVAL.
        if (entry->cdte_track != CDROM_LEADOUT) {
            const auto track = std::find_if(
                m_state.tracks.begin(), m_state.tracks.end(),
                [entry](const DriveTrack &t) { return t.number == entry->cdte_track; });
            if (track == m_state.tracks.end())
                return fail(EINVAL, "EINVAL");
            at = *track;
        }
        const std::int32_t lba = at.start;
        entry->cdte_adr = 1;
        entry->cdte_ctrl = tocControl(at);
        entry->cdte_datamode = at.audio ? 0 : 1;
        // The caller picks the address form in cdte_format; whatever is not CDROM_MSF is answered
        // as a plain block address.
        if (entry->cdte_format == CDROM_MSF) {
            std::uint8_t msf[3];
            putMsf(msf, lba);
            entry->cdte_addr.msf.minute = msf[0];
            entry->cdte_addr.msf.second = msf[1];
            entry->cdte_addr.msf.frame = msf[2];
        } else {
            entry->cdte_addr.lba = lba;
        }
        return 0;
    }
    case CDROMMULTISESSION: {
        if (!ready)
            return fail(ENOMEDIUM, "ENOMEDIUM");
        auto *session = static_cast<cdrom_multisession *>(arg);
        // A last session starting at 0 is the first one, so the flag is set only for a start
        // beyond it.
        session->xa_flag = m_state.lastSessionStart > 0 ? 1 : 0;
        if (session->addr_format == CDROM_MSF) {
            std::uint8_t msf[3];
            putMsf(msf, m_state.lastSessionStart);
            session->addr.msf.minute = msf[0];
            session->addr.msf.second = msf[1];
            session->addr.msf.frame = msf[2];
        } else {
            session->addr.lba = m_state.lastSessionStart;
        }
        return 0;
    }
    case CDROMEJECT:
        if (!canEject)
            return fail(ENOSYS, "ENOSYS");
        // One open is allowed for, that of the caller itself; a second one makes the drive busy.
        // This is tested before the Refused rule, so a drive that is both busy and refusing
        // reports EBUSY, not EIO.
        if (m_opens > 1)
            return fail(EBUSY, "EBUSY");
        if (m_state.eject == EjectRule::Refused)
            return fail(EIO, "EIO");
        setTray(true);
        return 0;
    case CDROMCLOSETRAY:
        // Only Unsupported stops closing; the Refused rule and other opens matter to ejecting
        // alone.
        if (!canEject)
            return fail(ENOSYS, "ENOSYS");
        setTray(false);
        return 0;
    case CDROM_SELECT_SPEED:
        // The argument is the speed itself, not a pointer to it, and must not be dereferenced.
        m_timing.selectSpeed(static_cast<int>(reinterpret_cast<std::intptr_t>(arg)));
        return 0;
    // Accepted without effect: locking does not keep CDROMEJECT from opening the tray.
    case CDROM_LOCKDOOR:
        return 0;
    case SCSI_IOCTL_GET_IDLUN: {
        // The caller's buffer must have room for two ints, as both are written.
        auto *idlun = static_cast<int *>(arg);
        idlun[0] = 0;
        idlun[1] = 0;
        return 0;
    }
    case SCSI_IOCTL_GET_BUS_NUMBER:
        *static_cast<int *>(arg) = 0;
        return 0;
    default:
        // ENOTTY is the usual Linux answer to a request that a device does not know.
        return fail(ENOTTY, "ENOTTY");
    }
}

} // namespace emulated_drive
