#pragma once
// The desktop's widget style, less the pictures the program never shows: a menu bar keeps an
// extension button with an arrow icon for menus too wide for it, and reading that icon probes
// every image plugin (gif, ico, jpeg, svg and their libraries) at start-up. The window's menu
// always fits, so the button never shows. User-interface thread only.

namespace platform
{

// Makes the application use that style; call once, after the QApplication exists and before
// any window is made.
void useProgramStyle();

} // namespace platform
