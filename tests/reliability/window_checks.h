#pragma once
// What the main window must show after every step of a randomized run, whatever the user and
// the device did before: rules that hold in every state, checked from the controls alone.

#include "player/form_harness.h"
#include "player/tform1.h"

#include <QString>

namespace reliability
{

// What a run remembers between checks.
struct WindowHistory {
    bool trackLineShown = false; // Label1 has been non-empty once
    int errorsSeen = 0;          // error boxes already checked
    int warningsSeen = 0;
};

// Empty when the window keeps every rule; else the first rule broken and what the window shows.
QString checkWindow(const player::TForm1 &form, WindowHistory &history);

// Right after a tick that kept the disc display: the track line, the time and the slider show
// where the device stands, and a playing device reads " Playing".
QString checkAfterTick(const player::TForm1 &form);

// Checks the boxes shown since the last call: an error box text ends in a full stop or a
// character that sorts below it, and the only warning is the no-disc warning after its beep.
QString checkBoxes(const formtest::CapturedBoxes &boxes, WindowHistory &history);

// What the window shows, on one line, for failure messages.
QString describeWindow(const player::TForm1 &form);

} // namespace reliability
