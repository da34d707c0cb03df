#pragma once
// Plain reads of image files: owned FILE handles, positioned reads that never move a shared
// offset, and the texts a user sees when a file cannot be used.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace cdaudio
{

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` for reading; throws DiscError "`what` path cannot be opened: reason."
FilePtr openForReading(const std::filesystem::path &path, const std::string &what);

std::uint64_t fileSize(std::FILE *f);

// Reads up to `size` bytes at `offset`; returns how many it got (fewer at the end of the file
// or on an error).
std::size_t readAt(std::FILE *f, std::uint64_t offset, void *out, std::size_t size);

// The whole of a small text file; throws DiscError when it is unreadable or over `limit` bytes.
std::string readSmallFile(const std::filesystem::path &path, std::size_t limit,
                          const std::string &what);

// Where a data file a sheet names as `name` is, the sheet being in `folder`: the name as given
// (relative to `folder`, a backslash read as a slash), else its bare name beside the sheet, else
// that name in any case (sheets made where case does not count often spell it otherwise); the
// name as given when none is there.
std::filesystem::path resolveDataFile(const std::filesystem::path &folder, std::string name);

} // namespace cdaudio
