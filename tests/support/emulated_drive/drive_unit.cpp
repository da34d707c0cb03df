// The emulated drive's unit: the description as this process last read it, opening and
// closing the device, the medium's state, the tray and the command log.

#include "drive_unit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace emulated_drive
{

DriveUnit::DriveUnit(std::filesystem::path stateFile) : m_file(std::move(stateFile)) {}

void DriveUnit::refresh()
{
    struct stat st {
    };
    if (::stat(m_file.c_str(), &st) != 0) {
        // An absent file reads as a default state marked unplugged. Clearing the stamp makes the
        // file count as changed when it is back, while m_loaded and the seen counters stay, so
        // events counted in between are still news.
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
    // The old state and stamp stay when the read fails, so the next call tries again.
    if (!readState(m_file, state))
        return;
    if (!m_loaded) {
        // What happened before this process first looked is no news to it.
        m_seenChanges = m_seenEvents = state.changes;
        m_seenAttentions = state.attentions;
    }
    // The image's descriptor lives across refreshes and is reopened only when the path changes; an
    // image that cannot be opened leaves -1, the same as none.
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
    // One appending write per line keeps the lines of several processes whole. These calls may
    // change errno, so callers set theirs after logging.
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
    // The order decides: an open tray hides whether a disc is in, and the spin-up counts only for
    // a disc behind a closed tray.
    if (m_state.trayOpen)
        return Medium::TrayOpen;
    if (!m_state.discIn)
        return Medium::NoDisc;
    if (monotonicMs() < m_state.readyAt)
        return Medium::BecomingReady;
    return Medium::Ready;
}

Sense DriveUnit::notReadySense() const
{
    switch (medium()) {
    case Medium::TrayOpen:
        return sense::kNoDiscTrayOpen;
    case Medium::NoDisc:
        return sense::kNoDiscTrayClosed;
    case Medium::BecomingReady:
        return sense::kBecomingReady;
    case Medium::Ready:
        break;
    }
    return {};
}

bool DriveUnit::takeAttention()
{
    // Counters are compared for difference, so a step from 3 to 5 gives one attention, not two.
    if (m_seenAttentions == m_state.attentions)
        return false;
    m_seenAttentions = m_state.attentions;
    return true;
}

void DriveUnit::setTray(bool open)
{
    updateState(m_file, [open](DriveState &s) {
        // A tray already in the wanted position counts no change and starts no new spin-up.
        if (s.trayOpen == open)
            return;
        s.trayOpen = open;
        ++s.changes;
        s.mediaEvent = open ? 3 : 2;
        if (!open)
            s.readyAt = monotonicMs() + s.spinUpMs;
    });
    // Forces refresh to read the file just written. That makes it a first look, which would mark
    // every pending event as seen, so the three counters are saved and put back; this process
    // still reports its own tray change.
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
        // Relies on tracks in ascending order: the last one starting at or before the place wins.
        // With starts 0 and 15000, 14999 gives 0 and 15000 gives 1; a place before the first track
        // gives -1.
        if (m_state.tracks[i].start <= lba)
            found = static_cast<int>(i);
    }
    return found;
}

} // namespace emulated_drive
