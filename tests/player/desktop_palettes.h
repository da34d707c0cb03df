#pragma once
// Desktop palettes as a desktop hands them to Qt, for the pictures and contrast tests of the
// windows: the style's own light one, KDE's Breeze Dark (kdeglobals through Qt's KDE theme) and
// two high-contrast schemes built from their one colour as a desktop's are (bevels shaded from
// it, greyed text mid-grey).

#include <QApplication>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <QStyle>

namespace formtest
{

inline QPalette breezeDark()
{
    const QColor window(0x31, 0x36, 0x3B);
    const QColor text(0xEF, 0xF0, 0xF1);
    QPalette palette(text, window, window.lighter(130), window.darker(130), window.darker(115),
                     text, Qt::white, QColor(0x23, 0x26, 0x29), window);
    palette.setColor(QPalette::Highlight, QColor(0x3D, 0xAE, 0xE9));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        palette.setColor(QPalette::Disabled, role, QColor(0x6E, 0x71, 0x75));
    return palette;
}

inline const QStringList kDesktopPalettes{QStringLiteral("light"), QStringLiteral("dark"),
                                          QStringLiteral("high_contrast_black"),
                                          QStringLiteral("high_contrast_white")};

// One of kDesktopPalettes by name.
inline QPalette desktopPalette(const QString &name)
{
    if (name == QLatin1String("dark"))
        return breezeDark();
    if (name == QLatin1String("high_contrast_black"))
        return QPalette(Qt::black);
    if (name == QLatin1String("high_contrast_white"))
        return QPalette(Qt::white);
    return QApplication::style()->standardPalette();
}

} // namespace formtest
