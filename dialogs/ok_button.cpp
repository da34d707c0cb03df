#include "dialogs/ok_button.h"

#include <QCoreApplication>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace dialogs
{

OkButton::OkButton(QWidget *parent, int glyphMargin)
    : QPushButton(parent), m_glyphMargin(glyphMargin)
{
    // Qt's own text for a dialog's OK button, translated wherever Qt's translations are loaded.
    setText(QCoreApplication::translate("QPlatformTheme", "OK"));
    setIcon(style()->standardIcon(QStyle::SP_DialogOkButton, nullptr, this));
}

void OkButton::paintEvent(QPaintEvent *event)
{
    if (m_glyphMargin < 0) {
        QPushButton::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);

    QStyleOptionButton bevel = option;
    bevel.text.clear();
    bevel.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButtonBevel, bevel);

    QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    QRect glyph(QPoint(m_glyphMargin, (height() - option.iconSize.height()) / 2), option.iconSize);
    if (option.state & (QStyle::State_Sunken | QStyle::State_On)) {
        const QPoint shift(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                           style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
        glyph.translate(shift);
        contents.translate(shift);
    }
    option.icon.paint(&painter, glyph, Qt::AlignCenter,
                      isEnabled() ? QIcon::Normal : QIcon::Disabled);
    contents.setLeft(glyph.right() + 1);
    painter.drawItemText(contents, Qt::AlignCenter | Qt::TextShowMnemonic, option.palette,
                         isEnabled(), option.text, QPalette::ButtonText);

    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

} // namespace dialogs
