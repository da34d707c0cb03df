#include "cdaudio/disc/disc_file.h"

#include "cdaudio/disc/disc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>

namespace cdaudio
{

FilePtr openForReading(const std::filesystem::path &path, const std::string &what)
{
    // Only regular files are images: anything else is refused from its stat, unopened (a FIFO
    // would wait for a writer, a device do what its driver does on an open). The open is
    // non-blocking all the same, for a file swapped in between. Close on exec: a player's
    // children never inherit them.
    struct stat before {
    };
    if (::stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode))
        throw DiscError(
            what + " " + path.string() +
            (S_ISDIR(before.st_mode) ? " is a folder, not a file." : " is not a regular file."));
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw DiscError(what + " " + path.string() + " cannot be opened: " + std::strerror(errno) +
                        ".");
    FilePtr file(::fdopen(fd, "rb"));
    if (!file) {
        ::close(fd);
        throw DiscError(what + " " + path.string() + " cannot be opened.");
    }
    struct stat st {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw DiscError(
            what + " " + path.string() +
            (S_ISDIR(st.st_mode) ? " is a folder, not a file." : " is not a regular file."));
    return file;
}

std::uint64_t fileSize(std::FILE *f)
{
    struct stat st {
    };
    if (::fstat(::fileno(f), &st) != 0 || st.st_size < 0)
        return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

std::size_t readAt(std::FILE *f, std::uint64_t offset, void *out, std::size_t size)
{
    auto *to = static_cast<unsigned char *>(out);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n =
            ::pread(::fileno(f), to + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::string readSmallFile(const std::filesystem::path &path, std::size_t limit,
                          const std::string &what)
{
    const FilePtr file = openForReading(path, what);
    const std::uint64_t size = fileSize(file.get());
    if (size > limit)
        throw DiscError(what + " " + path.string() + " is too large to be one.");
    std::string text(static_cast<std::size_t>(size), '\0');
    if (readAt(file.get(), 0, text.data(), text.size()) != text.size())
        throw DiscError(what + " " + path.string() + " cannot be read.");
    return text;
}

namespace fs = std::filesystem;

namespace
{

bool sameIgnoringCase(const std::string &a, const std::string &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// The entry of `folder` named `name` but for case; the first in name order when several are.
std::optional<fs::path> findIgnoringCase(const fs::path &folder, const std::string &name)
{
    std::optional<fs::path> found;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path candidate = it->path();
        if (sameIgnoringCase(candidate.filename().string(), name) && (!found || candidate < *found))
            found = candidate;
    }
    return found;
}

} // namespace

fs::path resolveDataFile(const fs::path &folder, std::string name)
{
    std::replace(name.begin(), name.end(), '\\', '/');
    fs::path path(name);
    if (path.is_relative())
        path = folder / path;
    std::error_code error;
    if (fs::exists(path, error) || path.filename().empty())
        return path;
    const fs::path beside = folder / path.filename();
    if (fs::exists(beside, error))
        return beside;
    // Sheets made on systems that ignore case often spell the name differently from the file.
    if (const auto match = findIgnoringCase(folder, path.filename().string()))
        return *match;
    return path;
}

} // namespace cdaudio
