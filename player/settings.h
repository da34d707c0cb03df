#pragma once
// The settings file (platform/tinifile.h) as the program reads it: every key it knows, read
// into one struct once per start-up and per Reset, under the file's shared lock, and the values
// handed down to whoever needs one. Only the window's close writes, and only section Form.
//
// | Section  | Key        | Read as                                                          |
// |----------|------------|------------------------------------------------------------------|
// | Form     | Left, Top  | integers (TIniFile's rule); 100 when absent or not a number      |
// | Form     | Ontop      | an integer, non-zero for on; on when absent or not a number      |
// | Device   | Drive      | one pair of surrounding quotes (" or ') dropped, a leading ~/    |
// |          |            | for the home folder; absent or empty: the default drive          |
// | Playback | Deemphasis | a switch: off turns it off, on is auto; auto when absent or      |
// |          |            | empty, and for any other word, which is said                     |
// | Lookup   | Online     | a switch: on when absent or empty; any other word is off, and    |
// |          |            | is said                                                          |
// | Lookup   | Server,    | the roots of the web service and of the cover archive            |
// |          | CoverArt   | (discnames/lookup_settings.h); absent or empty: the defaults     |
//
// A switch's on is 1, on, yes or true, its off 0, off, no or false, in any case (the file's
// reader has trimmed the spaces around a value). The whole text after the '=' is the value: the
// file has no comments after one.
//
// Units: places in screen pixels.
// Threads: any; nothing is shared between calls.
// Lifecycle: each call reads the file afresh and holds nothing after it.
// Failures: none. A missing or unreadable file, section or key gives the default. A value read
// otherwise than as written (a switch's unknown word) is said in one line naming the file, the
// key and the value, and what it is read as.

#include "control/device_factory.h"
#include "discnames/lookup_settings.h"
#include "platform/tinifile.h"

#include <QString>

#include <functional>
#include <string>

namespace player
{

// Section Form: the window's place and the stay-on-top choice.
struct WindowSettings {
    static constexpr long kDefaultPlace = 100;
    long left = kDefaultPlace;
    long top = kDefaultPlace;
    bool onTop = true;
    friend bool operator==(const WindowSettings &, const WindowSettings &) = default;
};

struct Settings {
    WindowSettings form;
    control::DeviceSettings device;   // Device's Drive and Playback's Deemphasis
    discnames::LookupSettings lookup; // section Lookup
    friend bool operator==(const Settings &, const Settings &) = default;
};

// Each line said about the file's values, without its line end.
using SettingsNote = std::function<void(const QString &line)>;

// The settings file at `path`, the lines said going to `note`.
Settings readSettingsFile(const std::string &path, const SettingsNote &note);
// The user's settings file, the lines said going to standard error.
Settings readSettingsFile();

} // namespace player
