#pragma once
// Counts the paint events some widgets get, for tests of what a change repaints.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <initializer_list>

namespace testkit
{

class PaintCount : public QObject
{
public:
    explicit PaintCount(std::initializer_list<QWidget *> widgets)
    {
        for (QWidget *widget : widgets)
            widget->installEventFilter(this);
    }
    int paints = 0;

    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// Lets the repaints asked for so far happen.
inline void flushPaints()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace testkit
