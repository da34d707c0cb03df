#include "platform/tinifile.h"

#include "platform/ini_text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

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
// A settings file is a few dozen bytes; anything far larger is not one, and reading it whole
// (or a device that never ends) must not stall the window.
constexpr std::size_t maxFileSize = 1024 * 1024;

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

struct FileContent {
    bool exists = false;
    std::string bytes;
    mode_t mode = 0;
};

// The file's bytes; nullopt when it exists but cannot be used as a settings file (no
// permission, not a regular file, too large, a read error). A missing file, or a path under
// something that is not a folder, reads as an empty file that does not exist.
std::optional<FileContent> readFile(const std::string &path)
{
    // O_NONBLOCK so that a FIFO in the file's place does not block the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return FileContent{};
        return std::nullopt;
    }
    File file(::fdopen(fd, "rb"));
    if (!file) {
        ::close(fd);
        return std::nullopt;
    }
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::size_t>(st.st_size) > maxFileSize)
        return std::nullopt;

    FileContent content{true, {}, static_cast<mode_t>(st.st_mode & 07777)};
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        content.bytes.append(buffer, n);
        if (content.bytes.size() > maxFileSize)
            return std::nullopt; // grew since the fstat
    }
    if (std::ferror(file.get()))
        return std::nullopt;
    return content;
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

// Writes `bytes` to a temporary file beside `target` and renames it over `target`. Returns
// false, with the temporary removed and `target` untouched, on any failure.
bool replaceFile(const std::string &target, const std::string &bytes, mode_t mode)
{
    const std::string dir = parentFolder(target);
    makeFolders(dir);
    const std::size_t nameStart = target.find_last_of('/') + 1; // 0 without a folder
    std::string temporary =
        target.substr(0, nameStart) + '.' + target.substr(nameStart) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    File file(::fdopen(fd, "wb"));
    if (!file) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    }
    bool ok = ::fchmod(fd, mode) == 0 &&
              std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size() &&
              std::fflush(file.get()) == 0 && ::fsync(fd) == 0;
    ok = std::fclose(file.release()) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    syncFolder(dir);
    return true;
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
    if (const auto content = readFile(m_path)) {
        if (auto value = ini::value(content->bytes, section, key))
            text = std::move(*value);
    }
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
    const auto content = readFile(m_path);
    return content ? ini::keys(content->bytes, section) : std::vector<std::string>{};
}

void TIniFile::writeString(const std::string &section, const std::string &key,
                           const std::string &value)
{
    const TIniFileError failure("Unable to write to " + m_path);
    const std::string target = replaceTarget(m_path);
    const auto content = readFile(target);
    if (!content)
        throw failure;
    // A file made read-only is left as it is, as the profile functions left it; the rename
    // alone would not stop at its permission bits.
    if (content->exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        throw failure;
    const std::string stored = trimmedBlanks(value);
    if (!ini::storable(section, key, stored))
        throw failure;
    const std::string after = ini::withValue(content->bytes, section, key, stored);
    if (!replaceFile(target, after, content->exists ? content->mode : mode_t{0600}))
        throw failure;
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
