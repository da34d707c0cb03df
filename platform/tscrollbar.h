#pragma once
// A horizontal scroll bar that reports its moves as scroll events: one per step of a user's
// action and a final end-of-scroll carrying the place reached, for mouse and keyboard alike.
// User-interface thread only.

#include <QScrollBar>

#include <functional>

namespace platform {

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

class TScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit TScrollBar(QWidget *parent = nullptr);

    TScrollEvent OnScroll;

    // Sends one event as the bar does for a user's move; tests drive the handler through it.
    void scroll(TScrollCode code, int pos);

private:
    void onAction(int action);
    void onReleased();
};

} // namespace platform
