#include "player/name_settings.h"

#include "platform/tinifile.h"
#include "player/setting_words.h"

namespace player
{

discnames::LookupSettings configuredLookup()
{
    const platform::TIniFile settings(platform::TIniFile::defaultPath());
    const auto key = [&](const char *name) {
        return QString::fromStdString(settings.readString("Lookup", name, ""));
    };
    return discnames::lookupSettingsFrom(!settingSaysOff(key("Online")), key("Server"),
                                         key("CoverArt"));
}

} // namespace player
