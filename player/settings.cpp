/*
 * Turns the settings file into one Settings value. The overload with a path takes the shared lock,
 * then passes one Reader to a function for each part of the result; these share nothing else, so
 * their order is free. A switch's word is first sorted into on, off or unknown, and the function
 * that asked decides what unknown means and reports it through the Reader. The overload without
 * arguments supplies the default path and prints the reports.
 */
#include "player/settings.h"

#include <QDir>

#include <cstdio>

namespace player
{

namespace
{

// Unknown stays apart from On and Off because its callers settle it in opposite ways: de-emphasis
// stays on, lookups go off.
enum class Switch { On, Off, Unknown };

bool isWord(const std::string &value, const char *word)
{
    // The whole word must match: "OFF" is off, but "offline" is not.
    return QString::fromStdString(value).trimmed().compare(QLatin1String(word),
                                                           Qt::CaseInsensitive) == 0;
}

// A switch's value; `alsoOn`, when given, is one more word for on.
Switch switchOf(const std::string &value, const char *alsoOn = nullptr)
{
    // An absent key is read as "", so it gives the same result as a key with nothing after its
    // '='.
    if (value.empty() || (alsoOn && isWord(value, alsoOn)))
        return Switch::On;
    for (const char *on : {"1", "on", "yes", "true"}) {
        if (isWord(value, on))
            return Switch::On;
    }
    for (const char *off : {"0", "off", "no", "false"}) {
        if (isWord(value, off))
            return Switch::Off;
    }
    return Switch::Unknown;
}

std::string driveSource(std::string value)
{
    // The length test comes first: it keeps front() and back() from an empty string and leaves a
    // lone quote as it stands.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    // Done after the quotes are dropped, so "~/disc" in quotes expands too. substr(1) keeps the
    // slash; a bare ~ or ~name/ is left alone.
    if (value.rfind("~/", 0) == 0)
        value = QDir::homePath().toStdString() + value.substr(1);
    return value;
}

class Reader
{
public:
    Reader(const platform::TIniFile &file, const SettingsNote &note) : m_file(file), m_note(note) {}

    std::string text(const char *section, const char *key) const
    {
        return m_file.readString(section, key, "");
    }
    long integer(const char *section, const char *key, long defaultValue) const
    {
        return m_file.readInteger(section, key, defaultValue);
    }
    // Says that `key`'s value is none of `known`, and what it is read as instead.
    void unknown(const char *section, const char *key, const std::string &value, const char *known,
                 const char *readAs) const
    {
        // Calling an empty std::function would throw, so without a note the value is passed over
        // silently.
        if (!m_note)
            return;
        // One arg() call fills every place in a single pass, so a %1 inside the user's value is
        // not replaced in turn.
        m_note(QStringLiteral("vinora: %1: [%2] %3=\"%4\" is not %5; %6")
                   .arg(QString::fromStdString(m_file.fileName()), QLatin1String(section),
                        QLatin1String(key), QString::fromStdString(value), QLatin1String(known),
                        QLatin1String(readAs)));
    }

private:
    // Both are references: the file and the note must outlive the Reader.
    const platform::TIniFile &m_file;
    const SettingsNote &m_note;
};

WindowSettings windowSettings(const Reader &file)
{
    WindowSettings form;
    form.onTop = file.integer("Form", "Ontop", 1) != 0;
    form.left = file.integer("Form", "Left", WindowSettings::kDefaultPlace);
    form.top = file.integer("Form", "Top", WindowSettings::kDefaultPlace);
    return form;
}

control::DeviceSettings deviceSettings(const Reader &file)
{
    control::DeviceSettings device;
    device.drive = driveSource(file.text("Device", "Drive"));
    const std::string deemphasis = file.text("Playback", "Deemphasis");
    const Switch given = switchOf(deemphasis, "auto");
    device.deemphasis = given != Switch::Off;
    if (given == Switch::Unknown)
        file.unknown("Playback", "Deemphasis", deemphasis, "auto, on or off",
                     "de-emphasis is auto");
    return device;
}

discnames::LookupSettings lookupSettings(const Reader &file)
{
    const std::string online = file.text("Lookup", "Online");
    const Switch given = switchOf(online);
    // Any doubt keeps the disc's ID off the network.
    if (given == Switch::Unknown)
        file.unknown("Lookup", "Online", online, "on or off", "lookups are off");
    const auto root = [&](const char *key) {
        return QString::fromStdString(file.text("Lookup", key));
    };
    // Only a clear On enables lookups; Off and Unknown both pass false.
    return discnames::lookupSettingsFrom(given == Switch::On, root("Server"), root("CoverArt"));
}

} // namespace

Settings readSettingsFile(const std::string &path, const SettingsNote &note)
{
    const platform::TIniFile file(path);
    // Another window's close writes its keys all together, before or after these reads.
    const platform::TIniFileLock lock(file, platform::TIniFileLock::Kind::Shared);
    const Reader reader(file, note);
    Settings settings;
    settings.form = windowSettings(reader);
    settings.device = deviceSettings(reader);
    settings.lookup = lookupSettings(reader);
    return settings;
}

Settings readSettingsFile()
{
    return readSettingsFile(platform::TIniFile::defaultPath(), [](const QString &line) {
        std::fputs((line + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
    });
}

} // namespace player
