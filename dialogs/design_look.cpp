#include "dialogs/design_look.h"

#include <QPalette>
#include <QStringList>
#include <QWidget>

namespace dialogs
{

QFont designFont(DesignFace face, int pixelSize, bool bold)
{
    QFont font;
    if (face == DesignFace::Arial)
        font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    else
        font.setFamilies({QStringLiteral("Sans Serif")});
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

} // namespace dialogs
