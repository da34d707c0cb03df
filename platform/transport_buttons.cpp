#include "platform/transport_buttons.h"

#include "platform/design_look.h"
#include "platform/transport_buttons_accessible.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <qdrawutil.h>

#include <algorithm>
#include <utility>

namespace platform
{

namespace
{

constexpr int kShownCount = static_cast<int>(kShownButtons.size());

// The transport glyph of `b` in a 12 by 12 box with its origin at the top left.
QPainterPath glyphPath(TMPBtnType b)
{
    QPainterPath path;
    switch (b) {
    case btPlay:
        path.addPolygon(QPolygonF({{3, 1}, {10, 6}, {3, 11}}));
        break;
    case btPause:
        path.addRect(2, 1, 3, 10);
        path.addRect(7, 1, 3, 10);
        break;
    case btStop:
        path.addRect(1.5, 1.5, 9, 9);
        break;
    case btNext:
        path.addPolygon(QPolygonF({{1.5, 1}, {7.5, 6}, {1.5, 11}}));
        path.addRect(8.5, 1, 2, 10);
        break;
    case btPrev:
        path.addRect(1.5, 1, 2, 10);
        path.addPolygon(QPolygonF({{10.5, 1}, {4.5, 6}, {10.5, 11}}));
        break;
    case btEject:
        path.addPolygon(QPolygonF({{1, 7}, {6, 1.5}, {11, 7}}));
        path.addRect(1, 8.5, 10, 2);
        break;
    default:
        break;
    }
    path.closeSubpath();
    return path;
}

// The colour of `b`'s glyph on the design's face, each reading there at 4.5:1 or more.
QColor glyphColour(TMPBtnType b)
{
    switch (b) {
    case btPlay:
        return {0, 120, 0};
    case btPause:
        return {170, 75, 0};
    case btStop:
        return {200, 0, 0};
    case btNext:
    case btPrev:
        return {0, 70, 220};
    default:
        return {40, 40, 40};
    }
}

} // namespace

TransportButtons::TransportButtons(QWidget *parent) : QWidget(parent)
{
    installTransportButtonsAccessibility();
    setFixedSize(169, 25);
    setFocusPolicy(Qt::StrongFocus);
}

void TransportButtons::setEnabledButtons(TButtonSet set)
{
    const TButtonSet changed = set ^ m_enabled;
    m_enabled = set;
    if (!changed)
        return;
    update();
    for (int i = 0; i < kShownCount; ++i) {
        if (!(changed & buttonBit(kShownButtons[static_cast<size_t>(i)])))
            continue;
        QAccessible::State state;
        state.disabled = true;
        QAccessibleStateChangeEvent event(this, state);
        event.setChild(i);
        QAccessible::updateAccessibility(&event);
    }
    Q_EMIT enabledButtonsChanged();
}

bool TransportButtons::isClickable(TMPBtnType b) const
{
    return shownIndex(b) >= 0 && (m_enabled & buttonBit(b)) != 0;
}

void TransportButtons::click(TMPBtnType b)
{
    if (isClickable(b))
        Q_EMIT clicked(b);
}

QRect TransportButtons::buttonRect(TMPBtnType b) const
{
    const int i = shownIndex(b);
    if (i < 0)
        return {};
    const int left = i * width() / kShownCount;
    const int right = (i + 1) * width() / kShownCount;
    return {left, 0, right - left, height()};
}

int TransportButtons::buttonIndexAt(QPoint p) const
{
    for (int i = 0; i < kShownCount; ++i) {
        if (buttonRect(kShownButtons[static_cast<size_t>(i)]).contains(p))
            return i;
    }
    return -1;
}

void TransportButtons::setFocusMark(int index)
{
    index = std::clamp(index, 0, kShownCount - 1);
    if (index == m_focusMark)
        return;
    m_focusMark = index;
    update();
    announceFocus();
}

void TransportButtons::announceFocus()
{
    if (!hasFocus())
        return;
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(m_focusMark);
    QAccessible::updateAccessibility(&event);
}

void TransportButtons::paintButton(QPainter &p, int index)
{
    const TMPBtnType b = kShownButtons[static_cast<size_t>(index)];
    const QRect r = buttonRect(b);
    const bool sunken = index == m_pressed && m_pressedInside;
    const QBrush face = palette().button();
    qDrawWinButton(&p, r, palette(), sunken, &face);

    const QPainterPath glyph = glyphPath(b);
    const QPointF origin =
        QRectF(r).center() - QPointF(6, 6) + (sunken ? QPointF(1, 1) : QPointF());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const bool enabled = (m_enabled & buttonBit(b)) != 0;
    if (isHighContrast(palette())) {
        // A high-contrast palette's own colours: its text for an enabled button, its greyed
        // text for one that is not.
        p.setBrush(
            palette().color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        p.drawPath(glyph.translated(origin));
    } else if (enabled) {
        const QColor colour = glyphColour(b);
        p.setPen(QPen(colour.darker(160), 0.8));
        p.setBrush(colour);
        p.drawPath(glyph.translated(origin));
    } else {
        // Greyed as the desktop greys a disabled picture: a light relief under a shape in the
        // greyed text's colour, which still reads on the face.
        p.setBrush(palette().color(QPalette::Light));
        p.drawPath(glyph.translated(origin + QPointF(1, 1)));
        p.setBrush(palette().color(QPalette::Disabled, QPalette::ButtonText));
        p.drawPath(glyph.translated(origin));
    }
    p.restore();

    if (index == m_focusMark && hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::ButtonText), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(3, 3, -4, -4));
    }
}

void TransportButtons::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    for (int i = 0; i < kShownCount; ++i)
        paintButton(p, i);
}

void TransportButtons::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int i = buttonIndexAt(event->position().toPoint());
    if (i >= 0 && isClickable(kShownButtons[static_cast<size_t>(i)])) {
        m_pressed = i;
        m_pressedInside = true;
        update();
    }
}

void TransportButtons::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressed < 0)
        return;
    const bool inside = buttonIndexAt(event->position().toPoint()) == m_pressed;
    if (inside != m_pressedInside) {
        m_pressedInside = inside;
        update();
    }
}

void TransportButtons::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_pressed < 0) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const int pressed = std::exchange(m_pressed, -1);
    m_pressedInside = false;
    update();
    if (buttonIndexAt(event->position().toPoint()) == pressed)
        click(kShownButtons[static_cast<size_t>(pressed)]);
}

void TransportButtons::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        setFocusMark(m_focusMark - 1);
        break;
    case Qt::Key_Right:
        setFocusMark(m_focusMark + 1);
        break;
    case Qt::Key_Space:
        // A held Space is one click, not a stream of them.
        if (!event->isAutoRepeat())
            click(markedButton());
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TransportButtons::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
    announceFocus();
}

void TransportButtons::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

} // namespace platform
