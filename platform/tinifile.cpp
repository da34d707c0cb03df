#include "platform/tinifile.h"

#include "platform/ini_text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{

namespace
{

constexpr std::string_view fileBaseName = "vinor1qx.INI";
// Bytes read or copied at a time: a file of any size streams through this much memory.
constexpr std::size_t chunkSize = 64 * 1024;

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(Descriptor &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor &operator=(Descriptor &&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd = -1;
};

// The settings file as opened for one call: absent, or a regular file read through `fd`.
struct SettingsFile {
    bool exists = false;
    Descriptor fd{};
    mode_t mode = 0;
    std::uint64_t size = 0; // when opened
};

// The file opened for reading; nullopt when it exists but cannot be used as a settings file
// (no permission, not a regular file). A missing file, or a path under something that is not
// a folder, is an empty file that does not exist.
std::optional<SettingsFile> openFile(const std::string &path)
{
    // O_NONBLOCK so that a FIFO in the file's place does not block the open.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return SettingsFile{};
        return std::nullopt;
    }
    struct stat st = {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return SettingsFile{true, std::move(fd), static_cast<mode_t>(st.st_mode & 07777),
                        static_cast<std::uint64_t>(st.st_size)};
}

// Reads up to `size` bytes at `offset`; the count read (0 at the end), or -1 on an error.
ssize_t readAt(const SettingsFile &file, char *buffer, std::size_t size, std::uint64_t offset)
{
    ssize_t n = 0;
    do
        n = ::pread(file.fd.get(), buffer, size, static_cast<off_t>(offset));
    while (n < 0 && errno == EINTR);
    return n;
}

// Streams the file from its start through `scanner`, to its size when opened (a file that
// grows meanwhile holds nobody up) or, with `untilFound`, to the key's line. False on a read
// error.
bool scan(const SettingsFile &file, ini::Scanner &scanner, bool untilFound)
{
    std::vector<char> buffer(file.exists ? chunkSize : 0);
    std::uint64_t offset = 0;
    while (offset < file.size && !(untilFound && scanner.found())) {
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(file.size - offset, chunkSize));
        const ssize_t n = readAt(file, buffer.data(), want, offset);
        if (n < 0)
            return false;
        if (n == 0)
            break; // shrunk since opened
        scanner.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        offset += static_cast<std::uint64_t>(n);
    }
    scanner.finish();
    return true;
}

// Copies the bytes [from, to) of `file` to `out`; false on an error or when the file ends
// before `to`.
bool copyRange(const SettingsFile &file, std::uint64_t from, std::uint64_t to, std::FILE *out)
{
    std::vector<char> buffer(chunkSize);
    while (from < to) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(to - from, chunkSize));
        const ssize_t n = readAt(file, buffer.data(), want, from);
        if (n <= 0 || std::fwrite(buffer.data(), 1, static_cast<std::size_t>(n), out) !=
                          static_cast<std::size_t>(n))
            return false;
        from += static_cast<std::uint64_t>(n);
    }
    return true;
}

// Writes `file` with `edit` applied to `out`. False on an error, and when the file no longer
// has the size it was opened with (changed in place meanwhile).
bool writeEdited(const SettingsFile &file, const ini::Edit &edit, std::FILE *out)
{
    if (!file.exists)
        return std::fwrite(edit.insert.data(), 1, edit.insert.size(), out) == edit.insert.size();
    char probe = 0;
    return edit.from <= edit.to && edit.to <= file.size && copyRange(file, 0, edit.from, out) &&
           std::fwrite(edit.insert.data(), 1, edit.insert.size(), out) == edit.insert.size() &&
           copyRange(file, edit.to, file.size, out) && readAt(file, &probe, 1, file.size) == 0;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string trimmedBlanks(const std::string &text)
{
    const auto first = std::find_if_not(text.begin(), text.end(), isBlank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), isBlank).base();
    return first < last ? std::string(first, last) : std::string();
}

// Where a write must land: the target of a symbolic link, else the path itself.
std::string replaceTarget(const std::string &path)
{
    struct stat st = {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                             &std::free);
        if (resolved)
            return resolved.get();
    }
    return path;
}

std::string parentFolder(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return std::string(".");
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Makes the missing folders of `dir` with mode 0700. Failures are left to the file creation
// that follows, which then reports them.
void makeFolders(const std::string &dir)
{
    struct stat st = {};
    const std::string parent = parentFolder(dir);
    if (::stat(dir.c_str(), &st) == 0 || parent == dir)
        return;
    makeFolders(parent);
    ::mkdir(dir.c_str(), 0700);
}

void syncFolder(const std::string &dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd); // makes the rename durable; the replacement itself is already complete
        ::close(fd);
    }
}

// What a failed replacement could not write.
enum class Refused { Nothing, Folder, Other };

// Writes `file` with `edit` applied to a temporary file beside `target` and renames it over
// `target`. On a failure the temporary is removed and `target` left untouched; the answer
// tells a folder that refused the temporary (no permission, a read-only file system, a folder
// that could not be made) from any other failure.
Refused replaceFile(const std::string &target, const SettingsFile &file, const ini::Edit &edit,
                    mode_t mode)
{
    const std::string dir = parentFolder(target);
    makeFolders(dir);
    const std::size_t nameStart = target.find_last_of('/') + 1; // 0 without a folder
    std::string temporary =
        target.substr(0, nameStart) + '.' + target.substr(nameStart) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        const bool folder = errno == EACCES || errno == EPERM || errno == EROFS || errno == ENOENT;
        return folder ? Refused::Folder : Refused::Other;
    }
    File out(::fdopen(fd, "wb"));
    if (!out) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return Refused::Other;
    }
    bool ok = ::fchmod(fd, mode) == 0 && writeEdited(file, edit, out.get()) &&
              std::fflush(out.get()) == 0 && ::fsync(fd) == 0;
    ok = std::fclose(out.release()) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return Refused::Other;
    }
    syncFolder(dir);
    return Refused::Nothing;
}

