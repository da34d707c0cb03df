#include "platform/tscrollbar.h"

#include "platform/design_look.h"
#include "platform/message_boxes.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cstdlib>

namespace platform
{

TScrollBar::TScrollBar(QWidget *parent) : QScrollBar(Qt::Horizontal, parent)
{
    // Events follow every move of the thumb, not only its release.
    setTracking(true);
    // Qt's menu offers "Scroll here", which moves the bar without any action to report.
    setContextMenuPolicy(Qt::PreventContextMenu);
    connect(this, &QAbstractSlider::actionTriggered, this, &TScrollBar::onAction);
}

void TScrollBar::scroll(TScrollCode code, int pos)
{
    send(code, pos);
}

QRect TScrollBar::subControlRect(QStyle::SubControl part) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, part, this);
}

void TScrollBar::send(TScrollCode code, int pos)
{
    pos = std::clamp(pos, minimum(), maximum());
    if (OnScroll)
        guarded([&] { OnScroll(this, code, pos); });
    setValue(std::clamp(pos, minimum(), maximum()));
}

// Qt emits the action with the slider position already moved and the value not yet: the
// position is the place the step reaches.
void TScrollBar::onAction(int action)
{
    switch (action) {
    case SliderSingleStepAdd:
        stepEvents(scLineDown);
        break;
    case SliderSingleStepSub:
        stepEvents(scLineUp);
        break;
    case SliderPageStepAdd:
        stepEvents(scPageDown);
        break;
    case SliderPageStepSub:
        stepEvents(scPageUp);
        break;
    case SliderToMinimum:
        stepEvents(scTop);
        break;
    case SliderToMaximum:
        stepEvents(scBottom);
        break;
    case SliderMove:
        if (m_mouseHeld)
            send(scTrack, sliderPosition());
        else
            wheelSteps();
        break;
    default:
        break;
    }
}

void TScrollBar::stepEvents(TScrollCode code)
{
    send(code, sliderPosition());
    // A held mouse button may repeat the step; its scroll ends at the release.
    if (!m_mouseHeld)
        send(scEndScroll, value());
}

// The wheel moves the slider by several lines at once: report each line, then the end.
void TScrollBar::wheelSteps()
{
    const int from = value();
    const int to = sliderPosition();
    const int step = std::max(1, singleStep());
    const int lines = (std::abs(to - from) + step - 1) / step;
    const TScrollCode code = to > from ? scLineDown : scLineUp;
    for (int i = 1; i <= lines; ++i)
        send(code, to > from ? std::min(from + i * step, to) : std::max(from - i * step, to));
    send(scEndScroll, value());
}

// Qt's own keys run backwards on a horizontal scroll bar (Right lowers the value); these are the
// desktop's: Left and Up a line back, Right and Down a line on, PageUp and PageDown a page,
// Home and End the ends.
void TScrollBar::keyPressEvent(QKeyEvent *event)
{
    const bool mirrored = isRightToLeft();
    SliderAction action = SliderNoAction;
    switch (event->key()) {
    case Qt::Key_Left:
        action = mirrored ? SliderSingleStepAdd : SliderSingleStepSub;
        break;
    case Qt::Key_Right:
        action = mirrored ? SliderSingleStepSub : SliderSingleStepAdd;
        break;
    case Qt::Key_Up:
        action = SliderSingleStepSub;
        break;
    case Qt::Key_Down:
        action = SliderSingleStepAdd;
        break;
    case Qt::Key_PageUp:
        action = SliderPageStepSub;
        break;
    case Qt::Key_PageDown:
        action = SliderPageStepAdd;
        break;
    case Qt::Key_Home:
        action = SliderToMinimum;
        break;
    case Qt::Key_End:
        action = SliderToMaximum;
        break;
    default:
        QScrollBar::keyPressEvent(event);
        return;
    }
    triggerAction(action);
    event->accept();
}

