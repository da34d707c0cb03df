#include "cdaudio/disc_file.h"

#include "cdaudio/disc.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cdaudio
{

FilePtr openForReading(const std::filesystem::path &path, const std::string &what)
{
    // "e": close on exec, so a player's children never inherit image files.
    FilePtr file(std::fopen(path.c_str(), "rbe"));
    if (!file)
        throw DiscError(what + " " + path.string() + " cannot be opened: " + std::strerror(errno) +
                        ".");
    struct stat st {
    };
    if (::fstat(::fileno(file.get()), &st) == 0 && S_ISDIR(st.st_mode))
        throw DiscError(what + " " + path.string() + " is a folder, not a file.");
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

} // namespace cdaudio
