#pragma once
// The settings file: an INI file read and written key by key, as the desktop's profile
// functions did it.
//
// - Section and key names compare without regard to case.
// - A read never fails: a missing file, section or key gives the default. A text is at most
//   2047 characters.
// - Integers: a text longer than two characters that begins with "0x" or "0X" is hexadecimal;
//   otherwise optional leading spaces, an optional sign, and decimal digits or "$" and
//   hexadecimal digits. Anything else, trailing characters included, gives the default.
// - Each write goes to the file at once and keeps every other section, key and comment. The
//   file is replaced atomically (a temporary file in the same folder, then rename), so it is
//   never left truncated. A failed write throws TIniFileError "Unable to write to <path>".
// - Nothing is held between calls; two objects on one file see each other's writes.
// Any thread, one call at a time per file.

#include <stdexcept>
#include <string>

namespace platform {

class TIniFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TIniFile {
public:
    explicit TIniFile(std::string path);

    const std::string &fileName() const { return m_path; }

    std::string readString(const std::string &section, const std::string &key,
                           const std::string &defaultValue) const;
    long readInteger(const std::string &section, const std::string &key, long defaultValue) const;
    void writeString(const std::string &section, const std::string &key, const std::string &value);
    void writeInteger(const std::string &section, const std::string &key, long value);

    // vinor1qx.INI in the user's configuration folder ($XDG_CONFIG_HOME, else ~/.config).
    static std::string defaultPath();

private:
    std::string m_path;
};

// The integer rule above, on its own.
long profileInteger(const std::string &text, long defaultValue);

} // namespace platform
