#pragma once
// Which windowing system Qt is to use. The window's place and its stay-on-top hint need X11:
// Wayland lets no client place its own window or keep it above the others. So in a Wayland
// session with XWayland at hand the program runs on xcb, unless the user chose a platform.

#include <QByteArray>

namespace player
{

// From the environment: QT_QPA_PLATFORM, WAYLAND_DISPLAY and DISPLAY (empty counts as unset).
bool shouldRunOnXcb(const QByteArray &qpaPlatform, const QByteArray &waylandDisplay,
                    const QByteArray &display);

// Sets QT_QPA_PLATFORM=xcb when shouldRunOnXcb says so; call before the application is made.
void chooseDisplayPlatform();

// True when Qt would look for a display that is not there: no platform chosen, or xcb or
// wayland chosen (first in a list), with neither WAYLAND_DISPLAY nor DISPLAY set. A platform
// that needs no display (offscreen, vnc, eglfs, ...) needs no session.
bool lacksGraphicalSession(const QByteArray &qpaPlatform, const QByteArray &waylandDisplay,
                           const QByteArray &display);
// The same from the environment, where the command line's -platform and -display (empty when
// not given) do not choose instead.
bool lacksGraphicalSession(const QByteArray &platformOption, const QByteArray &displayOption);

} // namespace player
