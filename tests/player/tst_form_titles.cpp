// The disc's titles on the window: each track button names its track in its tooltip and its
// accessible description, over the real device on generated images, as plain text, and follows
// a new disc.

#include "form_harness.h"

#include "control/device_factory.h"
#include "support/capture_output.h"
#include "tools/disc_image_writer.h"

#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

using namespace formtest;
using namespace player;

class FormTitlesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void trackButtonsNameTheirTracks_data();
    void trackButtonsNameTheirTracks();
    void titlesFollowTheDiscAfterReset();
    void titlesThatLookLikeMarkupShowAsWritten_data();
    void titlesThatLookLikeMarkupShowAsWritten();
};

namespace
{

const QString kDash = QStringLiteral(" \u2014 ");

struct TitledImage {
    discimage::Titles disc;
    std::vector<discimage::Titles> tracks;
};

std::filesystem::path writeImage(const QTemporaryDir &dir, const char *name,
                                 const TitledImage &titles, discimage::Format format)
{
    discimage::DiscSpec spec = discimage::audioDisc({75, 75, 75});
    spec.titles = titles.disc;
    for (std::size_t i = 0; i < titles.tracks.size(); ++i)
        spec.tracks[i].titles = titles.tracks[i];
    discimage::WriteOptions options;
    options.format = format;
    return discimage::writeDiscImage(spec, options,
                                     std::filesystem::path(dir.path().toStdString()) / name)
        .sheet;
}

void useImage(const std::filesystem::path &sheet)
{
    writeSettings("[Device]\nDrive=" + QByteArray::fromStdString(sheet.string()) + '\n');
}

// Asks for the titles as the program does once its window shows, and waits until they are in.
void readTitles(TForm1 &form)
{
    // The device reads them on its own thread and the window hears of it through the event
    // loop; a disc without titles says so as well.
    QSignalSpy spy(form.Vinora, &control::TMediaPlayer::titlesChanged);
    form.Vinora->readTitles();
    QTRY_VERIFY(spy.count() >= 2);
}

// What the tooltip Qt shows for `widget` reads: the widget is asked for its tooltip as the
// pointer resting on it would, and the label that appears is read as it renders its text.
QString shownToolTip(QWidget *widget)
{
    const QPoint at = widget->rect().center();
    QHelpEvent event(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &event);
    QLabel *tip = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->objectName() == QLatin1String("qtooltip_label") && top->isVisible())
            tip = qobject_cast<QLabel *>(top);
    }
    if (tip == nullptr)
        return QStringLiteral("(no tooltip shown)");
    const QString shown = tip->text();
    QToolTip::hideText();
    const bool rich = tip->textFormat() == Qt::RichText ||
                      (tip->textFormat() == Qt::AutoText && Qt::mightBeRichText(shown));
    if (!rich)
        return shown;
    QTextDocument document;
    document.setHtml(shown);
    return document.toPlainText();
}

} // namespace

void FormTitlesTest::trackButtonsNameTheirTracks_data()
{
    QTest::addColumn<bool>("toc");
    QTest::addColumn<QByteArrayList>("disc");   // title, performer, bytes as written
    QTest::addColumn<QByteArrayList>("tracks"); // title, performer of tracks 1 to 3
    QTest::addColumn<QStringList>("texts");     // of buttons 1 to 3
    const QByteArrayList none{"", "", "", "", "", ""};
    QTest::newRow("no_titles") << false << QByteArrayList{"", ""} << none
                               << QStringList{QString(), QString(), QString()};
    QTest::newRow("disc_performer_only")
        << false << QByteArrayList{"", "Band"} << none
        << QStringList{QStringLiteral("Track 1") + kDash + QStringLiteral("Band"),
                       QStringLiteral("Track 2") + kDash + QStringLiteral("Band"),
                       QStringLiteral("Track 3") + kDash + QStringLiteral("Band")};
    QTest::newRow("one_track_title_no_performer")
        << false << QByteArrayList{"", ""} << QByteArrayList{"One", "", "", "", "", ""}
        << QStringList{QStringLiteral("One"), QStringLiteral("Track 2"), QStringLiteral("Track 3")};
    QTest::newRow("toc_latin1_track_performer_over_the_discs")
        << true << QByteArrayList{"Album", "Band"}
        << QByteArrayList{"Caf\xE9", "Guest", "", "", "", ""}
        << QStringList{QStringLiteral("Caf\u00e9") + kDash + QStringLiteral("Guest"),
                       QStringLiteral("Track 2") + kDash + QStringLiteral("Band"),
                       QStringLiteral("Track 3") + kDash + QStringLiteral("Band")};
}

