// The disc's titles on the window: each track button names its track in its tooltip and its
// accessible description, over the real device on generated images, as plain text, and follows
// a new disc.

#include "form_harness.h"

#include "control/device_factory.h"
#include "player/track_titles.h"
#include "support/capture_output.h"
#include "support/files.h"
#include "tools/disc_image_writer.h"

#include <QAccessible>
#include <QApplication>
#include <QGlyphRun>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <memory>

using namespace formtest;
using namespace player;

class FormTitlesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void trackButtonsNameTheirTracks_data();
    void trackButtonsNameTheirTracks();
    void titlesFollowTheDiscAfterReset();
    void toolTipsShowEachPartAsWritten_data();
    void toolTipsShowEachPartAsWritten();
    void whipperTocOnTheWindow();
};

namespace
{

// Stands between title and performer, and is left out where there is no performer.
const QString kDash = QStringLiteral(" \u2014 ");

// The tracks may be fewer than the three on the disc; those left out get no titles.
struct TitledImage {
    discimage::Titles disc;
    std::vector<discimage::Titles> tracks;
};

// Writes a disc of three one-second tracks (75 sectors each) and returns the path of its sheet,
// which is what the settings need.
std::filesystem::path writeImage(const QTemporaryDir &dir, const char *name,
                                 const TitledImage &titles, discimage::Format format)
{
    discimage::DiscSpec spec = discimage::audioDisc({75, 75, 75});
    spec.titles = titles.disc;
    // The loop runs over the titles given, not over the disc's tracks, so a caller may pass three
    // entries at the most.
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

// The tooltip Qt shows for `widget`, as the pointer resting on it would ask for it: its text as
// the label renders it, laid out as the label lays it out, and the label's size.
struct ShownToolTip {
    QString text; // "(no tooltip shown)" when none showed
    QSize size;
    std::unique_ptr<QTextDocument> layout;
};

ShownToolTip shownToolTip(QWidget *widget)
{
    const QPoint at = widget->rect().center();
    QHelpEvent event(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &event);
    QLabel *tip = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->objectName() == QLatin1String("qtooltip_label") && top->isVisible())
            tip = qobject_cast<QLabel *>(top);
    }
    ShownToolTip shown;
    if (tip == nullptr) {
        shown.text = QStringLiteral("(no tooltip shown)");
        return shown;
    }
    shown.size = tip->size();

    shown.layout = std::make_unique<QTextDocument>();
    shown.layout->setDefaultFont(tip->font());
    shown.layout->setDocumentMargin(0);
    const bool rich = tip->textFormat() == Qt::RichText ||
                      (tip->textFormat() == Qt::AutoText && Qt::mightBeRichText(tip->text()));
    if (rich)
        shown.layout->setHtml(tip->text());
    else
        shown.layout->setPlainText(tip->text());
    shown.layout->setTextWidth(tip->width());
    (void)shown.layout->size(); // lays it out
    shown.text = shown.layout->toPlainText();
    QToolTip::hideText();
    return shown;
}

const QChar kIsolate(0x2068);    // FIRST STRONG ISOLATE
const QChar kPopIsolate(0x2069); // POP DIRECTIONAL ISOLATE
const QChar kBreakHere(0x200B);  // ZERO WIDTH SPACE

// `text` as a reader sees it: without the isolates and the places to break.
QString visible(QString text)
{
    for (QChar c : {kIsolate, kPopIsolate, kBreakHere})
        text.remove(c);
    return text;
}

// What `widget`'s tooltip says to a reader, whatever its markup.
QString toolTipText(const QWidget *widget)
{
    QTextDocument document;
    document.setHtml(widget->toolTip());
    return visible(document.toPlainText());
}

// Where the characters from..to-1 of the tooltip's one line are drawn, left to right.
std::vector<qreal> glyphPlaces(const QTextDocument &layout, int from, int to)
{
    const QTextLayout *line = layout.firstBlock().layout();
    std::vector<qreal> places;
    for (int i = from; i < to; ++i) {
        QRectF box;
        for (const QGlyphRun &run : line->glyphRuns(i, 1))
            box |= run.boundingRect();
        if (!box.isEmpty())
            places.push_back(box.center().x());
    }
    return places;
}
} // namespace

// The rows set out the rules for the text. With no titles at all it stays empty. As soon as the
// disc has any, a track without a title is called "Track N", and one without a performer takes the
// disc's, if there is one.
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
    // The byte E9 is é in Latin-1 and must arrive as that character. Track 1 keeps its own
    // performer, tracks 2 and 3 fall back to "Band", and the disc's title "Album" appears on no
    // button.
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
        QCOMPARE(toolTipText(form.trackButton(k)), texts[k - 1]);
        QCOMPARE(form.trackButton(k)->accessibleDescription(), texts[k - 1]);
    }
    QVERIFY(form.trackButton(4)->toolTip().isEmpty());
    // The titles change nothing else the window shows.
    QCOMPARE(form.TotLengthLabel->text(), QStringLiteral("3 Tracks, Total Length 0:03"));
    QCOMPARE(form.trackButton(1)->text(), QStringLiteral("1"));
}

