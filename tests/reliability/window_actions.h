#pragma once
// What a user does to the main window in a randomized run, one action at a time, through the
// window's own entry points: only what a user could do (a hidden button or a disabled slider
// takes no click).

#include "random_run.h"

#include <string>

namespace reliability
{

// One random action on the window: the control's buttons or keys, the Control menu, a track
// button (now and then twice, as a double click), a drag or a step of the slider, Reset,
// Always on Top. Says what it did.
std::string userAction(player::TForm1 &form, Random &random);

// Puts a random settings file in place (garbage, odd values, none), read at the next Reset.
std::string rewriteSettings(Random &random);

} // namespace reliability
