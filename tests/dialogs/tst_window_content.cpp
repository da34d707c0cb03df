// What the About and Instructions windows show, and the program icon they carry.

#include "dialogs/abtplay.h"
#include "dialogs/ok_button.h"
#include "dialogs/volhlp.h"
#include "resources/icon.h"

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QTest>

using dialogs::OkButton;
using dialogs::TAboutBox;
using dialogs::Tvolhelp;

namespace
{

QColor textColour(const QWidget *widget)
{
    return widget->palette().color(QPalette::WindowText);
}

// The columns where two pictures of the same size differ.
std::pair<int, int> differingColumns(const QImage &a, const QImage &b)
{
    int first = a.width();
    int last = -1;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return {first, last};
}

} // namespace

class WindowContentTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aboutLabels_data();
    void aboutLabels();
    void aboutPanelIconAndButton();
    void instructionsText();
    void instructionsButton();
    void okGlyphPlace_data();
    void okGlyphPlace();
    void programIcon();
};

void WindowContentTest::aboutLabels_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPoint>("place");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QColor>("colour");
    const QString panel = QStringLiteral("Panel1");
    const QString window = QStringLiteral("AboutBox");
    QTest::newRow("ProductName") << panel << QStringLiteral("Vinora") << QPoint(62, 8) << 16 << true
                                 << QColor(Qt::black);
    QTest::newRow("Version") << panel << QStringLiteral("Version 1.21 (32 bit)") << QPoint(49, 32)
                             << 11 << true << QColor(Qt::black);
    QTest::newRow("makerLine") << panel << QStringLiteral("Vinora developers") << QPoint(20, 60)
                               << 11 << true << QColor(Qt::black);
    // The window's own font, and whatever colour the style gives text.
    QTest::newRow("Label1") << window << QString() << QPoint(3, 144) << 13 << false << QColor();
    QTest::newRow("Label2") << window << QString() << QPoint(54, 168) << 13 << true
                            << QColor(Qt::red);
}

void WindowContentTest::aboutLabels()
{
    QFETCH(QString, parent);
    QFETCH(QString, text);
    QFETCH(QPoint, place);
    QFETCH(int, pixelSize);
    QFETCH(bool, bold);
    QFETCH(QColor, colour);
    TAboutBox about;

    const auto *label = about.findChild<QLabel *>(QLatin1String(QTest::currentDataTag()));
    QVERIFY(label);
    QCOMPARE(label->parentWidget()->objectName(), parent);
    QCOMPARE(label->text(), text);
    QCOMPARE(label->pos(), place);
    QCOMPARE(label->font().pixelSize(), pixelSize);
    QCOMPARE(label->font().bold(), bold);
    QCOMPARE(QFontInfo(label->font()).pixelSize(), pixelSize);
    if (colour.isValid())
        QCOMPARE(textColour(label), colour);
    if (!text.isEmpty()) {
        // Sized to the text, so none of it is cut off.
        QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(text));
        QVERIFY(label->geometry().right() < label->parentWidget()->width());
    }
}

void WindowContentTest::aboutPanelIconAndButton()
{
    TAboutBox about;

    QCOMPARE(about.Panel1->geometry(), QRect(33, 8, 213, 93));
    QCOMPARE(about.Panel1->frameShape(), QFrame::Box);
    QCOMPARE(about.Panel1->frameShadow(), QFrame::Sunken);
    QCOMPARE(about.ProgramIcon->parentWidget(), about.Panel1);
    QCOMPARE(about.ProgramIcon->geometry(), QRect(8, 8, 37, 37));
    QVERIFY(about.ProgramIcon->hasScaledContents());
    QCOMPARE(about.ProgramIcon->pixmap().toImage(), vinoraIcon().pixmap(32, 32).toImage());
    QCOMPARE(about.windowIcon().pixmap(32, 32).toImage(), vinoraIcon().pixmap(32, 32).toImage());
    QCOMPARE(about.font().pixelSize(), 13);

    QCOMPARE(about.OKButton->parentWidget(), &about);
    QCOMPARE(about.OKButton->geometry(), QRect(100, 110, 77, 27));
    QCOMPARE(about.OKButton->text(), QStringLiteral("OK"));
    QVERIFY(!about.OKButton->icon().isNull());
    const auto *ok = qobject_cast<OkButton *>(about.OKButton);
    QVERIFY(ok);
    QCOMPARE(ok->glyphMargin(), 2);
    QCOMPARE(about.OKButton->font().pixelSize(), 11);
    QVERIFY(about.OKButton->font().bold());
    QCOMPARE(about.OKButton->palette().color(QPalette::ButtonText), QColor(Qt::black));
}

