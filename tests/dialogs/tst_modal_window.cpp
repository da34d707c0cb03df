// How the About and Instructions windows open, close and keep their place.

#include "dialogs/modal_run.h"
#include "dialogs/windows.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>

using namespace testing_dialogs;

namespace
{

enum class Way { Click, Enter, EnterInText, CloseBox };

void addBothWindows()
{
    QTest::addColumn<QString>("which");
    QTest::newRow("about") << QStringLiteral("about");
    QTest::newRow("instructions") << QStringLiteral("instructions");
}

} // namespace

Q_DECLARE_METATYPE(Way)

class ModalWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void frame_data();
    void frame();
    void endsWithOk_data();
    void endsWithOk();
    void escapeDoesNothing_data() { addBothWindows(); }
    void escapeDoesNothing();
    void modalWithFocusOnOk_data() { addBothWindows(); }
    void modalWithFocusOnOk();
    void centredFirstThenWhereItStood_data() { addBothWindows(); }
    void centredFirstThenWhereItStood();
    void sameContentEachTime_data() { addBothWindows(); }
    void sameContentEachTime();
};

void ModalWindowTest::frame_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("clientSize");
    QTest::newRow("about") << QStringLiteral("about") << QStringLiteral("About Vinora")
                           << QSize(278, 192);
    QTest::newRow("instructions") << QStringLiteral("instructions") << QStringLiteral("Vinora Help")
                                  << QSize(353, 286);
}

void ModalWindowTest::frame()
{
    QFETCH(QString, which);
    QFETCH(QString, caption);
    QFETCH(QSize, clientSize);
    const auto window = makeWindow(which);

    QCOMPARE(window->windowTitle(), caption);
    QCOMPARE(window->size(), clientSize);
    QCOMPARE(window->minimumSize(), clientSize);
    QCOMPARE(window->maximumSize(), clientSize);
    const Qt::WindowFlags flags = window->windowFlags();
    QVERIFY(flags.testFlag(Qt::Dialog));
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
    QVERIFY(!window->isVisible());
}

void ModalWindowTest::endsWithOk_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<Way>("way");
    for (const char *which : {"about", "instructions"}) {
        const QString name = QLatin1String(which);
        QTest::addRow("%s/OK clicked", which) << name << Way::Click;
        QTest::addRow("%s/Enter on OK", which) << name << Way::Enter;
        QTest::addRow("%s/close box", which) << name << Way::CloseBox;
    }
    // A click puts the caret in the instructions; Enter there still means OK.
    QTest::addRow("instructions/Enter in the text")
        << QStringLiteral("instructions") << Way::EnterInText;
}

void ModalWindowTest::endsWithOk()
{
    QFETCH(QString, which);
    QFETCH(Way, way);
    const auto window = makeWindow(which);
    QPushButton *ok = okButtonOf(*window);

    const int result = execWith(*window, [&] {
        switch (way) {
        case Way::Click:
            QTest::mouseClick(ok, Qt::LeftButton);
            break;
        case Way::Enter:
            QTest::keyClick(ok, Qt::Key_Return);
            break;
        case Way::EnterInText: {
            auto *memo = static_cast<dialogs::Tvolhelp &>(*window).Memo1;
            QTest::mouseClick(memo->viewport(), Qt::LeftButton);
            QCOMPARE(window->focusWidget(), memo);
            QTest::keyClick(memo, Qt::Key_Return);
            break;
        }
        case Way::CloseBox:
            window->close();
            break;
        }
    });

    QCOMPARE(result, int(QDialog::Accepted));
    QVERIFY(!window->isVisible());
}

void ModalWindowTest::escapeDoesNothing()
{
    QFETCH(QString, which);
    const auto window = makeWindow(which);
    QPushButton *ok = okButtonOf(*window);
    bool openAfterEscOnOk = false;
    bool openAfterEscOnWindow = false;

    const int result = execWith(*window, [&] {
        QTest::keyClick(ok, Qt::Key_Escape);
        openAfterEscOnOk = window->isVisible();
        QTest::keyClick(window.get(), Qt::Key_Escape);
        openAfterEscOnWindow = window->isVisible();
        ok->click();
    });

    QVERIFY(openAfterEscOnOk);
    QVERIFY(openAfterEscOnWindow);
    QCOMPARE(result, int(QDialog::Accepted));
}

void ModalWindowTest::modalWithFocusOnOk()
{
    QFETCH(QString, which);
    QWidget mainWindow;
    mainWindow.show();
    const auto window = makeWindow(which, &mainWindow);
    QWidget *modal = nullptr;
    QWidget *focus = nullptr;

    execWith(*window, [&] {
        modal = QApplication::activeModalWidget();
        focus = window->focusWidget();
        okButtonOf(*window)->click();
    });

    QCOMPARE(modal, window.get());
    QCOMPARE(focus, okButtonOf(*window));
}

void ModalWindowTest::centredFirstThenWhereItStood()
{
    QFETCH(QString, which);
    // The main window sits in a corner: centring over it would be a fault.
    QWidget mainWindow;
    mainWindow.setGeometry(0, 0, 212, 184);
    mainWindow.show();
    const auto window = makeWindow(which, &mainWindow);
    const QRect area = window->screen()->availableGeometry();
    const QPoint centred = area.topLeft() + QPoint((area.width() - window->width()) / 2,
                                                   (area.height() - window->height()) / 2);
    const QPoint dragged = area.topLeft() + QPoint(37, 41);

    QPoint first;
    execWith(*window, [&] {
        first = window->pos();
        window->move(dragged); // as the user dragging it
        window->close();
    });
    QPoint second;
    execWith(*window, [&] {
        second = window->pos();
        window->close();
    });

    QVERIFY2((first - centred).manhattanLength() <= 1,
             qPrintable(QStringLiteral("shown at %1,%2, centred is %3,%4")
                            .arg(first.x())
                            .arg(first.y())
                            .arg(centred.x())
                            .arg(centred.y())));
    QCOMPARE(second, dragged);
}

void ModalWindowTest::sameContentEachTime()
{
    QFETCH(QString, which);
    const auto window = makeWindow(which);
    // A click into the window's content, which takes the focus where it can.
    QWidget *content = window->findChild<QWidget *>(
        which == QLatin1String("about") ? QStringLiteral("Panel1") : QStringLiteral("Memo1"));
    QVERIFY(content);
    if (auto *text = qobject_cast<QPlainTextEdit *>(content))
        content = text->viewport();
    QImage shots[2];

    for (QImage &shot : shots) {
        execWith(*window, [&] {
            shot = window->grab().toImage();
            QTest::mouseClick(content, Qt::LeftButton);
            window->close();
        });
    }

    QVERIFY(!shots[0].isNull());
    QCOMPARE(shots[1], shots[0]);
}

QTEST_MAIN(ModalWindowTest)
#include "tst_modal_window.moc"
