#pragma once
// How the settings file's switches read (Lookup's Online, Playback's Deemphasis): off, 0, no or
// false, in any case and with spaces around, switch a thing off; any other value, or none,
// leaves it on. One reading for every switch, so that what turns one off turns all off.

#include <QString>

namespace player
{

bool settingSaysOff(const QString &value);

} // namespace player