void TScrollBar::mousePressEvent(QMouseEvent *event)
{
    // Set before Qt acts: a press on an arrow or in the trough makes its first step at once.
    m_mouseHeld = true;
    QScrollBar::mousePressEvent(event);
    m_thumbHeld = isSliderDown();
    m_mouseHeld = m_thumbHeld || repeatAction() != SliderNoAction;
}

void TScrollBar::mouseReleaseEvent(QMouseEvent *event)
{
    QScrollBar::mouseReleaseEvent(event);
    if (m_mouseHeld && !isSliderDown() && repeatAction() == SliderNoAction)
        onReleased();
}

void TScrollBar::changeEvent(QEvent *event)
{
    QScrollBar::changeEvent(event);
    // Qt drops a held press when the bar is disabled; its release will never arrive.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        m_mouseHeld = m_thumbHeld = false;
}

// A new value that moves nothing on screen repaints nothing: the poll sets the bar every second,
// and on a long track most seconds do not move the thumb by a pixel. A thumb that moves repaints
// the trough where it was and where it is, not the whole bar: Qt splits a line of a hundred
// pixels or more, such as the trough's edge, across its thread pool, and every thumb move while
// playing would wake those threads.
void TScrollBar::sliderChange(SliderChange change)
{
    if (change != SliderValueChange) {
        QScrollBar::sliderChange(change);
        return;
    }
    const Painted now = shown();
    if (now == m_painted)
        return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    const bool onlyTheThumb = now.atMinimum == m_painted.atMinimum &&
                              now.atMaximum == m_painted.atMaximum && !m_painted.thumb.isEmpty() &&
                              !style()->styleHint(QStyle::SH_ScrollBar_Transient, &option, this);
    if (!onlyTheThumb) {
        QScrollBar::sliderChange(change);
        return;
    }
    // Across the bar's height, a few pixels either side for what a style draws round a thumb.
    const QRect moved = m_painted.thumb.united(now.thumb);
    update(QRect(moved.left() - kThumbMargin, 0, moved.width() + 2 * kThumbMargin, height()) &
           subControlRect(QStyle::SC_ScrollBarGroove));
}

void TScrollBar::paintEvent(QPaintEvent *event)
{
    m_painted = shown();
    QScrollBar::paintEvent(event);
    QPainter painter(this);
    paintArrows(painter);
}

void TScrollBar::initStyleOption(QStyleOptionSlider *option) const
{
    QScrollBar::initStyleOption(option);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        option->palette.setColor(role, Qt::transparent);
}

// A filled triangle on each arrow button, pointing away from the trough, in the button text's
// colour or, greyed, in a grey that still reads on the button.
void TScrollBar::paintArrows(QPainter &painter) const
{
    const QPalette colours = withReadableGreyedText(palette());
    const QColor colour =
        colours.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    const QRect back = subControlRect(QStyle::SC_ScrollBarSubLine);
    const QRect on = subControlRect(QStyle::SC_ScrollBarAddLine);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    for (const QRect &button : {back, on}) {
        if (button.isEmpty())
            continue;
        const bool pointsLeft = button.center().x() < (button == back ? on : back).center().x();
        const qreal half = std::max(2.0, std::min(button.width(), button.height()) * 0.25);
        const QPointF c = QRectF(button).center();
        const qreal tip = pointsLeft ? -half * 0.6 : half * 0.6;
        painter.drawPolygon(QPolygonF(
            {{c.x() + tip, c.y()}, {c.x() - tip, c.y() - half}, {c.x() - tip, c.y() + half}}));
    }
}

TScrollBar::Painted TScrollBar::shown() const
{
    return {subControlRect(QStyle::SC_ScrollBarSlider), value() == minimum(), value() == maximum()};
}

void TScrollBar::onReleased()
{
    const bool thumb = m_thumbHeld;
    m_mouseHeld = false;
    m_thumbHeld = false;
    if (thumb)
        send(scPosition, value());
    send(scEndScroll, value());
}

} // namespace platform
