#include "nameshelper/sandbox.h"

#include <QFile>

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

// Newer than the system's header may know.
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif
#ifndef LANDLOCK_ACCESS_FS_IOCTL_DEV
#define LANDLOCK_ACCESS_FS_IOCTL_DEV (1ULL << 15)
#endif

// A sanitizer's leak check reads the process's own /proc at its end.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VINORA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VINORA_SANITIZED 1
#endif
#endif

namespace nameshelper
{

namespace
{

constexpr std::uint64_t kRead = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
// What the cache's own writes do: a temporary file written, renamed over the old one, the
// oldest files removed.
constexpr std::uint64_t kCacheWrites =
    LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_REG;

// Every file-system right the kernel's ABI knows: whatever is not granted below is refused.
std::uint64_t handledRights(int abi)
{
    std::uint64_t rights = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1; // ABI 1: bits 0 to 12
    if (abi >= 2)
        rights |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3)
        rights |= LANDLOCK_ACCESS_FS_TRUNCATE;
    if (abi >= 5)
        rights |= LANDLOCK_ACCESS_FS_IOCTL_DEV;
    return rights;
}

// Grants `rights` (those the ruleset handles) beneath `path`; a path that is not there is
// left out.
void allow(int ruleset, const char *path, std::uint64_t rights, std::uint64_t handled)
{
    const int fd = ::open(path, O_PATH | O_CLOEXEC);
    if (fd < 0)
        return;
    landlock_path_beneath_attr rule{};
    rule.allowed_access = rights & handled;
    rule.parent_fd = fd;
    ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
    ::close(fd);
}

} // namespace

Confinement confine(const QString &cacheFolder)
{
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    const long abi =
        ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1)
        return Confinement::NoNewPrivileges;
    const std::uint64_t handled = handledRights(static_cast<int>(abi));
    landlock_ruleset_attr attributes{};
    attributes.handled_access_fs = handled;
    const int ruleset =
        static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0));
    if (ruleset < 0)
        return Confinement::NoNewPrivileges;
    // The libraries and TLS plug-ins loaded late, the certificates, resolv.conf, hosts and
    // nsswitch.conf (and where a resolver keeps resolv.conf), randomness.
    for (const char *path : {"/usr", "/lib", "/lib64", "/etc", "/run/systemd/resolve"})
        allow(ruleset, path, kRead, handled);
    allow(ruleset, "/dev/urandom", LANDLOCK_ACCESS_FS_READ_FILE, handled);
#ifdef VINORA_SANITIZED
    allow(ruleset, "/proc", kRead, handled);
#endif
    allow(ruleset, "/dev/null", LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_WRITE_FILE,
          handled);
    const QByteArray cache = QFile::encodeName(cacheFolder);
    allow(ruleset, cache.constData(),
          kRead | kCacheWrites | LANDLOCK_ACCESS_FS_TRUNCATE | LANDLOCK_ACCESS_FS_REFER, handled);
    const bool bound = ::syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    ::close(ruleset);
    return bound ? Confinement::Landlock : Confinement::NoNewPrivileges;
}

} // namespace nameshelper
