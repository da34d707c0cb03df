#pragma once
// A track button: checkable, and in the track panel's exclusive group, so a down button stays
// down when clicked again. Checking it from the code releases the other button and emits no
// clicked(). User-interface thread only.

#include <QToolButton>

namespace player
{

class TSpeedButton : public QToolButton
{
    Q_OBJECT
public:
    explicit TSpeedButton(QWidget *parent = nullptr) : QToolButton(parent) {}

    // The track the button starts, set by the track panel routine.
    int Tag = 0;
};

} // namespace player
