#include "platform/design_look.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace platform
{

namespace
{

// Where a widget keeps the design's text colour, so that a change of the desktop's palette
// can give it back or take it away.
constexpr char kDesignTextColour[] = "vinoraDesignTextColour";

constexpr QPalette::ColorRole kTextRoles[] = {QPalette::WindowText, QPalette::Text,
                                              QPalette::ButtonText};

bool followsPaletteWhole()
{
    return isHighContrast(QApplication::palette());
}

void applyTextColour(QWidget *widget, const QColor &colour, bool wholePalette)
{
    // Only the text roles are the widget's own; under a palette followed whole none is, and the
    // widget takes all its window's.
    QPalette own;
    if (!wholePalette) {
        for (QPalette::ColorRole role : kTextRoles)
            own.setColor(role, colour);
    }
    widget->setPalette(own);
}

void applyFace(QWidget *window)
{
    const bool whole = followsPaletteWhole();
    window->setPalette(whole ? withReadableGreyedText(QApplication::palette()) : designPalette());
    const auto apply = [whole](QWidget *widget) {
        const QVariant colour = widget->property(kDesignTextColour);
        if (colour.isValid())
            applyTextColour(widget, colour.value<QColor>(), whole);
    };
    apply(window);
    for (QWidget *child : window->findChildren<QWidget *>())
        apply(child);
}

// Puts the window's face right again when the desktop's palette (or style) changes: the
// application hears of it first.
class FaceKeeper final : public QObject
{
public:
    explicit FaceKeeper(QWidget *window) : QObject(window), m_window(window)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == QCoreApplication::instance() &&
            event->type() == QEvent::ApplicationPaletteChange)
            applyFace(m_window);
        return false;
    }

private:
    QWidget *m_window;
};

QColor mixed(const QColor &from, const QColor &to, double t)
{
    const auto channel = [t](int a, int b) {
        return static_cast<int>(std::lround(a + (b - a) * t));
    };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                  channel(from.blue(), to.blue()));
}

// `grey` moved towards `text` until it reads on `background`; `text` itself when nothing
// between them does.
QColor readableGrey(const QColor &grey, const QColor &text, const QColor &background)
{
    constexpr int kSteps = 40;
    for (int step = 0; step <= kSteps; ++step) {
        const QColor candidate = mixed(grey, text, static_cast<double>(step) / kSteps);
        if (contrastRatio(candidate, background) >= kReadableContrast)
            return candidate;
    }
    return text;
}

} // namespace

QFont designFont(DesignFace face, int pixelSize, bool bold)
{
    QFont font;
    if (face == DesignFace::Arial)
        font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    else
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Where no family listed is installed, the style hint still picks a sans-serif face.
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

double relativeLuminance(const QColor &colour)
{
    const auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) +
           0.0722 * linear(rgb.blueF());
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool isHighContrast(const QPalette &palette)
{
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    const double luminance = relativeLuminance(window);
    return (luminance <= 0.005 || luminance >= 0.95) &&
           contrastRatio(window, palette.color(QPalette::Active, QPalette::WindowText)) >= 15.0;
}

QPalette designPalette()
{
    // Built from the button colour, the palette shades the bevels from it and writes black on
    // it and on white text boxes.
    return withReadableGreyedText(QPalette(QColor(0xEF, 0xEF, 0xEF)));
}

QPalette withReadableGreyedText(QPalette palette)
{
    const std::pair<QPalette::ColorRole, QPalette::ColorRole> pairs[] = {
        {QPalette::WindowText, QPalette::Window},
        {QPalette::ButtonText, QPalette::Button},
        {QPalette::Text, QPalette::Base},
    };
    for (const auto &[text, background] : pairs) {
        const QColor grey = palette.color(QPalette::Disabled, text);
        const QColor behind = palette.color(QPalette::Disabled, background);
        if (contrastRatio(grey, behind) < kReadableContrast)
            palette.setColor(QPalette::Disabled, text,
                             readableGrey(grey, palette.color(QPalette::Active, text), behind));
    }
    return palette;
}

void useDesignFace(QWidget *window)
{
    new FaceKeeper(window);
    applyFace(window);
}

void setTextColour(QWidget *widget, const QColor &colour)
{
    widget->setProperty(kDesignTextColour, colour);
    applyTextColour(widget, colour, followsPaletteWhole());
}

} // namespace platform
