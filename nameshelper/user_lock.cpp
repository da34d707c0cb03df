/*
 * Holds an exclusive flock on a file in the cache folder and keeps in that file the time of the
 * last paced request, as decimal steady-clock nanoseconds. m_fd stays -1 when opening or locking
 * fails, and reading and keeping the time then do nothing.
 */
#include "nameshelper/user_lock.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace nameshelper
{

UserLock::UserLock(const QString &cacheFolder)
{
    const QByteArray path =
        QFile::encodeName(cacheFolder + QLatin1Char('/') + QLatin1String(kFileName));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    int locked = -1;
    do {
        // A signal handler can interrupt the wait; only other errors give up.
        locked = ::flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

std::optional<std::chrono::steady_clock::time_point> UserLock::lastPaced() const
{
    if (m_fd < 0)
        return std::nullopt;
    char text[32] = {};
    // One byte is left unread, so the text stays zero-terminated for strtoll().
    const ssize_t got = ::pread(m_fd, text, sizeof text - 1, 0);
    if (got <= 0)
        return std::nullopt;
    char *end = nullptr;
    const long long ns = std::strtoll(text, &end, 10);
    if (end == text || ns <= 0)
        return std::nullopt;
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns));
}

void UserLock::keepPaced(std::chrono::steady_clock::time_point at)
{
    if (m_fd < 0)
        return;
    char text[32] = {};
    const int length = std::snprintf(
        text, sizeof text, "%lld\n",
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count()));
    // Emptied first, so a shorter number leaves no old digits behind; if the write then fails,
    // lastPaced() finds nothing.
    if (::ftruncate(m_fd, 0) == 0 && ::pwrite(m_fd, text, static_cast<std::size_t>(length), 0)) {
        // Kept; a failed write leaves the next lookup spaced by its own requests only.
    }
}

UserLock::~UserLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace nameshelper