// A .toc as whipper writes a rip: one WAVE file, sample-count starts, the first track's hidden
// gap as SILENCE before its START, CD_TEXT with cdrdao's escapes, CATALOG and ISRC.
void FormTitlesTest::whipperTocOnTheWindow()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    discimage::DiscSpec spec{{{20 * 75, 150, true}, {65 * 75, 75, true}, {40 * 75, 0, true}}};
    spec.titles = {"Jos\xE9 Gonz\xE1lez", "\"Live\" \\ Band"};
    spec.catalog = "0724349826420";
    spec.tracks[0].titles = {"\xC3\x89\xC3\xA9n", ""};
    spec.tracks[0].isrc = "GBAYE0000001";
    discimage::WriteOptions options;
    options.format = discimage::Format::Toc;
    options.wave = true;
    options.pregaps = discimage::PregapForm::Silence;
    options.octalTitles = true;
    const auto image = discimage::writeDiscImage(
        spec, options, std::filesystem::path(dir.path().toStdString()) / "rip.toc");
    QVERIFY(testkit::readFile(image.sheet).find("Jos\\351") != std::string::npos);
    useImage(image.sheet);

    const auto card = cdaudio::CaptureCard::create();
    FormHarness h;
    TForm1 &form = h.start(control::makeDeviceFactory(card->factory()));
    QVERIFY(h.boxes.order.isEmpty());
    // 21 + 65 + 40 seconds: track 1's hidden gap is not counted, track 2's pregap is track 1's.
    QCOMPARE(form.TotLengthLabel->text(), QStringLiteral("3 Tracks, Total Length 2:06"));
    const QString lengths[] = {QStringLiteral("0:21"), QStringLiteral("1:05"),
                               QStringLiteral("0:40")};
    for (int k = 1; k <= 3; ++k) {
        form.trackButton(k)->click();
        form.Timer1Timer(form.Timer1);
        QCOMPARE(form.Lengthlabel->text(), lengths[k - 1]);
    }
    readTitles(form);
    const QString performer = QStringLiteral("\"Live\" \\ Band");
    QCOMPARE(toolTipText(form.trackButton(1)), QStringLiteral("\u00c9\u00e9n") + kDash + performer);
    QCOMPARE(toolTipText(form.trackButton(2)), QStringLiteral("Track 2") + kDash + performer);
    QCOMPARE(form.Vinora->titles().disc.title, "Jos\xC3\xA9 Gonz\xC3\xA1lez");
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
    QCOMPARE(toolTipText(form.SpeedButton1),
             QStringLiteral("First") + kDash + QStringLiteral("Band"));

    useImage(writeImage(dir, "b.cue", {{}, {{}, {"Second", "Other"}}}, discimage::Format::Cue));
    form.Eject1->trigger(); // refused by an image, but the window shows the eject display
    h.reset();
    QTRY_COMPARE(toolTipText(form.SpeedButton2),
                 QStringLiteral("Second") + kDash + QStringLiteral("Other"));
    QCOMPARE(toolTipText(form.SpeedButton1), QStringLiteral("Track 1"));

    useImage(writeImage(dir, "c.cue", {}, discimage::Format::Cue));
    h.reset();
    QTRY_VERIFY(form.SpeedButton2->toolTip().isEmpty());
    QVERIFY(form.SpeedButton1->accessibleDescription().isEmpty());
}

void FormTitlesTest::toolTipsShowEachPartAsWritten_data()
{
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QByteArray>("performer");
    // How each part reads on the line: "ltr" left to right, "rtl" right to left, "" mixed.
    QTest::addColumn<QString>("titleOrder");
    QTest::addColumn<QString>("performerOrder");
    const QString ltr = QStringLiteral("ltr");
    const QString rtl = QStringLiteral("rtl");
    QTest::newRow("bold_tags") << QByteArray("<b>bold</b>") << QByteArray("Band") << ltr << ltr;
    QTest::newRow("entity_and_tag")
        << QByteArray("Fish &amp; Chips") << QByteArray("<i>Me</i>") << ltr << ltr;
    QTest::newRow("a_lone_tag_no_performer") << QByteArray("<br>") << QByteArray() << ltr << ltr;
    QTest::newRow("plain") << QByteArray("Rock & Roll < Jazz") << QByteArray("A > B") << ltr << ltr;
    QTest::newRow("rtl_title_ltr_performer_with_markup")
        << QByteArray("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d "
                      "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7")
        << QByteArray("<i>Art</i> ist>") << rtl << ltr;
    QTest::newRow("ltr_title_rtl_performer")
        << QByteArray("Hello (live)") << QByteArray("\xd9\x81\xd9\x8a\xd8\xb1\xd9\x88\xd8\xb2")
        << ltr << rtl;
    QTest::newRow("mixed_title_rtl_performer")
        << QByteArray("Song \xd7\xa9\xd7\x99\xd7\xa8 2")
        << QByteArray("\xd7\x93\xd7\x95\xd7\x93 (Dave)") << QString() << QString();
    QTest::newRow("long_words") << QByteArray("word ").repeated(1000) << QByteArray("Band")
                                << QString() << QString();
    QTest::newRow("long_unbroken")
        << QByteArray(5000, 'x') << QByteArray("Band") << QString() << QString();
}

