#include "player/setting_words.h"

namespace player
{

bool settingSaysOff(const QString &value)
{
    const QString word = value.trimmed().toLower();
    return word == QLatin1String("off") || word == QLatin1String("0") ||
           word == QLatin1String("no") || word == QLatin1String("false");
}

} // namespace player
