// The scroll bar's events for the user's moves by keyboard, mouse and wheel.

#include "platform/message_boxes.h"
#include "platform/tscrollbar.h"
#include "support/captured_boxes.h"
#include "support/paint_count.h"

#include <QImage>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>

#include <functional>
#include <memory>
#include <stdexcept>

using namespace platform;

using UserAction = std::function<void(TScrollBar &)>;
// Lets addColumn and QFETCH carry a std::function through a data table.
Q_DECLARE_METATYPE(UserAction)

namespace
{

void key(TScrollBar &bar, Qt::Key k)
{
    QTest::keyClick(&bar, k);
}

void clickOn(TScrollBar &bar, QPoint p)
{
    QTest::mouseClick(&bar, Qt::LeftButton, {}, p);
}

QPoint centreOf(const TScrollBar &bar, QStyle::SubControl part)
{
    return bar.subControlRect(part).center();
}

// A point in the trough `pixels` beyond the thumb's edge (negative: before it).
QPoint besideThumb(const TScrollBar &bar, int pixels)
{
    // Assumes a horizontal bar. QRect::right() is the last pixel inside, so with a thumb over x 80
    // to 99, +3 gives 102 and -3 gives 77; zero would land on the thumb's own left edge.
    const QRect thumb = bar.subControlRect(QStyle::SC_ScrollBarSlider);
    const int x = pixels > 0 ? thumb.right() + pixels : thumb.left() + pixels;
    return {x, thumb.center().y()};
}

void sendMove(TScrollBar &bar, QPoint p)
{
    // A move names no button as its cause, but must report the left one as held for the bar to
    // take it as a drag.
    QMouseEvent move(QEvent::MouseMove, p, bar.mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&bar, &move);
}

// What the window shows of the bar (the offscreen platform grabs its backing store).
QImage onScreen(TScrollBar &bar)
{
    return bar.screen()->grabWindow(bar.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

QImage wholePaint(TScrollBar &bar)
{
    // Renders the bar afresh off screen, so a stale pixel left by a partial repaint shows up as a
    // difference from onScreen.
    return bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void wheel(TScrollBar &bar, int angle)
{
    const QPointF p = bar.rect().center();
    // The angle goes in the vertical delta, in eighths of a degree: 120 is one notch of a common
    // wheel, and a negative value moves the bar towards its end.
    QWheelEvent event(p, bar.mapToGlobal(p), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&bar, &event);
}

} // namespace

// Each test gets a fresh, shown bar from init, whose OnScroll handler logs its calls in m_events.
// Tests compare that log as well as the bar's value, so the order and number of events matter as
// much as the positions.
class TestTScrollBar : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TScrollBar> m_bar;
    QStringList m_events; // "code:pos", in order
    testkit::CapturedBoxes m_presenter;

    QString events() const { return m_events.join(QLatin1Char(' ')); }

private Q_SLOTS:
    void init()
    {
        m_presenter.clear();
        setMessagePresenter(&m_presenter);
        m_events.clear();
        // As the window sets it up: one step a second, ten a page.
        m_bar = std::make_unique<TScrollBar>();
        m_bar->setRange(0, 100);
        m_bar->setSingleStep(1);
        m_bar->setPageStep(10);
        m_bar->resize(193, 17);
        m_bar->OnScroll = [this](QObject *sender, TScrollCode code, int &pos) {
            QCOMPARE(sender, m_bar.get());
            m_events.push_back(QStringLiteral("%1:%2").arg(code).arg(pos));
        };
        m_bar->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_bar.get()));
    }
    void cleanup()
    {
        m_bar.reset();
        setMessagePresenter(nullptr);
    }

    // Qt Test calls this before init, when m_bar is empty, so a row holds an action that is handed
    // the bar later. The expected text is the whole log: the step's own code and position, then
    // code 8 once the move ends.
    void userActions_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<UserAction>("action");
        QTest::addColumn<QString>("events");
        const auto keyAction = [](Qt::Key k) {
            return UserAction([k](TScrollBar &b) { key(b, k); });
        };
        // The part's place is looked up when the action runs, after the start value is set,
        // because the thumb moves with the value.
        const auto clickPart = [](QStyle::SubControl part) {
            return UserAction([part](TScrollBar &b) { clickOn(b, centreOf(b, part)); });
        };
        const auto clickTrough = [](int pixels) {
            return UserAction([pixels](TScrollBar &b) { clickOn(b, besideThumb(b, pixels)); });
        };

