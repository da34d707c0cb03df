#pragma once
// The media-player control's face: six buttons (play, pause, stop, next, previous, eject) drawn
// in colour when enabled and greyed when not, a keyboard focus mark, and their view for
// assistive technology. It knows nothing of a device: it takes the enabled buttons as state and
// emits clicked() as the user's intent.
//
// Units: a TButtonSet holds bit n for button kind n; places are in the widget's coordinates.
// Threads: user-interface thread only.
// Lifecycle: all buttons disabled at creation; the set changes only through
// setEnabledButtons().
// Failures: none. clicked() is emitted directly, so whatever the receiver throws comes back
// out of click() and of the event that caused it: the receiver must guard what it runs.
//
// A click is a press and release of the left mouse button inside the same enabled button,
// Space on the marked enabled button (a held Space clicks once), or click() (the accessible
// press action and other callers). Left and Right move the focus mark among the six buttons.
// A disabled or hidden button never emits.

#include <QWidget>

#include <array>
#include <cstddef>
#include <cstdint>

class QPainter;

namespace platform
{

enum TMPBtnType {
    btPlay = 0,
    btPause = 1,
    btStop = 2,
    btNext = 3,
    btPrev = 4,
    btStep = 5,
    btBack = 6,
    btRecord = 7,
    btEject = 8,
};

// A set of button kinds: bit n stands for kind n.
using TButtonSet = std::uint32_t;
constexpr TButtonSet buttonBit(TMPBtnType b)
{
    return TButtonSet{1} << static_cast<unsigned>(b);
}

// The buttons the control shows, left to right; the others (step, back, record) are never shown.
inline constexpr std::array<TMPBtnType, 6> kShownButtons{btPlay, btPause, btStop,
                                                         btNext, btPrev,  btEject};
// The place of `b` among the shown buttons, -1 for one not shown.
constexpr int shownIndex(TMPBtnType b)
{
    for (std::size_t i = 0; i < kShownButtons.size(); ++i) {
        if (kShownButtons[i] == b)
            return static_cast<int>(i);
    }
    return -1;
}

class TransportButtons : public QWidget
{
    Q_OBJECT
public:
    explicit TransportButtons(QWidget *parent = nullptr);

    void setEnabledButtons(TButtonSet set);
    TButtonSet EnabledButtons() const { return m_enabled; }

    // The user's click on button `b`: emits clicked(b) when `b` is shown and enabled.
    void click(TMPBtnType b);

    // Where button `b` is drawn; empty for a button not shown.
    QRect buttonRect(TMPBtnType b) const;
    // The button that carries the focus mark (drawn only while the widget has the focus).
    TMPBtnType markedButton() const { return kShownButtons[static_cast<std::size_t>(m_focusMark)]; }

Q_SIGNALS:
    void clicked(platform::TMPBtnType button);
    // The enabled buttons became another set.
    void enabledButtonsChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void mouseMoveEvent(QMouseEvent *event) override;

    bool isClickable(TMPBtnType b) const;
    int buttonIndexAt(QPoint p) const; // -1 outside every button
    void setFocusMark(int index);
    void announceFocus();
    void paintButton(QPainter &p, int index);

    TButtonSet m_enabled = 0;
    int m_focusMark = 0;          // index among the six shown buttons
    int m_pressed = -1;           // index of the button under a mouse press, -1 none
    bool m_pressedInside = false; // the pointer is still over the pressed button
};

} // namespace platform
