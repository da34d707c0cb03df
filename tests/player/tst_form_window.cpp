// The main window's frame, controls and menu as the program builds them, File > Exit and the
// two secondary windows.

#include "form_harness.h"

#include "player/player_rules.h"
#include "player/program.h"

#include <QAction>
#include <QDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace formtest;
using namespace player;

// Builds the main window on a fake drive and checks what it shows and does. Each test makes its
// own FormHarness, and all but the last call h.start(), which returns the form to be measured.
// Where a test needs a disc, it goes into h.drive before that call, so that the start-up finds it.
// The _data functions list rows for the test of the same name, which builds a fresh form for each.
// The last test builds ProgramWindows instead, to see when the two dialogs come into being.
class FormWindowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init() before each test function and again before each data row, so no row
    // starts from settings that an earlier form wrote on closing.
    void init() { removeSettings(); }
    void frame();
    void heights_data();
    void heights();
    void controls_data();
    void controls();
    void fonts_data();
    void fonts();
    void trackPanel();
    void trackButtonsExclusive();
    void menu();
    void exitCloses();
    void secondaryWindows();
    void programWindowsMadeWhenFirstAsked();
};

namespace
{

// Counts its showings instead of running a modal loop.
class CountingDialog : public QDialog
{
public:
    int shown = 0;
    // The override is virtual, so it is reached through a plain QDialog pointer too. It returns at
    // once, without a nested event loop, so trigger() comes back and the count can be compared
    // right after it.
    int exec() override
    {
        ++shown;
        return Accepted;
    }
};

// Takes the texts in list order with their & mnemonics still in, so a comparison also pins the
// order of the entries and their shortcut letters.
QStringList captions(const QList<QAction *> &actions)
{
    QStringList list;
    for (const QAction *a : actions)
        list << a->text();
    return list;
}

} // namespace

void FormWindowTest::frame()
{
    FormHarness h;
    h.drive->insert(fakedevice::TrackTable::ofTracks(12, 100));
    TForm1 &form = h.start();
    form.show();

    QCOMPARE(form.windowTitle(), QStringLiteral("Vinora"));
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    // Fixed size: the window cannot be resized, only the track panel routine changes it.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    form.resize(400, 400);
    QCOMPARE(form.width(), kClientWidth);
    QCOMPARE(form.centralWidget()->width(), kClientWidth);
    // All four menu entries fit the bar; none hides behind its extension arrow.
    const QRect about = form.MainMenu1->actionGeometry(form.About2);
    QVERIFY(about.isValid());
    QVERIFY(about.right() < form.MainMenu1->width());
}

// The heights follow the same sums as trackPanel_data() in tst_player_rules.cpp, but are read off
// the built window. With a disc the outer height is 160 plus the panel: 40 tracks fill four rows,
// 74 pixels, which gives 234.
void FormWindowTest::heights_data()
{
    QTest::addColumn<int>("tracks");
    QTest::addColumn<int>("outer");
    QTest::newRow("no disc") << 0 << 155;
    QTest::newRow("9 tracks") << 9 << 183;
    QTest::newRow("40 tracks") << 40 << 234;
    QTest::newRow("99 tracks") << 99 << 251;
}

void FormWindowTest::heights()
{
    QFETCH(int, tracks);
    QFETCH(int, outer);
    FormHarness h;
    if (tracks > 0)
        h.drive->insert(fakedevice::TrackTable::ofTracks(tracks, 100));
    TForm1 &form = h.start();
    form.show();

    QCOMPARE(form.outerHeight(), outer);
    // The client area is what the design's frame left of the outer height; the menu bar sits
    // above it, and the panel keeps its margin at the bottom.
    QWidget *client = form.centralWidget();
    QCOMPARE(client->height(), outer - kDesignFrameHeight);
    QCOMPARE(form.height(), form.MainMenu1->height() + client->height());
    QCOMPARE(client->y(), form.MainMenu1->height());
    // QRect::bottom() is the last row inside the panel, hence the extra 1: a 23-pixel panel at top
    // 104 ends at row 126, and 134 - 126 - 1 = 7. Without a disc no margin is checked.
    if (tracks > 0)
        QCOMPARE(client->height() - form.Panel1->geometry().bottom() - 1, 7);
}

void FormWindowTest::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry"); // an empty size: a label, sized to its text
    QTest::newRow("Label1") << QStringLiteral("Label1") << QRect(8, 44, 0, 0);
    QTest::newRow("Label2") << QStringLiteral("Label2") << QRect(9, 64, 0, 0);
    QTest::newRow("Lengthlabel") << QStringLiteral("Lengthlabel") << QRect(53, 64, 0, 0);
    QTest::newRow("Timelabel") << QStringLiteral("Timelabel") << QRect(156, 64, 0, 0);
    QTest::newRow("TotLengthLabel") << QStringLiteral("TotLengthLabel") << QRect(24, 0, 0, 0);
    QTest::newRow("Vinora") << QStringLiteral("Vinora") << QRect(21, 16, 169, 25);
    QTest::newRow("ResetButton") << QStringLiteral("ResetButton") << QRect(148, 44, 45, 17);
    QTest::newRow("ScrollBar1") << QStringLiteral("ScrollBar1") << QRect(9, 84, 193, 17);
    QTest::newRow("Label3 in Panel1") << QStringLiteral("Label3") << QRect(4, 71, 0, 0);
}

