// Loaded with LD_PRELOAD: the path the description file in $VINORA_EMULATED_DRIVE names
// becomes a Linux sr drive. Every other path and descriptor goes to the C library untouched.
//
// The device's descriptors are real ones (of /dev/null), so close(), dup() and poll() stay
// harmless; the calls that matter for a CD drive are answered by the DriveUnit.

#include "drive_unit.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

extern "C" {
// Older entry points the C library keeps for binaries built against it; no header declares them.
int __xstat(int version, const char *path, struct stat *st) noexcept;
int __xstat64(int version, const char *path, struct stat64 *st) noexcept;
int __lxstat(int version, const char *path, struct stat *st) noexcept;
int __lxstat64(int version, const char *path, struct stat64 *st) noexcept;
int __fxstat(int version, int fd, struct stat *st) noexcept;
int __fxstat64(int version, int fd, struct stat64 *st) noexcept;
int __open_2(const char *path, int flags);
int __open64_2(const char *path, int flags);
}

namespace

{

using namespace emulated_drive;

// Inside the emulation's own work every call goes straight to the C library.
thread_local int t_inside = 0;

struct Inside {
    Inside() { ++t_inside; }
    ~Inside() { --t_inside; }
    Inside(const Inside &) = delete;
    Inside &operator=(const Inside &) = delete;
};

template <typename F> F real(const char *name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// The unit of the description $VINORA_EMULATED_DRIVE names, made at its first use. A test that
// moves to another description gets another unit; the old one stays, another thread may hold it.
DriveUnit *theUnit()
{
    static std::mutex mutex;
    static auto *units = new std::map<std::string, std::unique_ptr<DriveUnit>>;
    const char *file = std::getenv("VINORA_EMULATED_DRIVE");
    if (file == nullptr || *file == '\0')
        return nullptr;
    const std::lock_guard lock(mutex);
    std::unique_ptr<DriveUnit> &made = (*units)[file];
    if (!made)
        made = std::make_unique<DriveUnit>(file);
    return made.get();
}

DriveUnit *unit()
{
    return t_inside > 0 ? nullptr : theUnit();
}

bool isDevice(const char *path)
{
    if (path == nullptr)
        return false;
    DriveUnit *u = unit();
    if (u == nullptr)
        return false;
    const Inside inside;
    const std::string device = u->device();
    return !device.empty() && device == path;
}

struct Open {
    bool writable = false;
};
std::mutex g_fdMutex;
std::map<int, Open> g_fds;

bool deviceFd(int fd, Open &open)
{
    if (t_inside > 0)
        return false;
    const std::lock_guard lock(g_fdMutex);
    const auto found = g_fds.find(fd);
    if (found == g_fds.end())
        return false;
    open = found->second;
    return true;
}

bool isDeviceFd(int fd)
{
    Open open;
    return deviceFd(fd, open);
}

// Calls the C library's own `name`.
template <typename Result, typename... Args> Result passOn(const char *name, Args... args)
{
    return real<Result (*)(Args...)>(name)(args...);
}

template <typename Stat> int fillStat(Stat *st)
{
    const Inside inside;
    if (theUnit()->statDevice() != 0)
        return -1;
    std::memset(st, 0, sizeof *st);
    st->st_mode = S_IFBLK | 0660;
    st->st_rdev = makedev(11, 0);
    st->st_nlink = 1;
    st->st_blksize = 2048;
    return 0;
}

// Device numbers as the kernel gives them, for every member that has them.
int fillStatx(struct statx *st)
{
    const Inside inside;
    if (theUnit()->statDevice() != 0)
        return -1;
    std::memset(st, 0, sizeof *st);
    st->stx_mask = STATX_BASIC_STATS;
    st->stx_mode = S_IFBLK | 0660;
    st->stx_nlink = 1;
    st->stx_rdev_major = 11;
    st->stx_blksize = 2048;
    return 0;
}

int openDevice(int flags)
{
    DriveUnit *u = unit();
    const Inside inside;
    const bool writable = (flags & O_ACCMODE) != O_RDONLY;
    if (u->open(writable) != 0)
        return -1;
    const int fd =
        real<int (*)(const char *, int, ...)>("open")("/dev/null", O_RDWR | (flags & O_CLOEXEC));
    if (fd < 0) {
        u->close();
        return -1;
    }
    const std::lock_guard lock(g_fdMutex);
    g_fds[fd] = Open{writable};
    return fd;
}

mode_t modeArg(int flags, va_list args)
{
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

} // namespace

extern "C" {

// Looked up by EmulatedDrive::loaded(): the emulation is in this process.
__attribute__((visibility("default"))) int vinora_emulated_drive = 1;

// Children of a test get the drive only when the test passes it on: a sound server started
// under an emulated drive (and a sanitizer's runtime preloaded with it) would be a different
// program from the one users run.
__attribute__((constructor)) static void leaveChildrenAlone()
{
    if (const char *preload = std::getenv("LD_PRELOAD")) {
        ::setenv("VINORA_EMULATED_DRIVE_PRELOAD", preload, 1);
        ::unsetenv("LD_PRELOAD");
    }
}

int stat(const char *path, struct stat *st) noexcept
{
    return isDevice(path) ? fillStat(st) : passOn<int>("stat", path, st);
}

int stat64(const char *path, struct stat64 *st) noexcept
{
    return isDevice(path) ? fillStat(st) : passOn<int>("stat64", path, st);
}

int lstat(const char *path, struct stat *st) noexcept
{
    return isDevice(path) ? fillStat(st) : passOn<int>("lstat", path, st);
}

int lstat64(const char *path, struct stat64 *st) noexcept
{
    return isDevice(path) ? fillStat(st) : passOn<int>("lstat64", path, st);
}

int fstat(int fd, struct stat *st) noexcept
{
    return isDeviceFd(fd) ? fillStat(st) : passOn<int>("fstat", fd, st);
}

int fstat64(int fd, struct stat64 *st) noexcept
{
    return isDeviceFd(fd) ? fillStat(st) : passOn<int>("fstat64", fd, st);
}

int fstatat(int dirfd, const char *path, struct stat *st, int flags) noexcept
{
    return isDevice(path) ? fillStat(st) : passOn<int>("fstatat", dirfd, path, st, flags);
}

int fstatat64(int dirfd, const char *path, struct stat64 *st, int flags) noexcept
{
    return isDevice(path) ? fillStat(st) : passOn<int>("fstatat64", dirfd, path, st, flags);
}

int statx(int dirfd, const char *path, int flags, unsigned mask, struct statx *st) noexcept
{
    return isDevice(path) ? fillStatx(st) : passOn<int>("statx", dirfd, path, flags, mask, st);
}

// The entry points binaries built against older C libraries still call.
int __xstat(int version, const char *path, struct stat *st) noexcept
{
    return isDevice(path) ? fillStat(st) : passOn<int>("__xstat", version, path, st);
}

int __xstat64(int version, const char *path, struct stat64 *st) noexcept
{
    return isDevice(path) ? fillStat(st) : passOn<int>("__xstat64", version, path, st);
}

int __lxstat(int version, const char *path, struct stat *st) noexcept
{
    return isDevice(path) ? fillStat(st) : passOn<int>("__lxstat", version, path, st);
}

int __lxstat64(int version, const char *path, struct stat64 *st) noexcept
{
    return isDevice(path) ? fillStat(st) : passOn<int>("__lxstat64", version, path, st);
}

int __fxstat(int version, int fd, struct stat *st) noexcept
{
    return isDeviceFd(fd) ? fillStat(st) : passOn<int>("__fxstat", version, fd, st);
}

int __fxstat64(int version, int fd, struct stat64 *st) noexcept
{
    return isDeviceFd(fd) ? fillStat(st) : passOn<int>("__fxstat64", version, fd, st);
}

char *realpath(const char *path, char *resolved) noexcept
{
    if (isDevice(path)) {
        if (resolved == nullptr)
            return ::strdup(path);
        std::strncpy(resolved, path, PATH_MAX - 1);
        resolved[PATH_MAX - 1] = '\0';
        return resolved;
    }
    return real<char *(*)(const char *, char *)>("realpath")(path, resolved);
}

int open(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArg(flags, args);
    va_end(args);
    if (isDevice(path))
        return openDevice(flags);
    return real<int (*)(const char *, int, ...)>("open")(path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArg(flags, args);
    va_end(args);
    if (isDevice(path))
        return openDevice(flags);
    return real<int (*)(const char *, int, ...)>("open64")(path, flags, mode);
}

int __open_2(const char *path, int flags)
{
    if (isDevice(path))
        return openDevice(flags);
    return real<int (*)(const char *, int)>("__open_2")(path, flags);
}

int __open64_2(const char *path, int flags)
{
    if (isDevice(path))
        return openDevice(flags);
    return real<int (*)(const char *, int)>("__open64_2")(path, flags);
}

int openat(int dirfd, const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArg(flags, args);
    va_end(args);
    if (isDevice(path))
        return openDevice(flags);
    return real<int (*)(int, const char *, int, ...)>("openat")(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArg(flags, args);
    va_end(args);
    if (isDevice(path))
        return openDevice(flags);
    return real<int (*)(int, const char *, int, ...)>("openat64")(dirfd, path, flags, mode);
}

int close(int fd)
{
    Open open;
    if (deviceFd(fd, open)) {
        {
            const std::lock_guard lock(g_fdMutex);
            g_fds.erase(fd);
        }
        const Inside inside;
        if (DriveUnit *u = theUnit(); u != nullptr)
            u->close();
    }
    return real<int (*)(int)>("close")(fd);
}

ssize_t read(int fd, void *buffer, size_t size)
{
    Open open;
    if (deviceFd(fd, open)) {
        // Block reads of data sectors are not part of what a CD player needs.
        errno = EIO;
        return -1;
    }
    return real<ssize_t (*)(int, void *, size_t)>("read")(fd, buffer, size);
}

int ioctl(int fd, unsigned long request, ...) noexcept
{
    va_list args;
    va_start(args, request);
    void *arg = va_arg(args, void *);
    va_end(args);
    Open open;
    if (deviceFd(fd, open)) {
        DriveUnit *u = unit();
        const Inside inside;
        if (u != nullptr)
            return u->ioctl(request, arg, open.writable);
    }
    return real<int (*)(int, unsigned long, ...)>("ioctl")(fd, request, arg);
}

} // extern "C"
