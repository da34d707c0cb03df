#pragma once
// The settings file: an INI file read and written key by key, as the desktop's profile
// functions did it.
//
// - The text is read as platform/ini_text.h describes: names compare without regard to case
//   (ASCII letters); a section or key given twice is read from its first key line.
// - A file of any size is read and written as a small one: each call streams through the file
//   in pieces (64 KiB), as far as its size when opened, and keeps nothing of it but its answer
//   (the value asked for, a section's key names). The one limit is the disc space a write's
//   temporary copy takes.
// - A read never fails: a missing or unreadable file, a missing section or key gives the
//   default. A text is at most maxTextLength characters (bytes); longer ones are cut.
// - Integers: a text longer than two characters that begins with "0x" or "0X" is hexadecimal;
//   otherwise optional leading spaces, an optional sign, and decimal digits or "$" and
//   hexadecimal digits. Anything else, trailing characters included, and any value outside
//   the range of long, gives the default.
// - Each write re-reads the file and changes the value of the one key, or adds the key (and
//   its section); every other byte of the file stays as it was, lines the reader ignores
//   (stray text, a NUL byte, a second section of the same name) included. The file is
//   replaced atomically (a temporary file in the same folder, synced, then renamed over it),
//   so it is never left truncated; its permission bits are kept, a new file gets 0600 and
//   missing parent folders are made with 0700. A symbolic link is followed and its target
//   replaced.
// - A value is stored without leading or trailing blanks (a read strips them anyway).
// - A failed write throws TIniFileError "Unable to write to <what>" and leaves the file as it
//   was. <what> is the folder when the folder refuses the temporary file (no permission, a
//   read-only file system; a missing folder that could not be made names the nearest folder
//   there is), else the settings path: the file exists but cannot be read or is not a regular
//   file, it cannot be written, an input/output error, the file changed size while it was
//   copied, or a name or value that cannot be stored so that it reads back (line breaks or
//   NUL, "=" in a key, an empty key, ...).
// - Nothing is held between calls; two objects on one file see each other's writes.
// Any thread, one call at a time per file.

#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform
{

class TIniFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class TIniFile
{
public:
    static constexpr std::size_t maxTextLength = 2047;

    explicit TIniFile(std::string path);

    const std::string &fileName() const { return m_path; }

    std::string readString(const std::string &section, const std::string &key,
                           const std::string &defaultValue) const;
    long readInteger(const std::string &section, const std::string &key, long defaultValue) const;
    // The key names of a section in file order; empty when the section or file is missing.
    std::vector<std::string> readSection(const std::string &section) const;
    void writeString(const std::string &section, const std::string &key, const std::string &value);
    void writeInteger(const std::string &section, const std::string &key, long value);

    // vinor1qx.INI in the user's configuration folder: $XDG_CONFIG_HOME when it is set to an
    // absolute path, else $HOME/.config (the password database when HOME is unset or empty).
    // With no home folder at all, the bare name, in the current folder.
    static std::string defaultPath();

private:
    std::string m_path;
};

// The settings file's advisory lock, held while the object lives: flock(2) on the file
// ".<name>.lock" beside the settings file (made when missing, by a writer with its folders;
// it stays).
// Writers that take it exclusively keep their keys together, readers that take it shared see
// no writer's keys half written. Waits at most maxWait for another holder, then goes on
// without the lock (isHeld() false), as it does when the lock file cannot be made: a stuck
// or foreign holder must not stop the settings from being read or written.
class TIniFileLock
{
public:
    enum class Kind { Shared, Exclusive };
    static constexpr std::chrono::milliseconds maxWait{2000};

    TIniFileLock(const TIniFile &file, Kind kind);
    ~TIniFileLock();
    TIniFileLock(const TIniFileLock &) = delete;
    TIniFileLock &operator=(const TIniFileLock &) = delete;

    bool isHeld() const { return m_fd >= 0; }
    // The lock file of the settings file at `settingsPath`.
    static std::string lockPath(const std::string &settingsPath);

private:
    int m_fd = -1;
};

// The integer rule above, on its own.
long profileInteger(const std::string &text, long defaultValue);

} // namespace platform