void FormTitlesTest::trackButtonsNameTheirTracks()
{
    QFETCH(bool, toc);
    QFETCH(QByteArrayList, disc);
    QFETCH(QByteArrayList, tracks);
    QFETCH(QStringList, texts);
    TitledImage titles{{disc[0].toStdString(), disc[1].toStdString()}, {}};
    for (int t = 0; t < 3; ++t)
        titles.tracks.push_back({tracks[2 * t].toStdString(), tracks[2 * t + 1].toStdString()});
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    useImage(writeImage(dir, toc ? "t.toc" : "t.cue", titles,
                        toc ? discimage::Format::Toc : discimage::Format::Cue));

    const auto card = cdaudio::CaptureCard::create();
    FormHarness h;
    TForm1 &form = h.start(control::makeDeviceFactory(card->factory()));
    QVERIFY(h.boxes.order.isEmpty());
    // Nothing is read before the program asks.
    QVERIFY(form.Vinora->titles().empty());
    QVERIFY(form.SpeedButton1->toolTip().isEmpty());
    readTitles(form);

    for (int k = 1; k <= 3; ++k) {
        QCOMPARE(form.trackButton(k)->toolTip(), texts[k - 1]);
        QCOMPARE(form.trackButton(k)->accessibleDescription(), texts[k - 1]);
    }
    QVERIFY(form.trackButton(4)->toolTip().isEmpty());
    // The titles change nothing else the window shows.
    QCOMPARE(form.TotLengthLabel->text(), QStringLiteral("3 Tracks, Total Length 0:03"));
    QCOMPARE(form.trackButton(1)->text(), QStringLiteral("1"));
}

void FormTitlesTest::titlesFollowTheDiscAfterReset()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    useImage(
        writeImage(dir, "a.cue", {{"Album", "Band"}, {{"First", ""}}}, discimage::Format::Cue));
    const auto card = cdaudio::CaptureCard::create();
    FormHarness h;
    TForm1 &form = h.start(control::makeDeviceFactory(card->factory()));
    readTitles(form);
    QCOMPARE(form.SpeedButton1->toolTip(),
             QStringLiteral("First") + kDash + QStringLiteral("Band"));

    useImage(writeImage(dir, "b.cue", {{}, {{}, {"Second", "Other"}}}, discimage::Format::Cue));
    form.Eject1->trigger(); // refused by an image, but the window shows the eject display
    h.reset();
    QTRY_COMPARE(form.SpeedButton2->toolTip(),
                 QStringLiteral("Second") + kDash + QStringLiteral("Other"));
    QCOMPARE(form.SpeedButton1->toolTip(), QStringLiteral("Track 1"));

    useImage(writeImage(dir, "c.cue", {}, discimage::Format::Cue));
    h.reset();
    QTRY_VERIFY(form.SpeedButton2->toolTip().isEmpty());
    QVERIFY(form.SpeedButton1->accessibleDescription().isEmpty());
}

void FormTitlesTest::titlesThatLookLikeMarkupShowAsWritten_data()
{
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QByteArray>("performer");
    QTest::newRow("bold_tags") << QByteArray("<b>bold</b>") << QByteArray("Band");
    QTest::newRow("entity_and_tag") << QByteArray("Fish &amp; Chips") << QByteArray("<i>Me</i>");
    QTest::newRow("a_lone_tag_no_performer") << QByteArray("<br>") << QByteArray();
    QTest::newRow("plain") << QByteArray("Rock & Roll < Jazz") << QByteArray("A > B");
}

void FormTitlesTest::titlesThatLookLikeMarkupShowAsWritten()
{
    QFETCH(QByteArray, title);
    QFETCH(QByteArray, performer);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    useImage(writeImage(dir, "m.cue", {{}, {{title.toStdString(), performer.toStdString()}}},
                        discimage::Format::Cue));
    const auto card = cdaudio::CaptureCard::create();
    FormHarness h;
    TForm1 &form = h.start(control::makeDeviceFactory(card->factory()));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    readTitles(form);

    const QString expected =
        QString::fromUtf8(title) +
        (performer.isEmpty() ? QString() : kDash + QString::fromUtf8(performer));
    QCOMPARE(shownToolTip(form.SpeedButton1), expected);
    QAccessibleInterface *button = QAccessible::queryAccessibleInterface(form.SpeedButton1);
    QVERIFY(button != nullptr);
    QCOMPARE(button->text(QAccessible::Description), expected);
    QCOMPARE(shownToolTip(form.SpeedButton2), QStringLiteral("Track 2"));
}

VINORA_FORM_TEST_MAIN(FormTitlesTest)
#include "tst_form_titles.moc"