void FormWindowTest::controls()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    FormHarness h;
    TForm1 &form = h.start();
    auto *widget = form.findChild<QWidget *>(name);
    QVERIFY(widget);
    QCOMPARE(widget->pos(), geometry.topLeft());
    // QRect::isEmpty() holds when width or height is not positive, so the labels' 0 by 0 rows
    // check the position only.
    if (!geometry.isEmpty())
        QCOMPARE(widget->size(), geometry.size());
}

void FormWindowTest::fonts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QColor>("colour");
    const QColor navy(0, 0, 128), red(255, 0, 0), blue(0, 0, 255);
    QTest::newRow("Label1") << QStringLiteral("Label1") << 13 << true << navy;
    QTest::newRow("Label2") << QStringLiteral("Label2") << 11 << true << navy;
    QTest::newRow("Lengthlabel") << QStringLiteral("Lengthlabel") << 11 << true << red;
    QTest::newRow("Timelabel") << QStringLiteral("Timelabel") << 11 << true << red;
    QTest::newRow("TotLengthLabel") << QStringLiteral("TotLengthLabel") << 11 << true << navy;
    QTest::newRow("ResetButton") << QStringLiteral("ResetButton") << 11 << true << red;
    QTest::newRow("SpeedButton17") << QStringLiteral("SpeedButton17") << 11 << true << blue;
    QTest::newRow("Label3, not bold") << QStringLiteral("Label3") << 11 << false << red;
}

void FormWindowTest::fonts()
{
    QFETCH(QString, name);
    QFETCH(int, pixels);
    QFETCH(bool, bold);
    QFETCH(QColor, colour);
    FormHarness h;
    TForm1 &form = h.start();
    auto *widget = form.findChild<QWidget *>(name);
    QVERIFY(widget);
    // QFont::family() gives the family that was asked for, whatever fonts are installed; QFontInfo
    // below tells which one was matched.
    QCOMPARE(widget->font().family(), QStringLiteral("Arial"));
    // pixelSize() is -1 for a font set in points, so this also pins the unit, not just the size.
    QCOMPARE(widget->font().pixelSize(), pixels);
    QCOMPARE(widget->font().bold(), bold);
    // A label takes its text colour from WindowText and a button from ButtonText, so the role has
    // to follow the class or the wrong colour would be compared.
    const QPalette::ColorRole role =
        qobject_cast<QLabel *>(widget) ? QPalette::WindowText : QPalette::ButtonText;
    QCOMPARE(widget->palette().color(role), colour);
    // fontconfig gives Arial's metric twin where fonts-liberation is installed.
    if (QFontDatabase::families().contains(QStringLiteral("Liberation Sans")))
        QCOMPARE(QFontInfo(widget->font()).family(), QStringLiteral("Liberation Sans"));
}

void FormWindowTest::trackPanel()
{
    FormHarness h;
    h.drive->insert(fakedevice::TrackTable::ofTracks(40, 100));
    TForm1 &form = h.start();

    // The forty buttons first, in order, then Label3: the routines number them by position.
    const std::vector<QWidget *> &children = form.panelChildren();
    QCOMPARE(children.size(), size_t(41));
    QCOMPARE(children.back(), static_cast<QWidget *>(form.Label3));
    // The columns are not evenly spaced: the steps are 19 or 20 pixels, so the left edges are
    // listed. Buttons are 21 wide, so neighbours overlap by one or two pixels.
    const int columns[] = {4, 23, 43, 62, 82, 101, 121, 140, 160, 180};
    for (int k = 1; k <= kTrackButtons; ++k) {
        TSpeedButton *button = form.trackButton(k);
        QCOMPARE(children[size_t(k - 1)], static_cast<QWidget *>(button));
        QCOMPARE(button->objectName(), QStringLiteral("SpeedButton%1").arg(k));
        QCOMPARE(button->parentWidget(), static_cast<QWidget *>(form.Panel1));
        // Ten buttons to a row, rows 16 apart. Button 23 has k - 1 = 22: column 22 % 10 = 2 gives
        // x 43, and row 22 / 10 = 2 gives y 4 + 32 = 36.
        QCOMPARE(button->geometry(), QRect(columns[(k - 1) % 10], 4 + 16 * ((k - 1) / 10), 21, 17));
        QCOMPARE(button->text(), QString::number(k));
        QCOMPARE(button->Tag, k);
    }
    QCOMPARE(form.trackButton(1), form.SpeedButton1);
    QCOMPARE(form.trackButton(40), form.SpeedButton40);
}

