#pragma once
// The fonts and colours the windows were designed with, as a Linux desktop has them.
//
// Sizes are pixel sizes, not points, so the windows keep their designed proportions whatever
// the screen's resolution.

#include <QColor>
#include <QFont>

class QWidget;

namespace platform
{

enum class DesignFace {
    Arial,       // metric-compatible Liberation Sans where Arial itself is missing
    MsSansSerif, // the desktop's general (sans-serif) face
    System,      // the desktop's general (sans-serif) face
};

QFont designFont(DesignFace face, int pixelSize, bool bold);

// Sets the colour a label, button or text box draws its text in.
void setTextColour(QWidget *widget, const QColor &colour);

} // namespace platform