// The tooltip of a track button as it shows, through the real window's button: every part as
// written, each in its own direction on its own side of the dash, at a readable width.
void FormTitlesTest::toolTipsShowEachPartAsWritten()
{
    QFETCH(QByteArray, title);
    QFETCH(QByteArray, performer);
    QFETCH(QString, titleOrder);
    QFETCH(QString, performerOrder);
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

    const QString titleText = QString::fromUtf8(title);
    const QString performerText = QString::fromUtf8(performer);
    const QString whole = titleText + (performerText.isEmpty() ? QString() : kDash + performerText);
    QAccessibleInterface *button = QAccessible::queryAccessibleInterface(form.SpeedButton1);
    QVERIFY(button != nullptr);
    QCOMPARE(button->text(QAccessible::Description), whole);

    const ShownToolTip shown = shownToolTip(form.SpeedButton1);
    const bool cut = titleText.size() > kToolTipPartLength;
    const QString expected =
        cut ? titleText.left(kToolTipPartLength) + QChar(0x2026) + kDash + performerText : whole;
    QCOMPARE(visible(shown.text), expected);

    // A readable width: no wider than the screen, nor than about 80 average letters; a long
    // title wraps instead, and its tooltip fits the screen's height.
    const QRect screen = form.screen()->geometry();
    const QFontMetrics metrics(shown.layout->defaultFont());
    QVERIFY2(shown.size.width() <= std::min(screen.width(), 90 * metrics.averageCharWidth()),
             qPrintable(QStringLiteral("%1 wide").arg(shown.size.width())));
    QVERIFY2(shown.size.height() <= screen.height(),
             qPrintable(QStringLiteral("%1 high").arg(shown.size.height())));
    if (cut) {
        QVERIFY(shown.layout->firstBlock().layout()->lineCount() >= 3);
        return;
    }
    QCOMPARE(shown.layout->firstBlock().layout()->lineCount(), 1);

    // The line reads left to right: the title left of the dash, the performer right of it.
    const int dash = static_cast<int>(shown.text.indexOf(QChar(0x2014)));
    const int end = static_cast<int>(shown.text.size());
    const std::vector<qreal> titlePlaces = glyphPlaces(*shown.layout, 0, dash < 0 ? end : dash - 1);
    std::vector<qreal> performerPlaces;
    if (dash >= 0) {
        const std::vector<qreal> dashPlace = glyphPlaces(*shown.layout, dash, dash + 1);
        performerPlaces = glyphPlaces(*shown.layout, dash + 2, end);
        QCOMPARE(dashPlace.size(), std::size_t(1));
        QVERIFY(*std::max_element(titlePlaces.begin(), titlePlaces.end()) < dashPlace[0]);
        QVERIFY(*std::min_element(performerPlaces.begin(), performerPlaces.end()) > dashPlace[0]);
    }
    // Within a part of one direction, its characters follow each other in that direction.
    const auto reads = [](std::vector<qreal> places, const QString &order) {
        if (order == QLatin1String("rtl"))
            std::reverse(places.begin(), places.end());
        return order.isEmpty() || std::is_sorted(places.begin(), places.end());
    };
    QVERIFY(reads(titlePlaces, titleOrder));
    QVERIFY(reads(performerPlaces, performerOrder));
    // Each part in an isolate of its own, which is what keeps it apart.
    QVERIFY2(shown.text.startsWith(kIsolate) && shown.text.endsWith(kPopIsolate),
             qPrintable(shown.text));
    if (!performerText.isEmpty())
        QVERIFY(shown.text.contains(kPopIsolate + kDash + kIsolate));
    QCOMPARE(visible(shownToolTip(form.SpeedButton2).text), QStringLiteral("Track 2"));
}

VINORA_FORM_TEST_MAIN(FormTitlesTest)
#include "tst_form_titles.moc"
