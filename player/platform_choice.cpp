#include "player/platform_choice.h"

#include <QtGlobal>

namespace player
{

bool shouldRunOnXcb(const QByteArray &qpaPlatform, const QByteArray &waylandDisplay,
                    const QByteArray &display)
{
    return qpaPlatform.isEmpty() && !waylandDisplay.isEmpty() && !display.isEmpty();
}

void chooseDisplayPlatform()
{
    if (shouldRunOnXcb(qgetenv("QT_QPA_PLATFORM"), qgetenv("WAYLAND_DISPLAY"), qgetenv("DISPLAY")))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

bool lacksGraphicalSession(const QByteArray &qpaPlatform, const QByteArray &waylandDisplay,
                           const QByteArray &display)
{
    const bool needsDisplay =
        qpaPlatform.isEmpty() || qpaPlatform.startsWith("xcb") || qpaPlatform.startsWith("wayland");
    return needsDisplay && waylandDisplay.isEmpty() && display.isEmpty();
}

bool lacksGraphicalSession(const QByteArray &platformOption, const QByteArray &displayOption)
{
    return lacksGraphicalSession(
        platformOption.isEmpty() ? qgetenv("QT_QPA_PLATFORM") : platformOption,
        qgetenv("WAYLAND_DISPLAY"), displayOption.isEmpty() ? qgetenv("DISPLAY") : displayOption);
}

} // namespace player
