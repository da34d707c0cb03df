// The main window as assistive technology sees it, through Qt's accessibility tree: the slider
// and the two times are named for what they are, and the manual page names the control's
// buttons in the order the window shows them.

#include "form_harness.h"

#include <QAccessible>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

using namespace formtest;
using namespace player;

namespace
{

// Every interface under `root`, depth first.
void collect(QAccessibleInterface *root, QList<QAccessibleInterface *> &found)
{
    // A parent goes into the list before its children, and `root` is used unchecked, so it must
    // not be null.
    found.append(root);
    for (int i = 0; i < root->childCount(); ++i) {
        // An interface may return null for a child index it counts; such a child is skipped.
        if (QAccessibleInterface *child = root->child(i))
            collect(child, found);
    }
}

// The first interface in tree order whose role and whole name both match, or null when none does,
// so callers test the result before using it.
QAccessibleInterface *named(const QList<QAccessibleInterface *> &tree, QAccessible::Role role,
                            const QString &name)
{
    for (QAccessibleInterface *iface : tree) {
        if (iface->role() == role && iface->text(QAccessible::Name) == name)
            return iface;
    }
    return nullptr;
}

// Serves the failure messages: when named() finds nothing, the names that do exist for that role
// are printed, joined by bars.
QStringList namesOf(const QList<QAccessibleInterface *> &tree, QAccessible::Role role)
{
    QStringList names;
    for (QAccessibleInterface *iface : tree) {
        if (iface->role() == role)
            names << iface->text(QAccessible::Name);
    }
    return names;
}

} // namespace

class FormAccessibilityTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sliderAndTimesAreNamed();
    void manPageNamesTheButtonsInTheWindowsOrder();
};

void FormAccessibilityTest::sliderAndTimesAreNamed()
{
    FormHarness h;
    // Twelve tracks of 100 seconds each, which gives the 1:40 length and the slider's maximum of
    // 100 below.
    h.drive->insert(fakedevice::TrackTable::ofTracks(12, 100));
    TForm1 &form = h.start();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    h.playTrack(3, 20);
    // The labels and the slider take the new position on a tick, so the tree is read only after
    // it.
    h.tick();
    QCOMPARE(form.Timelabel->text(), QStringLiteral("0:20"));

    QList<QAccessibleInterface *> tree;
    collect(QAccessible::queryAccessibleInterface(&form), tree);

    QAccessibleInterface *slider =
        named(tree, QAccessible::ScrollBar, QStringLiteral("Position in track"));
    QVERIFY2(slider != nullptr,
             qPrintable(namesOf(tree, QAccessible::ScrollBar).join(QLatin1Char('|'))));
    // The name alone could belong to another scroll bar; this ties it to the window's own.
    QCOMPARE(slider->object(), form.ScrollBar1);
    QVERIFY(slider->valueInterface() != nullptr);
    // The slider's value is in seconds: 20 of the track's 100.
    QCOMPARE(slider->valueInterface()->currentValue().toInt(), 20);
    QCOMPARE(slider->valueInterface()->maximumValue().toInt(), 100);

    // Each time with its caption, which Label2 draws for both; Label2 reads as it shows.
    QAccessibleInterface *caption = QAccessible::queryAccessibleInterface(form.Label2);
    // Qt keeps one interface per object, so the one queried here is the same pointer that
    // collect() found.
    QVERIFY(tree.contains(caption));
    QCOMPARE(caption->text(QAccessible::Name), form.Label2->text());
    const QStringList texts = namesOf(tree, QAccessible::StaticText);
    for (auto [label, name] : {std::pair{form.Lengthlabel, QStringLiteral("Length 1:40")},
                               std::pair{form.Timelabel, QStringLiteral("Time Played 0:20")}}) {
        QAccessibleInterface *time = named(tree, QAccessible::StaticText, name);
        QVERIFY2(time != nullptr, qPrintable(texts.join(QLatin1Char('|'))));
        QCOMPARE(time->object(), label);
        // The relation leads from the time to what labels it: exactly one object, the shared
        // caption.
        const auto labels = time->relations(QAccessible::Label);
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.front().first, caption);
    }

    // With no disc the times are empty: the captions alone.
    h.drive->eject();
    h.tick();
    QCOMPARE(form.Timelabel->text(), QString());
    QCOMPARE(QAccessible::queryAccessibleInterface(form.Timelabel)->text(QAccessible::Name),
             QStringLiteral("Time Played"));
    QCOMPARE(QAccessible::queryAccessibleInterface(form.Lengthlabel)->text(QAccessible::Name),
             QStringLiteral("Length"));
}

void FormAccessibilityTest::manPageNamesTheButtonsInTheWindowsOrder()
{
    QFile page(QStringLiteral(VINORA_MAN_PAGE_SOURCE));
    QVERIFY2(page.open(QIODevice::ReadOnly), VINORA_MAN_PAGE_SOURCE);
    // Folds line breaks and runs of spaces into single spaces, so the phrase still matches where
    // the page's source wraps it.
    const QString text = QString::fromUtf8(page.readAll()).simplified();
    const QRegularExpressionMatch list =
        QRegularExpression(QStringLiteral("the six transport buttons \\(([^)]*)\\)")).match(text);
    QVERIFY2(list.hasMatch(), "the manual page names no six transport buttons");
    // Splits at a comma and a space only: "play, pause" gives two names, while an "and" before the
    // last would stay in its name and fail the comparison.
    const QStringList inPage = list.captured(1).split(QStringLiteral(", "));

    FormHarness h;
    TForm1 &form = h.start();
    QAccessibleInterface *control = QAccessible::queryAccessibleInterface(form.Vinora);
    QVERIFY(control != nullptr);
    QStringList inWindow;
    // Lower-cased because the comparison with the page's names is case-sensitive.
    for (int i = 0; i < control->childCount(); ++i)
        inWindow << control->child(i)->text(QAccessible::Name).toLower();
    QCOMPARE(inWindow.size(), 6);
    // Left to right as drawn.
    for (int i = 1; i < control->childCount(); ++i)
        QVERIFY(control->child(i - 1)->rect().x() < control->child(i)->rect().x());
    // Compares names and order at once; the child order stands for the order on screen because the
    // loop above found each button to the right of the one before.
    QCOMPARE(inPage, inWindow);
}

VINORA_FORM_TEST_MAIN(FormAccessibilityTest)
#include "tst_form_accessibility.moc"