void WindowContentTest::instructionsText()
{
    Tvolhelp help;
    const QStringList expected{
        QStringLiteral("This application has been designed to take up a minimum "),
        QStringLiteral("amount of space on the desktop, yet give full control over"),
        QStringLiteral("the CD functions."),
        QStringLiteral(""),
        QStringLiteral("There are up to 40 numbered buttons which show as "),
        QStringLiteral("required for the number of tracks on the CD."),
        QStringLiteral(""),
        QStringLiteral("To play any track use either the standard"),
        QStringLiteral("coloured  control buttons, the control menu, or click on the"),
        QStringLiteral("appropriate numbered button.  The horizontal slider allows"),
        QStringLiteral("you to move within the track currently playing."),
        QStringLiteral(""),
        QStringLiteral("Check the 'Always on Top' item in the File menu if you wish"),
        QStringLiteral("player to remain visible at all times."),
        QStringLiteral(""),
        QStringLiteral(" "),
    };

    const QStringList lines = help.Memo1->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 16);
    for (qsizetype i = 0; i < expected.size(); ++i)
        QCOMPARE(lines.at(i), expected.at(i));
    QCOMPARE(help.Memo1->document()->blockCount(), 16);
    QVERIFY(help.Memo1->isReadOnly());
    QCOMPARE(help.Memo1->geometry(), QRect(4, 24, 345, 217));
    QVERIFY(!(help.Memo1->focusPolicy() & Qt::TabFocus));
    QCOMPARE(help.Memo1->font().families().value(0), QStringLiteral("Arial"));
    QCOMPARE(QFontInfo(help.Memo1->font()).pixelSize(), 12);
    QVERIFY(!help.Memo1->font().bold());
    QCOMPARE(help.Memo1->palette().color(QPalette::Text), QColor(Qt::black));
    QCOMPARE(help.font().pixelSize(), 13);
}

void WindowContentTest::instructionsButton()
{
    Tvolhelp help;

    QCOMPARE(help.BitBtn1->geometry(), QRect(134, 248, 69, 29));
    QCOMPARE(help.BitBtn1->text(), QStringLiteral("OK"));
    QVERIFY(!help.BitBtn1->icon().isNull());
    const auto *ok = qobject_cast<OkButton *>(help.BitBtn1);
    QVERIFY(ok);
    QCOMPARE(ok->glyphMargin(), int(OkButton::kStyleLayout));
}

void WindowContentTest::okGlyphPlace_data()
{
    QTest::addColumn<int>("margin");
    QTest::newRow("2 px from the left") << 2;
    QTest::newRow("8 px from the left") << 8;
    QTest::newRow("style's layout") << int(OkButton::kStyleLayout);
}

// Where the glyph lands: the columns in which the button with its glyph differs from the
// same button with none.
void WindowContentTest::okGlyphPlace()
{
    QFETCH(int, margin);
    OkButton withGlyph(nullptr, margin);
    OkButton without(nullptr, margin);
    for (OkButton *button : {&withGlyph, &without})
        button->resize(77, 27);
    without.setIcon(QIcon());

    const auto [first, last] =
        differingColumns(withGlyph.grab().toImage(), without.grab().toImage());

    const int glyphWidth = withGlyph.iconSize().width();
    QVERIFY2(last >= first, "no glyph drawn");
    if (margin >= 0) {
        QVERIFY2(first >= margin && last < margin + glyphWidth,
                 qPrintable(QStringLiteral("glyph in columns %1 to %2").arg(first).arg(last)));
    } else {
        // Laid out with the caption in the middle, well clear of the edge.
        QVERIFY2(first > 8, qPrintable(QStringLiteral("glyph from column %1").arg(first)));
    }
}

void WindowContentTest::programIcon()
{
    const QIcon icon = vinoraIcon();
    QVERIFY(!icon.isNull());
    QVERIFY(icon.availableSizes().contains(QSize(32, 32)));

    const QImage picture(QStringLiteral(":/vinora/vinora-32.png"));
    QCOMPARE(picture.size(), QSize(32, 32));
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            colours.insert(picture.pixel(x, y));
    }
    QVERIFY2(colours.size() <= 16, qPrintable(QString::number(colours.size())));
    // A disc: round, so the corners are see-through and the middle is not.
    QCOMPARE(qAlpha(picture.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(picture.pixel(31, 31)), 0);
    QCOMPARE(qAlpha(picture.pixel(8, 16)), 255);
}

QTEST_MAIN(WindowContentTest)
#include "tst_window_content.moc"
