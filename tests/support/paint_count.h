#pragma once
// Counts the paint events some widgets get, for tests of what a change repaints.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>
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
    QRegion lastRegion; // of the last paint

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            lastRegion = static_cast<QPaintEvent *>(event)->region();
        }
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