        QTest::newRow("Right") << 50 << keyAction(Qt::Key_Right) << QStringLiteral("1:51 8:51");
        QTest::newRow("Left") << 50 << keyAction(Qt::Key_Left) << QStringLiteral("0:49 8:49");
        QTest::newRow("Up") << 50 << keyAction(Qt::Key_Up) << QStringLiteral("0:49 8:49");
        QTest::newRow("Down") << 50 << keyAction(Qt::Key_Down) << QStringLiteral("1:51 8:51");
        QTest::newRow("PageDown") << 50 << keyAction(Qt::Key_PageDown)
                                  << QStringLiteral("3:60 8:60");
        QTest::newRow("PageUp") << 50 << keyAction(Qt::Key_PageUp) << QStringLiteral("2:40 8:40");
        QTest::newRow("Home") << 50 << keyAction(Qt::Key_Home) << QStringLiteral("6:0 8:0");
        QTest::newRow("End") << 50 << keyAction(Qt::Key_End) << QStringLiteral("7:100 8:100");
        QTest::newRow("Right at the end")
            << 100 << keyAction(Qt::Key_Right) << QStringLiteral("1:100 8:100");
        QTest::newRow("Left at the start")
            << 0 << keyAction(Qt::Key_Left) << QStringLiteral("0:0 8:0");
        // A page back from 4 would be -6; the handler already sees it clamped to 0.
        QTest::newRow("PageUp near the start")
            << 4 << keyAction(Qt::Key_PageUp) << QStringLiteral("2:0 8:0");
        QTest::newRow("PageDown near the end")
            << 95 << keyAction(Qt::Key_PageDown) << QStringLiteral("3:100 8:100");
        // The second key starts from where the first ended, 51 + 10 = 61, and each key has its own
        // end event.
        QTest::newRow("two keys") << 50 << UserAction([](TScrollBar &b) {
            key(b, Qt::Key_Right);
            key(b, Qt::Key_PageDown);
        }) << QStringLiteral("1:51 8:51 3:61 8:61");
        QTest::newRow("right arrow")
            << 50 << clickPart(QStyle::SC_ScrollBarAddLine) << QStringLiteral("1:51 8:51");
        QTest::newRow("left arrow")
            << 50 << clickPart(QStyle::SC_ScrollBarSubLine) << QStringLiteral("0:49 8:49");
        QTest::newRow("right arrow at the end")
            << 100 << clickPart(QStyle::SC_ScrollBarAddLine) << QStringLiteral("1:100 8:100");
        QTest::newRow("trough after the thumb")
            << 50 << clickTrough(3) << QStringLiteral("3:60 8:60");
        QTest::newRow("trough before the thumb")
            << 50 << clickTrough(-3) << QStringLiteral("2:40 8:40");
        QTest::newRow("thumb pressed and let go")
            << 50 << clickPart(QStyle::SC_ScrollBarSlider) << QStringLiteral("4:50 8:50");
        // One notch makes three single steps, from the three lines set in userActions, closed by
        // one end event.
        QTest::newRow("wheel towards the end")
            << 50 << UserAction([](TScrollBar &b) { wheel(b, -120); })
            << QStringLiteral("1:51 1:52 1:53 8:53");
        QTest::newRow("wheel towards the start")
            << 50 << UserAction([](TScrollBar &b) { wheel(b, 120); })
            << QStringLiteral("0:49 0:48 0:47 8:47");
        // Three steps from 1 would pass 0: the first reaches it and the other two send nothing,
        // whereas a key pressed at the start still reports its step.
        QTest::newRow("wheel at the start")
            << 1 << UserAction([](TScrollBar &b) { wheel(b, 120); }) << QStringLiteral("0:0 8:0");
    }
    void userActions()
    {
        QFETCH(int, start);
        QFETCH(UserAction, action);
        QFETCH(QString, events);
        // Fixed here so that the wheel rows do not depend on the desktop's setting.
        QApplication::setWheelScrollLines(3);
        m_bar->setValue(start);
        action(*m_bar);
        // QFETCH has declared a local named events, which hides the method, hence this->. No row
        // expects an empty log, so once this passes last() has an element to return.
        QCOMPARE(this->events(), events);
        // The bar stands where the last event put it.
        QCOMPARE(QStringLiteral("8:%1").arg(m_bar->value()), m_events.last());
    }

    // The mapping from pixels to positions depends on the style, so the test asks for rising
    // positions rather than exact ones, then for the release to repeat the last of them under
    // codes 4 and 8.
    void dragTracksThenEndsAtTheRelease()
    {
        m_bar->setValue(20);
        const QPoint grab = centreOf(*m_bar, QStyle::SC_ScrollBarSlider);
        QTest::mousePress(m_bar.get(), Qt::LeftButton, {}, grab);
        for (int dx : {10, 25, 40})
            sendMove(*m_bar, grab + QPoint(dx, 0));
        QCOMPARE(m_events.size(), 3);
        int last = 20;
        for (const QString &e : m_events) {
            QVERIFY2(e.startsWith(QLatin1String("5:")), qPrintable(events()));
            const int pos = e.mid(2).toInt();
            QVERIFY2(pos > last, qPrintable(events()));
            last = pos;
        }
        QCOMPARE(m_bar->value(), last);
        QTest::mouseRelease(m_bar.get(), Qt::LeftButton, {}, grab + QPoint(40, 0));
        QCOMPARE(m_events.mid(3),
                 (QStringList{QStringLiteral("4:%1").arg(last), QStringLiteral("8:%1").arg(last)}));
    }

    void dragPastTheEndStaysInRange()
    {
        m_bar->setValue(90);
        const QPoint grab = centreOf(*m_bar, QStyle::SC_ScrollBarSlider);
        QTest::mousePress(m_bar.get(), Qt::LeftButton, {}, grab);
        sendMove(*m_bar, grab + QPoint(150, 0));
        QTest::mouseRelease(m_bar.get(), Qt::LeftButton, {}, grab + QPoint(150, 0));
        QCOMPARE(events(), QStringLiteral("5:100 4:100 8:100"));
    }

    // The number of repeats depends on timing, so the expected values come from the log's length.
    // A log of 1:11 1:12 1:13 8:13 has four entries, and 10 + 4 - 1 = 13.
    void heldArrowRepeatsThenEndsOnce()
    {
        m_bar->setValue(10);
        const QPoint arrow = centreOf(*m_bar, QStyle::SC_ScrollBarAddLine);
        QTest::mousePress(m_bar.get(), Qt::LeftButton, {}, arrow);
        // Qt's own repeat timer drives the steps; wait for a few of them.
        QTRY_VERIFY_WITH_TIMEOUT(m_events.size() >= 3, 10000);
        QTest::mouseRelease(m_bar.get(), Qt::LeftButton, {}, arrow);
        const QStringList all = m_events;
        for (int i = 0; i + 1 < all.size(); ++i)
            QCOMPARE(all[i], QStringLiteral("1:%1").arg(11 + i));
        QCOMPARE(all.last(), QStringLiteral("8:%1").arg(m_bar->value()));
        QCOMPARE(m_bar->value(), 10 + all.size() - 1);
    }

    // The press steps to 11 at once. Disabling drops it without an end event and no repeat goes on
    // after enabling, so the key's step from 11 to 12 is the next entry.
    void disablingDropsAHeldPress()
    {
        m_bar->setValue(10);
        QTest::mousePress(m_bar.get(), Qt::LeftButton, {},
                          centreOf(*m_bar, QStyle::SC_ScrollBarAddLine));
        m_bar->setEnabled(false);
        m_bar->setEnabled(true);
        key(*m_bar, Qt::Key_Right);
        QCOMPARE(events(), QStringLiteral("1:11 1:12 8:12"));
    }

    void theBarStandsWhereTheHandlerLeavesIt()
    {
        m_bar->setValue(50);
        // Replaces the handler from init. It logs before changing pos, hence 1:51; the change made
        // through the reference moves the bar, and the end event then reports 70.
        m_bar->OnScroll = [this](QObject *, TScrollCode code, int &pos) {
            m_events.push_back(QStringLiteral("%1:%2").arg(code).arg(pos));
            if (code == scLineDown)
                pos = 70;
        };
        key(*m_bar, Qt::Key_Right);
        QCOMPARE(events(), QStringLiteral("1:51 8:70"));
        QCOMPARE(m_bar->value(), 70);
    }

    void scrollClampsThePosition_data()
    {
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("sent");
        QTest::newRow("inside") << 42 << 42;
        QTest::newRow("below the start") << -5 << 0;
        QTest::newRow("past the end") << 150 << 100;
        QTest::newRow("at the end") << 100 << 100;
    }
    void scrollClampsThePosition()
    {
        QFETCH(int, pos);
        QFETCH(int, sent);
        // A direct call sends its one event with no code 8 after it, and the handler gets the
        // clamped position: 150 arrives as 100.
        m_bar->scroll(scTrack, pos);
        QCOMPARE(events(), QStringLiteral("5:%1").arg(sent));
        QCOMPARE(m_bar->value(), sent);
    }

    void handlerErrorsGoToTheErrorBox()
    {
        m_bar->setValue(50);
        m_bar->OnScroll = [](QObject *, TScrollCode, int &) {
            throw std::runtime_error("Seek failed");
        };
        key(*m_bar, Qt::Key_Right);
        // The handler throws for the step and again for the end event, so two boxes come, with a
        // full stop added to the exception's text. The bar keeps its step to 51.
        QCOMPARE(m_presenter.errors,
                 (QStringList{QStringLiteral("Seek failed."), QStringLiteral("Seek failed.")}));
        QCOMPARE(m_bar->value(), 51);
    }

    void programMovesSendNothing()
    {
        m_bar->setValue(30);
        m_bar->setMaximum(200);
        m_bar->setValue(150);
        QCOMPARE(events(), QString());
    }

    // The poll moves the bar a second at a time; on an hour-long track the thumb moves a pixel
    // every twenty seconds or so, and only those moves, the ends and range changes repaint.
    void repaintsOnlyWhenTheThumbMoves()
    {
        testkit::PaintCount count{m_bar.get()};
        int &paints = count.paints;
        m_bar->setMaximum(3600);
        m_bar->setValue(1000);
        // Gets the paints due from the changes above out of the way, so that counting can start
        // from zero.
        testkit::flushPaints();
        QVERIFY(paints > 0);

        paints = 0;
        int moves = 0;
        QRect thumb = m_bar->subControlRect(QStyle::SC_ScrollBarSlider);
        for (int second = 1001; second <= 1100; ++second) {
            m_bar->setValue(second);
            // Flushed at every second, since Qt merges pending updates and several thumb moves
            // could pass as one paint.
            testkit::flushPaints();
            const QRect now = m_bar->subControlRect(QStyle::SC_ScrollBarSlider);
            moves += now != thumb;
            thumb = now;
        }
        QVERIFY(moves > 0);
        QCOMPARE(paints, moves);

        paints = 0;
        // 1200 is still above the value 1100, so the paint comes from the new range alone, not
        // from a clamped value.
        m_bar->setMaximum(1200);
        testkit::flushPaints();
        QCOMPARE(paints, 1); // a new range
    }

    // A thumb move repaints the trough round the thumb alone, and leaves on screen what a paint
    // of the whole bar draws; at an end the arrows change too, and the whole bar is painted.
    void aThumbMoveRepaintsAroundTheThumb()
    {
        testkit::PaintCount count{m_bar.get()};
        m_bar->setMaximum(3600);
        m_bar->setValue(1000);
        testkit::flushPaints();

        QRect thumb = m_bar->subControlRect(QStyle::SC_ScrollBarSlider);
        int moves = 0;
        // Stops short of 3600, where the whole bar is painted.
        for (int second = 1001; moves < 3 && second < 3600; ++second) {
            m_bar->setValue(second);
            testkit::flushPaints();
            const QRect now = m_bar->subControlRect(QStyle::SC_ScrollBarSlider);
            if (now == thumb)
                continue;
            ++moves;
            thumb = now;
            // Read before wholePaint is called, as its grab renders the bar too.
            QVERIFY2(count.lastRegion.boundingRect().width() < m_bar->width() / 2,
                     "a thumb move repainted the whole bar");
            QCOMPARE(onScreen(*m_bar), wholePaint(*m_bar));
        }
        // Without this the loop could end with no move seen and its checks never run.
        QCOMPARE(moves, 3);

        m_bar->setValue(3600);
        testkit::flushPaints();
        QCOMPARE(count.lastRegion.boundingRect(), m_bar->rect());
        QCOMPARE(onScreen(*m_bar), wholePaint(*m_bar));
    }
};

// Makes the application that widgets need, then runs the private slots as tests.
QTEST_MAIN(TestTScrollBar)
#include "tst_tscrollbar.moc"