void FormWindowTest::trackButtonsExclusive()
{
    FormHarness h;
    h.drive->insert(fakedevice::TrackTable::ofTracks(10, 100));
    TForm1 &form = h.start();
    QVERIFY(form.SpeedButton1->isChecked());

    form.SpeedButton5->click();
    QVERIFY(form.SpeedButton5->isChecked());
    QVERIFY(!form.SpeedButton1->isChecked());
    // A down button stays down when clicked again.
    form.SpeedButton5->click();
    QVERIFY(form.SpeedButton5->isChecked());
}

void FormWindowTest::menu()
{
    FormHarness h;
    TForm1 &form = h.start();
    QCOMPARE(captions(form.MainMenu1->actions()),
             QStringList({QStringLiteral("&File"), QStringLiteral("&Control"),
                          QStringLiteral("&Instructions"), QStringLiteral("&About")}));
    QCOMPARE(captions(form.File1->actions()),
             QStringList({QStringLiteral("E&xit"), QStringLiteral("&Always on Top")}));
    QCOMPARE(captions(form.Controls1->actions()),
             QStringList({QStringLiteral("&Play"), QStringLiteral("Pa&use"),
                          QStringLiteral("&Stop"), QStringLiteral("&Next"),
                          QStringLiteral("Pre&vious"), QStringLiteral("&Eject")}));
    // Instructions and About are commands on the bar itself.
    QVERIFY(!form.VolumeHelp1->menu());
    QVERIFY(!form.About2->menu());
    // findChildren() goes down through the menus, so this covers the entries inside File and
    // Control as well as the bar's own. Always on Top must be the one checkable action.
    for (const QAction *a : form.findChildren<QAction *>()) {
        QVERIFY2(a->isEnabled(), qPrintable(a->text()));
        QCOMPARE(a->isCheckable(), a == form.AlwaysonTop2);
    }
}

void FormWindowTest::exitCloses()
{
    FormHarness h;
    TForm1 &form = h.start();
    form.show();
    form.Exit1->trigger();
    QVERIFY(!form.isVisible());
    // Closing by Exit writes the settings, as the close box does.
    QVERIFY(readSettings().contains("Ontop"));
}

void FormWindowTest::secondaryWindows()
{
    FormHarness h;
    TForm1 &form = h.start();
    h.boxes.order.clear();  // the start-up's warning
    form.About2->trigger(); // none given yet: nothing to show
    CountingDialog about, instructions;
    form.setSecondaryWindows(&about, &instructions);

    form.About2->trigger();
    form.About2->trigger();
    form.VolumeHelp1->trigger();
    QCOMPARE(about.shown, 2);
    QCOMPARE(instructions.shown, 1);
    // The list was cleared before the first trigger, so this also shows that asking for About with
    // no window set raised no message box.
    QVERIFY(h.boxes.order.isEmpty());
}

// The program's About and Instructions windows do not exist until the menu asks for them; then
// each is made once and shown again, not made again.
void FormWindowTest::programWindowsMadeWhenFirstAsked()
{
    FormHarness h; // the captured boxes
    // Written before ProgramWindows is built, so that its form can start with this drive. The path
    // is meant to name no file, so no disc is needed.
    writeSettings("[Device]\nDrive=/nonexistent/disc.cue\n");
    ProgramWindows windows;
    QVERIFY(waitForStartup(windows.Form1));
    // topLevelWidgets() lists hidden windows too, so this counts the dialogs that exist, not those
    // on screen. Each cast that succeeds adds 1.
    const auto count = [] {
        int about = 0, instructions = 0;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            about += qobject_cast<dialogs::TAboutBox *>(w) != nullptr;
            instructions += qobject_cast<dialogs::Tvolhelp *>(w) != nullptr;
        }
        return std::pair{about, instructions};
    };
    QCOMPARE(count(), std::pair(0, 0));

    // trigger() runs the dialog's modal loop and returns only when it closes. The zero timer is
    // therefore set first: it fires inside that loop, looks at the dialog and closes it. Set after
    // trigger(), it would not be reached.
    const auto showAndClose = [&](QAction *entry, QDialog &(*window)(ProgramWindows &)) {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            // The accessor makes the window when there is none yet, so getting one proves nothing;
            // isVisible() shows that the menu entry opened it.
            QDialog &w = window(windows);
            seen = w.isVisible();
            w.close();
        });
        entry->trigger();
        QVERIFY(seen);
    };
    const auto about = [](ProgramWindows &w) -> QDialog & {
        return w.AboutBox();
    };
    const auto help = [](ProgramWindows &w) -> QDialog & {
        return w.volhelp();
    };
    showAndClose(windows.Form1.About2, about);
    QCOMPARE(count(), std::pair(1, 0));
    // Kept to compare addresses later: a dialog destroyed and made again could leave the count at
    // 1 as well.
    const QDialog *first = &windows.AboutBox();
    showAndClose(windows.Form1.About2, about);
    showAndClose(windows.Form1.VolumeHelp1, help);
    QCOMPARE(count(), std::pair(1, 1));
    QCOMPARE(&windows.AboutBox(), first);
    QVERIFY(!windows.AboutBox().isVisible());
}

VINORA_FORM_TEST_MAIN(FormWindowTest)
#include "tst_form_window.moc"
