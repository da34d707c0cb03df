#include "drive_unit.h"

#include "cd_text_packs.h"
#include "tools/disc_image_writer.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <scsi/scsi.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <span>
#include <thread>

namespace emulated_drive
{

namespace
{

constexpr int kSector = 2352;
constexpr int kMsfOffset = 150;

void put32(std::uint8_t *p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

void put16(std::uint8_t *p, unsigned v)
{
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}

void putMsf(std::uint8_t *p, std::int32_t lba)
{
    const std::int32_t a = lba + kMsfOffset;
    p[0] = static_cast<std::uint8_t>(a / (60 * 75));
    p[1] = static_cast<std::uint8_t>(a / 75 % 60);
    p[2] = static_cast<std::uint8_t>(a % 75);
}

void sleepMs(double ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
}

// Commands any user who can open the drive may send; the rest need write access (or root).
bool readSafe(std::uint8_t op)
{
    switch (op) {
    case 0x00: // TEST UNIT READY
    case 0x03: // REQUEST SENSE
    case 0x12: // INQUIRY
    case 0x1A: // MODE SENSE(6)
    case 0x5A: // MODE SENSE(10)
    case 0x1B: // START STOP UNIT
    case 0x25: // READ CAPACITY
    case 0x28: // READ(10)
    case 0x42: // READ SUB-CHANNEL
    case 0x43: // READ TOC/PMA/ATIP
    case 0x46: // GET CONFIGURATION
    case 0x4A: // GET EVENT STATUS NOTIFICATION
    case 0x51: // READ DISC INFORMATION
    case 0x52: // READ TRACK INFORMATION
    case 0xAC: // GET PERFORMANCE
    case 0xB9: // READ CD MSF
    case 0xBE: // READ CD
        return true;
    default:
        return false;
    }
}

bool writeSafe(std::uint8_t op)
{
    return op == 0x1E /* PREVENT ALLOW */ || op == 0xBB /* SET CD SPEED */ ||
           op == 0xB6 /* SET STREAMING */ || op == 0x55 /* MODE SELECT(10) */;
}

const char *commandName(std::uint8_t op)
{
    switch (op) {
    case 0x00:
        return "TEST_UNIT_READY";
    case 0x03:
        return "REQUEST_SENSE";
    case 0x12:
        return "INQUIRY";
    case 0x1A:
        return "MODE_SENSE_6";
    case 0x5A:
        return "MODE_SENSE_10";
    case 0x1B:
        return "START_STOP_UNIT";
    case 0x1E:
        return "PREVENT_ALLOW";
    case 0x25:
        return "READ_CAPACITY";
    case 0x43:
        return "READ_TOC";
    case 0x4A:
        return "GET_EVENT_STATUS";
    case 0xBB:
        return "SET_CD_SPEED";
    case 0xBE:
        return "READ_CD";
    default:
        return "MMC";
    }
}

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

DriveUnit::DriveUnit(std::filesystem::path stateFile) : m_file(std::move(stateFile)) {}

void DriveUnit::refresh()
{
    struct stat st {
    };
    if (::stat(m_file.c_str(), &st) != 0) {
        m_state = DriveState{};
        m_state.unplugged = true;
        m_state.device.clear();
        m_stamp = {};
        return;
    }
    if (m_loaded && st.st_ino == m_inode && st.st_mtim.tv_sec == m_stamp.tv_sec &&
        st.st_mtim.tv_nsec == m_stamp.tv_nsec)
        return;
    DriveState state;
    if (!readState(m_file, state))
        return;
    if (!m_loaded) {
        // What happened before this process first looked is no news to it.
        m_seenChanges = m_seenEvents = state.changes;
        m_seenAttentions = state.attentions;
    }
    if (state.image != m_imagePath) {
        if (m_imageFd >= 0)
            ::close(m_imageFd);
        m_imagePath = state.image;
        m_imageFd = m_imagePath.empty() ? -1 : ::open(m_imagePath.c_str(), O_RDONLY | O_CLOEXEC);
    }
    m_state = std::move(state);
    m_loaded = true;
    m_inode = st.st_ino;
    m_stamp = st.st_mtim;
}

std::string DriveUnit::device()
{
    const std::lock_guard lock(m_mutex);
    refresh();
    return m_state.device;
}

void DriveUnit::log(const std::string &line)
{
    const std::string path = m_file.string() + ".log";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const std::string text = line + '\n';
    [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
    ::close(fd);
}

int DriveUnit::statDevice()
{
    const std::lock_guard lock(m_mutex);
    refresh();
    if (m_state.unplugged) {
        errno = ENOENT;
        return -1;
    }
    return 0;
}

int DriveUnit::open(bool writable)
{
    const std::lock_guard lock(m_mutex);
    refresh();
    if (m_state.unplugged) {
        log("open -> ENOENT");
        errno = ENOENT;
        return -1;
    }
    if (m_state.permissionDenied) {
        log("open -> EACCES");
        errno = EACCES;
        return -1;
    }
    ++m_opens;
    log(std::string("open ") + (writable ? "rw" : "ro"));
    return 0;
}

void DriveUnit::close()
{
    const std::lock_guard lock(m_mutex);
    if (m_opens > 0)
        --m_opens;
}

DriveUnit::Medium DriveUnit::medium() const
{
    if (m_state.trayOpen)
        return Medium::TrayOpen;
    if (!m_state.discIn)
        return Medium::NoDisc;
    if (monotonicMs() < m_state.readyAt)
        return Medium::BecomingReady;
    return Medium::Ready;
}

bool DriveUnit::takeAttention()
{
    if (m_seenAttentions == m_state.attentions)
        return false;
    m_seenAttentions = m_state.attentions;
    return true;
}

void DriveUnit::setTray(bool open)
{
    updateState(m_file, [open](DriveState &s) {
        if (s.trayOpen == open)
            return;
        s.trayOpen = open;
        ++s.changes;
        s.mediaEvent = open ? 3 : 2;
        if (!open)
            s.readyAt = monotonicMs() + s.spinUpMs;
    });
    m_loaded = false;
    const int changes = m_seenChanges;
    const int events = m_seenEvents;
    const int attentions = m_seenAttentions;
    refresh();
    m_seenChanges = changes;
    m_seenEvents = events;
    m_seenAttentions = attentions;
}

int DriveUnit::trackIndexAt(std::int32_t lba) const
{
    int found = -1;
    for (std::size_t i = 0; i < m_state.tracks.size(); ++i) {
        if (m_state.tracks[i].start <= lba)
            found = static_cast<int>(i);
    }
    return found;
}

int DriveUnit::ioctl(unsigned long request, void *arg, bool writable)
{
    const std::lock_guard lock(m_mutex);
    refresh();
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
    case CDROM_GET_CAPABILITY:
        return CDC_LOCK | CDC_SELECT_SPEED | CDC_MEDIA_CHANGED | CDC_PLAY_AUDIO | CDC_DRIVE_STATUS |
               CDC_GENERIC_PACKET | (canEject ? CDC_OPEN_TRAY | CDC_CLOSE_TRAY : 0);
    case CDROM_DRIVE_STATUS: {
        const int status = now == Medium::TrayOpen ? CDS_TRAY_OPEN
                           : now == Medium::NoDisc ? CDS_NO_DISC
                           : now == Medium::BecomingReady && !m_state.eventStatus
                               ? CDS_DRIVE_NOT_READY
                               : CDS_DISC_OK;
        log("CDROM_DRIVE_STATUS -> " + std::to_string(status));
        return status;
    }
    case CDROM_MEDIA_CHANGED: {
        const bool changed = m_seenChanges != m_state.changes;
        m_seenChanges = m_state.changes;
        log(std::string("CDROM_MEDIA_CHANGED -> ") + (changed ? "1" : "0"));
        return changed ? 1 : 0;
    }
    case CDROM_DISC_STATUS: {
        if (!ready)
            return now == Medium::TrayOpen ? CDS_TRAY_OPEN : CDS_NO_DISC;
        const bool anyData = std::any_of(m_state.tracks.begin(), m_state.tracks.end(),
                                         [](const DriveTrack &t) { return !t.audio; });
        const bool anyAudio = std::any_of(m_state.tracks.begin(), m_state.tracks.end(),
                                          [](const DriveTrack &t) { return t.audio; });
        return anyData && anyAudio ? CDS_MIXED : anyData ? CDS_DATA_1 : CDS_AUDIO;
    }
    case CDROMREADTOCHDR: {
        if (!ready || m_state.tracks.empty())
            return fail(ENOMEDIUM, "ENOMEDIUM");
        auto *header = static_cast<cdrom_tochdr *>(arg);
        header->cdth_trk0 = static_cast<__u8>(m_state.tracks.front().number);
        header->cdth_trk1 = static_cast<__u8>(m_state.tracks.back().number);
        return 0;
    }
    case CDROMREADTOCENTRY: {
        if (!ready || m_state.tracks.empty())
            return fail(ENOMEDIUM, "ENOMEDIUM");
        auto *entry = static_cast<cdrom_tocentry *>(arg);
        std::int32_t lba = m_state.leadout;
        bool audio = true;
        if (entry->cdte_track != CDROM_LEADOUT) {
            const auto track = std::find_if(
                m_state.tracks.begin(), m_state.tracks.end(),
                [entry](const DriveTrack &t) { return t.number == entry->cdte_track; });
            if (track == m_state.tracks.end())
                return fail(EINVAL, "EINVAL");
            lba = track->start;
            audio = track->audio;
        }
        entry->cdte_adr = 1;
        entry->cdte_ctrl = audio ? 0 : CDROM_DATA_TRACK;
        entry->cdte_datamode = audio ? 0 : 1;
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
        if (m_opens > 1)
            return fail(EBUSY, "EBUSY");
        if (m_state.eject == EjectRule::Refused)
            return fail(EIO, "EIO");
        setTray(true);
        return 0;
    case CDROMCLOSETRAY:
        if (!canEject)
            return fail(ENOSYS, "ENOSYS");
        setTray(false);
        return 0;
    case CDROM_SELECT_SPEED:
        m_speed = static_cast<int>(reinterpret_cast<std::intptr_t>(arg));
        return 0;
    case CDROM_LOCKDOOR:
        return 0;
    case SCSI_IOCTL_GET_IDLUN: {
        auto *idlun = static_cast<int *>(arg);
        idlun[0] = 0;
        idlun[1] = 0;
        return 0;
    }
    case SCSI_IOCTL_GET_BUS_NUMBER:
        *static_cast<int *>(arg) = 0;
        return 0;
    default:
        return fail(ENOTTY, "ENOTTY");
    }
}

int DriveUnit::packet(void *arg, bool writable)
{
    auto *cgc = static_cast<cdrom_generic_command *>(arg);
    const std::uint8_t op = cgc->cmd[0];
    std::string line = commandName(op);
    if (line == "MMC") {
        char hex[8];
        std::snprintf(hex, sizeof hex, " %02x", op);
        line += hex;
    }
    if (m_state.notRoot && !readSafe(op) && !(writable && writeSafe(op))) {
        log(line + " -> EPERM");
        errno = EPERM;
        return -1;
    }
    Sense sense;
    std::string note;
    bool ok = false;
    // A pending unit attention fails the next command but those that report state.
    if (op != 0x12 && op != 0x03 && op != 0x4A && takeAttention()) {
        sense = {6, 0x28, 0x00};
    } else {
        ok = command(cgc->cmd, cgc->buffer, cgc->buflen, sense, note);
    }
    char result[32];
    if (ok)
        std::snprintf(result, sizeof result, " -> ok");
    else
        std::snprintf(result, sizeof result, " -> %x/%02x/%02x", sense.key, sense.asc, sense.ascq);
    log(line + note + result);
    if (ok) {
        cgc->stat = 0;
        return 0;
    }
    m_lastSense = sense;
    if (cgc->sense != nullptr) {
        auto *raw = reinterpret_cast<std::uint8_t *>(cgc->sense);
        std::memset(raw, 0, sizeof(request_sense));
        raw[0] = 0x70;
        raw[2] = static_cast<std::uint8_t>(sense.key);
        raw[7] = 10;
        raw[12] = static_cast<std::uint8_t>(sense.asc);
        raw[13] = static_cast<std::uint8_t>(sense.ascq);
    }
    cgc->stat = 2; // CHECK CONDITION
    errno = EIO;
    return -1;
}

bool DriveUnit::command(const std::uint8_t *cdb, std::uint8_t *out, unsigned size, Sense &sense,
                        std::string &note)
{
    const Medium now = medium();
    const auto notReady = [&sense, now] {
        sense = now == Medium::TrayOpen        ? Sense{2, 0x3A, 0x02}
                : now == Medium::NoDisc        ? Sense{2, 0x3A, 0x01}
                : now == Medium::BecomingReady ? Sense{2, 0x04, 0x01}
                                               : Sense{};
        return now == Medium::Ready;
    };
    if (out != nullptr)
        std::memset(out, 0, size);
    switch (cdb[0]) {
    case 0x00:
        return notReady();
    case 0x03: {
        std::uint8_t data[18]{};
        data[0] = 0x70;
        data[2] = static_cast<std::uint8_t>(m_lastSense.key);
        data[7] = 10;
        data[12] = static_cast<std::uint8_t>(m_lastSense.asc);
        data[13] = static_cast<std::uint8_t>(m_lastSense.ascq);
        std::memcpy(out, data, std::min<unsigned>(size, sizeof data));
        m_lastSense = {};
        return true;
    }
    case 0x12: {
        std::uint8_t data[36]{};
        data[0] = 0x05; // CD/DVD device
        data[1] = 0x80; // removable
        data[2] = 0x05;
        data[3] = 0x02;
        data[4] = 31;
        std::memcpy(data + 8, "VINORA  ", 8);
        std::memcpy(data + 16, "EMULATED CD-ROM ", 16);
        std::memcpy(data + 32, "1.0 ", 4);
        std::memcpy(out, data, std::min<unsigned>(size, sizeof data));
        return true;
    }
    case 0x1A:
    case 0x5A: {
        const int page = cdb[2] & 0x3F;
        if (page != 0x2A && page != 0x3F) {
            sense = {5, 0x24, 0x00};
            return false;
        }
        const bool ten = cdb[0] == 0x5A;
        std::uint8_t data[8 + 28]{};
        const int header = ten ? 8 : 4;
        std::uint8_t *p = data + header;
        p[0] = 0x2A;
        p[1] = 26;
        p[2] = 0x03; // reads CD-R and CD-RW
        p[4] = 0x01; // plays audio
        p[5] = 0x03; // CD-DA commands, accurate stream
        p[6] = static_cast<std::uint8_t>(0x20 | 0x01 |
                                         (m_state.eject != EjectRule::Unsupported ? 0x08 : 0));
        put16(p + 8, static_cast<unsigned>(m_state.maxSpeed * 176));
        put16(p + 14, static_cast<unsigned>((m_speed > 0 ? m_speed : m_state.maxSpeed) * 176));
        const int length = header + 28;
        if (ten)
            put16(data, static_cast<unsigned>(length - 2));
        else
            data[0] = static_cast<std::uint8_t>(length - 1);
        std::memcpy(out, data, std::min<unsigned>(size, static_cast<unsigned>(length)));
        return true;
    }
    case 0x4A:
        return eventStatus(out, size, sense);
    case 0x43:
        if (!notReady())
            return false;
        return readToc(cdb, out, size, sense);
    case 0xBE:
        if (!notReady())
            return false;
        return readCd(cdb, out, size, sense, note);
    case 0x25: {
        if (!notReady())
            return false;
        std::uint8_t data[8];
        put32(data, static_cast<std::uint32_t>(m_state.leadout - 1));
        put32(data + 4, 2048);
        std::memcpy(out, data, std::min<unsigned>(size, sizeof data));
        return true;
    }
    case 0x1B:
        return startStop(cdb, sense);
    case 0x1E:
        return true;
    case 0xBB: {
        const unsigned kbs = static_cast<unsigned>(cdb[2] << 8 | cdb[3]);
        m_speed = kbs >= 0xFFFF ? 0 : static_cast<int>(kbs / 176);
        note = " " + std::to_string(m_speed);
        return true;
    }
    default:
        sense = {5, 0x20, 0x00};
        return false;
    }
}

bool DriveUnit::eventStatus(std::uint8_t *out, unsigned size, Sense &sense)
{
    if (!m_state.eventStatus) {
        sense = {5, 0x20, 0x00};
        return false;
    }
    std::uint8_t data[8]{};
    put16(data, 6);
    data[2] = 0x04; // media class
    data[3] = 0x10; // supports media class
    if (m_seenEvents != m_state.changes) {
        data[4] = static_cast<std::uint8_t>(m_state.mediaEvent);
        m_seenEvents = m_state.changes;
    }
    data[5] = static_cast<std::uint8_t>((m_state.trayOpen ? 0x01 : 0) |
                                        (m_state.discIn && !m_state.trayOpen ? 0x02 : 0));
    std::memcpy(out, data, std::min<unsigned>(size, sizeof data));
    return true;
}

bool DriveUnit::startStop(const std::uint8_t *cdb, Sense &sense)
{
    const bool loadEject = (cdb[4] & 0x02) != 0;
    const bool start = (cdb[4] & 0x01) != 0;
    if (!loadEject)
        return true;
    if (m_state.eject == EjectRule::Unsupported) {
        sense = {5, 0x24, 0x00};
        return false;
    }
    if (m_state.eject == EjectRule::Refused && !start) {
        sense = {5, 0x53, 0x02};
        return false;
    }
    setTray(!start);
    return true;
}

bool DriveUnit::readToc(const std::uint8_t *cdb, std::uint8_t *out, unsigned size, Sense &sense)
{
    const int format = cdb[2] & 0x0F;
    const bool msf = (cdb[1] & 0x02) != 0;
    const auto &tracks = m_state.tracks;
    std::vector<std::uint8_t> data(4, 0);
    const auto address = [&data, msf](std::int32_t lba) {
        std::uint8_t a[4]{};
        if (msf)
            putMsf(a + 1, lba);
        else
            put32(a, static_cast<std::uint32_t>(lba));
        data.insert(data.end(), a, a + 4);
    };
    const auto control = [](bool audio) {
        return static_cast<std::uint8_t>(audio ? 0x10 : 0x14);
    };
    const int sessions = m_state.lastSessionStart > 0 ? 2 : 1;
    const auto sessionOf = [this](const DriveTrack &t) {
        return m_state.lastSessionStart > 0 && t.start >= m_state.lastSessionStart ? 2 : 1;
    };
    if (format == 0) {
        data[2] = static_cast<std::uint8_t>(tracks.front().number);
        data[3] = static_cast<std::uint8_t>(tracks.back().number);
        for (const DriveTrack &t : tracks) {
            if (t.number < cdb[6])
                continue;
            data.insert(data.end(), {0, control(t.audio), static_cast<std::uint8_t>(t.number), 0});
            address(t.start);
        }
        data.insert(data.end(), {0, 0x10, 0xAA, 0});
        address(m_state.leadout);
    } else if (format == 1) {
        data[2] = 1;
        data[3] = static_cast<std::uint8_t>(sessions);
        const auto first = std::find_if(tracks.begin(), tracks.end(), [&](const DriveTrack &t) {
            return sessionOf(t) == sessions;
        });
        data.insert(data.end(),
                    {0, control(first->audio), static_cast<std::uint8_t>(first->number), 0});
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
            const std::int32_t end =
                session < sessions ? m_state.lastSessionStart - 11400 : m_state.leadout;
            const auto point = [&](std::uint8_t ctrl, int pointNo, std::uint8_t p0, std::uint8_t p1,
                                   std::uint8_t p2) {
                data.insert(data.end(),
                            {static_cast<std::uint8_t>(session), ctrl, 0,
                             static_cast<std::uint8_t>(pointNo), 0, 0, 0, 0, p0, p1, p2});
            };
            const std::uint8_t ctrl = control(in.front()->audio);
            point(ctrl, 0xA0, static_cast<std::uint8_t>(in.front()->number),
                  session == 2 ? 0x20 : 0x00, 0);
            point(ctrl, 0xA1, static_cast<std::uint8_t>(in.back()->number), 0, 0);
            std::uint8_t leadout[3];
            putMsf(leadout, end);
            point(ctrl, 0xA2, leadout[0], leadout[1], leadout[2]);
            for (const DriveTrack *t : in) {
                std::uint8_t at[3];
                putMsf(at, t->start);
                point(control(t->audio), t->number, at[0], at[1], at[2]);
            }
        }
    } else if (format == 5) {
        sleepMs(m_state.cdTextDelayMs);
        const std::vector<std::uint8_t> packs =
            cdTextPacks(m_state.cdText, tracks.front().number, tracks.back().number);
        if (packs.empty()) {
            sense = {5, 0x24, 0x00};
            return false;
        }
        data.insert(data.end(), packs.begin(), packs.end());
    } else {
        sense = {5, 0x24, 0x00};
        return false;
    }
    put16(data.data(), static_cast<unsigned>(data.size() - 2));
    std::memcpy(out, data.data(), std::min<std::size_t>(size, data.size()));
    return true;
}

void DriveUnit::waitForDrive(int sectors)
{
    sleepMs(m_state.readDelayMs);
    if (!m_state.speedTrue)
        return;
    const int speed =
        m_speed > 0 && m_speed < m_state.maxSpeed ? m_speed : std::max(1, m_state.maxSpeed);
    const double now = static_cast<double>(monotonicMs());
    const double start = std::max(now, m_driveFreeAt);
    m_driveFreeAt = start + sectors * 1000.0 / (75.0 * speed);
    sleepMs(m_driveFreeAt - now);
}

bool DriveUnit::fillSector(std::int32_t lba, int type, int flags, std::uint8_t *out, int &bytes,
                           Sense &sense)
{
    const int index = trackIndexAt(lba);
    if (lba < 0 || lba >= m_state.leadout || index < 0) {
        sense = {5, 0x21, 0x00};
        return false;
    }
    const bool audio = m_state.tracks[static_cast<std::size_t>(index)].audio;
    // Expected sector type: 0 any, 1 CD-DA, 2 Mode 1.
    if ((type == 1 && !audio) || (type == 2 && audio)) {
        sense = {5, 0x64, 0x00};
        return false;
    }
    std::uint8_t raw[kSector];
    if (m_imageFd >= 0) {
        const ssize_t got = ::pread(m_imageFd, raw, kSector, static_cast<off_t>(lba) * kSector);
        if (got != kSector)
            std::memset(raw, 0, kSector);
    } else if (audio) {
        discimage::fillAudioSector(lba, std::span<std::uint8_t, kSector>(raw, kSector));
    } else {
        discimage::fillDataSector(lba, std::span<std::uint8_t, kSector>(raw, kSector));
    }
    if (audio || (flags & 0xF8) == 0xF8) {
        std::memcpy(out, raw, kSector);
        bytes = kSector;
    } else {
        std::memcpy(out, raw + 16, 2048); // Mode 1 user data
        bytes = 2048;
    }
    return true;
}

bool DriveUnit::readCd(const std::uint8_t *cdb, std::uint8_t *out, unsigned size, Sense &sense,
                       std::string &note)
{
    const auto lba = static_cast<std::int32_t>(static_cast<std::uint32_t>(cdb[2]) << 24 |
                                               static_cast<std::uint32_t>(cdb[3]) << 16 |
                                               static_cast<std::uint32_t>(cdb[4]) << 8 | cdb[5]);
    const int count = cdb[6] << 16 | cdb[7] << 8 | cdb[8];
    const int type = (cdb[1] >> 2) & 0x07;
    note = " " + std::to_string(lba) + " " + std::to_string(count);
    for (int i = 0; i < count; ++i) {
        const std::int32_t at = lba + i;
        const bool bad = std::find(m_state.badSectors.begin(), m_state.badSectors.end(), at) !=
                         m_state.badSectors.end();
        bool flaky = false;
        if (std::find(m_state.flakySectors.begin(), m_state.flakySectors.end(), at) !=
            m_state.flakySectors.end())
            flaky = m_flakyFailed[at]++ < m_state.flakyFailures;
        if (bad || flaky) {
            sleepMs(m_state.failedReadMs);
            sense = {3, 0x11, 0x05};
            return false;
        }
    }
    waitForDrive(count);
    unsigned offset = 0;
    for (int i = 0; i < count; ++i) {
        std::uint8_t sector[kSector];
        int bytes = 0;
        if (!fillSector(lba + i, type, cdb[9], sector, bytes, sense))
            return false;
        const unsigned n = std::min<unsigned>(static_cast<unsigned>(bytes), size - offset);
        std::memcpy(out + offset, sector, n);
        offset += n;
        if (offset >= size)
            break;
    }
    return true;
}

} // namespace emulated_drive
