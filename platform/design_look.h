#pragma once
// The fonts and colours the windows were designed with, as a Linux desktop has them, and how
// they meet the desktop's palette.
//
// Units: font sizes are pixel sizes, not points, so the windows keep their designed proportions
// whatever the screen's resolution. Contrast is the ratio of WCAG 2 (1 to 21) between two
// colours' relative luminances (0 black to 1 white).
// Threads: user-interface thread only.
// Lifecycle: useDesignFace() once per window, when it is made; setTextColour() any time after.
// The window follows later changes of the desktop's palette by itself.
// Failures: none.
//
// The design's text colours (navy, red, blue, black) were chosen for its light face. A window
// with the design's face keeps that face and those colours together whatever the desktop's
// palette, so a dark palette never puts navy on dark grey. A high-contrast palette
// (isHighContrast) is followed whole instead: the window and its texts take the palette's own
// colours, greyed ones made readable where the palette's are not.

#include <QColor>
#include <QFont>
#include <QPalette>

class QWidget;

namespace platform
{

enum class DesignFace {
    Arial,       // metric-compatible Liberation Sans where Arial itself is missing
    MsSansSerif, // the desktop's general (sans-serif) face
    System,      // the desktop's general (sans-serif) face
};

QFont designFont(DesignFace face, int pixelSize, bool bold);

// The least contrast a text, caption or symbol is drawn with (WCAG 2's for normal text).
inline constexpr double kReadableContrast = 4.5;

double relativeLuminance(const QColor &colour);
double contrastRatio(const QColor &a, const QColor &b);

// A palette made for people who need strong contrast: a black or a white window (relative
// luminance at most 0.005 or at least 0.95) whose text stands out from it at 15:1 or more.
// Desktop high-contrast schemes are white, yellow or green on black, or black on white; an
// ordinary light palette has a grey window (0.86 for #EFEFEF), a dark one a dark grey window
// (0.036 for #31363B) or a softer text.
bool isHighContrast(const QPalette &palette);

// The design's face: the light face colour #EFEFEF for windows and buttons, black text, white
// text boxes, and greyed texts that still read at kReadableContrast on the face.
QPalette designPalette();

// `palette` with each greyed text role (window text, button text, text) that reads at less than
// kReadableContrast on its background moved towards the enabled text until it does.
QPalette withReadableGreyedText(QPalette palette);

// Gives `window` the design's face, or under a high-contrast desktop palette that palette whole,
// and does so again whenever the desktop's palette changes.
void useDesignFace(QWidget *window);

// The design's text colour of a label, button or text box: drawn while its window shows the
// design's face; under a high-contrast palette the widget takes the palette's own text colours.
void setTextColour(QWidget *widget, const QColor &colour);

} // namespace platform
