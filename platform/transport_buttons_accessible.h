#pragma once
// Assistive technology's view of the media-player control's buttons (TransportButtons): a tool bar
// of six buttons named Play, Pause, Stop, Next, Previous and Eject, each with its enabled state and
// a press action that is the user's click. User-interface thread only.

namespace platform
{

// Registers the buttons' accessible interface with Qt; calls after the first do nothing.
void installTransportButtonsAccessibility();

} // namespace platform
