#pragma once
// The program icon: one 32 by 32 picture in 16 colours, compiled into the binary so that the
// windows never depend on the desktop's icon theme.

#include <QIcon>

// The same icon for the application, the main window and the About window. Needs a
// QGuiApplication; user-interface thread only.
QIcon vinoraIcon();