// The folder a refusal names: `dir`, or when it could not be made the nearest of its parents
// that exists; the current folder by its full path.
std::string refusingFolder(std::string dir)
{
    struct stat st = {};
    while (::stat(dir.c_str(), &st) != 0 && parentFolder(dir) != dir)
        dir = parentFolder(dir);
    if (dir == ".") {
        std::error_code error;
        const std::filesystem::path current = std::filesystem::current_path(error);
        if (!error)
            return current.string();
    }
    return dir;
}

// The magnitude in `digits` (all of it) as a long with the given sign.
std::optional<long> parseDigits(std::string_view digits, int base, bool negative)
{
    unsigned long magnitude = 0;
    const char *end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, magnitude, base);
    if (digits.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    constexpr auto maxLong = static_cast<unsigned long>(std::numeric_limits<long>::max());
    if (magnitude <= maxLong)
        return negative ? -static_cast<long>(magnitude) : static_cast<long>(magnitude);
    if (negative && magnitude == maxLong + 1)
        return std::numeric_limits<long>::min();
    return std::nullopt;
}

std::string homeFolder()
{
    const char *home = std::getenv("HOME");
    if (home && *home)
        return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry = {};
    struct passwd *found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && *found->pw_dir)
        return found->pw_dir;
    return {};
}

} // namespace

TIniFile::TIniFile(std::string path) : m_path(std::move(path)) {}

std::string TIniFile::readString(const std::string &section, const std::string &key,
                                 const std::string &defaultValue) const
{
    std::string text = defaultValue;
    ini::Scanner scanner(section, key, maxTextLength);
    if (const auto file = openFile(m_path); file && scan(*file, scanner, true) && scanner.found())
        text = scanner.value();
    if (text.size() > maxTextLength)
        text.resize(maxTextLength);
    return text;
}

long TIniFile::readInteger(const std::string &section, const std::string &key,
                           long defaultValue) const
{
    return profileInteger(readString(section, key, std::string()), defaultValue);
}

std::vector<std::string> TIniFile::readSection(const std::string &section) const
{
    ini::Scanner scanner(section, std::string_view(), 0, true);
    const auto file = openFile(m_path);
    if (!file || !scan(*file, scanner, false))
        return {};
    return scanner.keys();
}

void TIniFile::writeString(const std::string &section, const std::string &key,
                           const std::string &value)
{
    const TIniFileError failure("Unable to write to " + m_path);
    const std::string target = replaceTarget(m_path);
    const auto file = openFile(target);
    if (!file)
        throw failure;
    // A file made read-only is left as it is, as the profile functions left it; the rename
    // alone would not stop at its permission bits.
    if (file->exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        throw failure;
    const std::string stored = trimmedBlanks(value);
    if (!ini::storable(section, key, stored))
        throw failure;
    ini::Scanner scanner(section, key, 0);
    if (!scan(*file, scanner, true))
        throw failure;
    switch (replaceFile(target, *file, scanner.edit(stored),
                        file->exists ? file->mode : mode_t{0600})) {
    case Refused::Nothing:
        return;
    case Refused::Folder:
        throw TIniFileError("Unable to write to " + refusingFolder(parentFolder(target)));
    case Refused::Other:
        throw failure;
    }
}

void TIniFile::writeInteger(const std::string &section, const std::string &key, long value)
{
    writeString(section, key, std::to_string(value));
}

TIniFileLock::TIniFileLock(const TIniFile &file, Kind kind)
{
    const std::string path = lockPath(file.fileName());
    if (kind == Kind::Exclusive)
        makeFolders(parentFolder(path)); // a reader without a folder has no file to read

    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    const int operation = (kind == Kind::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    // Polled rather than blocking, so that the wait has an end.
    const auto deadline = std::chrono::steady_clock::now() + maxWait;
    while (::flock(fd, operation) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) ||
            std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_fd = fd;
}

TIniFileLock::~TIniFileLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}

std::string TIniFileLock::lockPath(const std::string &settingsPath)
{
    const std::size_t nameStart = settingsPath.find_last_of('/') + 1; // 0 without a folder
    return settingsPath.substr(0, nameStart) + '.' + settingsPath.substr(nameStart) + ".lock";
}

std::string TIniFile::defaultPath()
{
    std::string folder;
    const char *config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') {
        folder = config;
    } else {
        folder = homeFolder();
        if (folder.empty())
            return std::string(fileBaseName);
        folder += "/.config";
    }
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder != "/")
        folder += '/';
    return folder + std::string(fileBaseName);
}

long profileInteger(const std::string &text, long defaultValue)
{
    std::string_view rest = text;
    if (rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X'))
        return parseDigits(rest.substr(2), 16, false).value_or(defaultValue);

    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    bool negative = false;
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        negative = rest[0] == '-';
        rest.remove_prefix(1);
    }
    int base = 10;
    if (!rest.empty() && rest[0] == '$') {
        base = 16;
        rest.remove_prefix(1);
    }
    return parseDigits(rest, base, negative).value_or(defaultValue);
}

} // namespace platform
