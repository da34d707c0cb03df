// The real warning box: its fixed parts, the reason behind its details, and Esc closing it; and
// no box at all while nobody is there to answer one.

#include "platform/message_boxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

class MessageBoxesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void warningBox_data();
    void warningBox();
    void unattendedBoxesShowNothing();
};

void MessageBoxesTest::warningBox_data()
{
    QTest::addColumn<QString>("details");
    QTest::newRow("with the device's reason")
        << QStringLiteral("The file /srv/disc.bin cannot be opened: Permission denied.");
    QTest::newRow("without a reason") << QString();
}

void MessageBoxesTest::warningBox()
{
    QFETCH(QString, details);
    const QString text = QStringLiteral("Compact Disk not detected.");
    struct Seen {
        bool box = false;
        QString title, text, details;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        int buttons = 0;
    } seen;
    // The box runs its own loop: look at it from inside that loop, then dismiss it with Esc.
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen = {true,        box->windowTitle(),        box->text(), box->detailedText(),
                box->icon(), int(box->buttons().size())};
        QTest::keyClick(box, Qt::Key_Escape);
    });
    platform::showWarningBox(text, details);

    QVERIFY(seen.box);
    QCOMPARE(seen.title, QStringLiteral("Warning"));
    QCOMPARE(seen.icon, QMessageBox::Warning);
    QCOMPARE(seen.text, text);
    QCOMPARE(seen.details, details);
    // OK alone, and the button that shows the details when there are some.
    QCOMPARE(seen.buttons, details.isEmpty() ? 1 : 2);
}

// While an UnattendedBoxes lives, a box returns at once and none shows (the text goes to standard
// error); once it is gone, the boxes show again.
void MessageBoxesTest::unattendedBoxesShowNothing()
{
    // Every box that comes up is counted and dismissed, so that one shown ends the wait.
    int shown = 0;
    QTimer dismiss;
    connect(&dismiss, &QTimer::timeout, this, [&] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            ++shown;
            QTest::keyClick(box, Qt::Key_Escape);
        }
    });
    dismiss.start(10);
    {
        const platform::UnattendedBoxes unattended;
        platform::showErrorBox(QStringLiteral("Unable to write to /nowhere/vinor1qx.INI"));
        platform::showWarningBox(QStringLiteral("Compact Disk not detected."),
                                 QStringLiteral("The drive has no disc ready."));
    }
    QCOMPARE(shown, 0);
    platform::showErrorBox(QStringLiteral("Unable to write to /nowhere/vinor1qx.INI"));
    QCOMPARE(shown, 1);
}

QTEST_MAIN(MessageBoxesTest)
#include "tst_message_boxes.moc"
