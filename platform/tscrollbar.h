#pragma once
// A horizontal scroll bar that reports its moves as scroll events: one per step of a user's
// action and a final end-of-scroll carrying the place reached, for mouse and keyboard alike.
// Its arrows read on their buttons whether it is enabled or greyed: a style may draw greyed
// arrows half transparent, so faint that they vanish. User-interface thread only.

#include <QScrollBar>
#include <QStyle>

#include <functional>

class QPainter;

namespace platform
{

enum TScrollCode {
    scLineUp = 0,
    scLineDown = 1,
    scPageUp = 2,
    scPageDown = 3,
    scPosition = 4,
    scTrack = 5,
    scTop = 6,
    scBottom = 7,
    scEndScroll = 8,
};

// ScrollPos lies between 0 and the maximum; after the handler the bar stands at ScrollPos.
using TScrollEvent = std::function<void(QObject *Sender, TScrollCode ScrollCode, int &ScrollPos)>;

class TScrollBar : public QScrollBar
{
    Q_OBJECT
public:
    explicit TScrollBar(QWidget *parent = nullptr);

    TScrollEvent OnScroll;

    // Sends one event as the bar does for a user's move; tests drive the handler through it.
    void scroll(TScrollCode code, int pos);

    // Where a part of the bar (arrow, trough, thumb) is drawn, in the bar's coordinates.
    QRect subControlRect(QStyle::SubControl part) const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent *event) override;
    // The style draws the bar with its arrows in no colour; paintEvent() draws them itself.
    void initStyleOption(QStyleOptionSlider *option) const override;

private:
    static constexpr int kThumbMargin = 4;

    // What the last paint showed of the value: the thumb and whether it stood at an end.
    struct Painted {
        QRect thumb;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Painted &) const = default;
    };
    Painted shown() const;
    void paintArrows(QPainter &painter) const;

    void onAction(int action);
    // The mouse button that began a scroll came up: the scroll ends.
    void onReleased();
    void stepEvents(TScrollCode code);
    void wheelSteps();
    // One event: clamps, calls the handler (errors go to the error box) and moves the bar.
    void send(TScrollCode code, int pos);

    bool m_mouseHeld = false; // a press on an arrow, the trough or the thumb is under way
    bool m_thumbHeld = false; // ... and it holds the thumb
    Painted m_painted;
};

} // namespace platform
