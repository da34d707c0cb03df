#include "platform/design_look.h"

#include <QFontDatabase>
#include <QPalette>
#include <QStringList>
#include <QWidget>

namespace platform
{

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

void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, colour);
    widget->setPalette(palette);
}

} // namespace platform
