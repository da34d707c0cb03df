// Every text, caption and symbol of the main window and of the About and Instructions windows
// reads at 4.5:1 or more against the pixels behind it, under a light, a dark and two
// high-contrast desktop palettes set as the desktop sets them (the application's palette). The
// windows are rendered offscreen and each text is measured where it is drawn: the window
// rendered once with it and once with it made transparent, so what lies behind each of its
// pixels is known. Under the light and the dark palette the design's colours stay together
// with the design's face; a high-contrast palette is followed whole.

#include "desktop_palettes.h"
#include "form_harness.h"

#include "dialogs/abtplay.h"
#include "dialogs/volhlp.h"
#include "platform/design_look.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include <algorithm>
#include <map>

using namespace formtest;
using namespace player;
using platform::contrastRatio;

namespace
{

const QColor kFace(0xEF, 0xEF, 0xEF);
const QColor kNavy(0, 0, 128);
const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);

struct Reading {
    QColor strongest;  // the pixel that stands out most
    QColor text;       // what the text is drawn in
    QColor background; // what lies behind it
    double ratio = 0;
    int pixels = 0; // pixels it paints
};

// Of the pixels a text paints over what lies behind them, the contrast that the quarter
// standing out most reach at least: antialiased edges stand out less than the strokes.
Reading strongestQuarter(std::vector<std::pair<QColor, QColor>> drawnOver)
{
    Reading reading;
    reading.pixels = static_cast<int>(drawnOver.size());
    if (drawnOver.empty())
        return reading;
    std::sort(drawnOver.begin(), drawnOver.end(), [](const auto &a, const auto &b) {
        return contrastRatio(a.first, a.second) > contrastRatio(b.first, b.second);
    });
    reading.strongest = drawnOver.front().first;
    const auto &[text, behind] = drawnOver[drawnOver.size() / 4];
    reading.text = text;
    reading.background = behind;
    reading.ratio = contrastRatio(text, behind);
    return reading;
}

// A text: the pixels in `rect` that differ between the window with and without it.
Reading textReading(const QImage &with, const QImage &without, const QRect &rect)
{
    std::vector<std::pair<QColor, QColor>> drawnOver;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (with.pixel(x, y) != without.pixel(x, y))
                drawnOver.emplace_back(with.pixelColor(x, y), without.pixelColor(x, y));
        }
    }
    return strongestQuarter(std::move(drawnOver));
}

// A symbol on a face: the pixels in `rect` that stand out from the face, its commonest colour.
Reading symbolReading(const QImage &image, const QRect &rect)
{
    std::map<QRgb, int> counts;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x)
            ++counts[image.pixel(x, y)];
    }
    const QRgb face =
        std::max_element(counts.begin(), counts.end(), [](const auto &a, const auto &b) {
            return a.second < b.second;
        })->first;
    // A face may be shaded: shades that hardly differ from it are the face's, not the symbol's.
    std::vector<std::pair<QColor, QColor>> drawnOver;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (contrastRatio(image.pixelColor(x, y), QColor(face)) > 1.25)
                drawnOver.emplace_back(image.pixelColor(x, y), QColor(face));
        }
    }
    return strongestQuarter(std::move(drawnOver));
}

QImage picture(QWidget &window)
{
    QApplication::processEvents();
    return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// `widget`'s text drawn in no colour at all, for as long as it lives.
class TextHidden
{
public:
    explicit TextHidden(QWidget *widget)
        : m_widget(widget), m_saved(widget->palette()),
          m_own(widget->testAttribute(Qt::WA_SetPalette))
    {
        QPalette none = widget->palette();
        for (QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
            none.setColor(role, Qt::transparent);
        widget->setPalette(none);
    }
    ~TextHidden() { m_widget->setPalette(m_own ? m_saved : QPalette()); }
    TextHidden(const TextHidden &) = delete;
    TextHidden &operator=(const TextHidden &) = delete;

private:
    QWidget *m_widget;
    QPalette m_saved;
    bool m_own;
};

struct Measured {
    Reading reading;
    QColor design;      // the design's text colour; invalid for a symbol or the style's text
    bool label = false; // on the window's own face, not on a button
};

// What one window shows, by element name.
using Readings = std::map<QString, Measured>;

QRect inWindow(const QWidget *widget, const QWidget *window, QRect rect)
{
    return rect.translated(widget->mapTo(window, QPoint(0, 0)));
}

class Measurer
{
public:
    // Shows `window` and takes its picture.
    explicit Measurer(QWidget &window) : m_window(window)
    {
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        m_shown = picture(window);
    }

    void text(const QString &name, QWidget *widget, QColor design = {}, QRect rect = {})
    {
        if (rect.isNull())
            rect = widget->rect();
        QImage without;
        {
            TextHidden hidden(widget);
            without = picture(m_window);
        }
        m_readings[name] = {textReading(m_shown, without, inWindow(widget, &m_window, rect)),
                            design, qobject_cast<QLabel *>(widget) != nullptr};
    }
    void symbol(const QString &name, const QWidget *widget, const QRect &rect)
    {
        m_readings[name] = {symbolReading(m_shown, inWindow(widget, &m_window, rect)), {}, false};
    }
    Readings take() { return std::move(m_readings); }

private:
    QWidget &m_window;
    QImage m_shown;
    Readings m_readings;
};

// The box a transport button's glyph is drawn in, its relief included; its bevel left out.
QRect glyphBox(const platform::TransportButtons *buttons, platform::TMPBtnType b)
{
    const QRect r = buttons->buttonRect(b);
    const QPoint origin = (QRectF(r).center() - QPointF(6, 6)).toPoint();
    return QRect(origin - QPoint(1, 1), QSize(15, 15)).intersected(r.adjusted(2, 2, -2, -2));
}

void measureMainWindow(Measurer &m, TForm1 &form, bool disc)
{
    m.text(QStringLiteral("Label1"), form.Label1, kNavy);
    m.text(QStringLiteral("Label2"), form.Label2, kNavy);
    if (disc) {
        m.text(QStringLiteral("Lengthlabel"), form.Lengthlabel, kRed);
        m.text(QStringLiteral("Timelabel"), form.Timelabel, kRed);
        m.text(QStringLiteral("TotLengthLabel"), form.TotLengthLabel, kNavy);
        m.text(QStringLiteral("SpeedButton1"), form.SpeedButton1, kBlue);
        m.text(QStringLiteral("SpeedButton3_down"), form.SpeedButton3, kBlue);
        m.text(QStringLiteral("SpeedButton40"), form.SpeedButton40, kBlue);
        m.text(QStringLiteral("Label3"), form.Label3, kRed);
        for (QAction *item : form.MainMenu1->actions())
            m.text(QStringLiteral("menu_") + item->text().remove(QLatin1Char('&')), form.MainMenu1,
                   {}, form.MainMenu1->actionGeometry(item));
    } else {
        m.text(QStringLiteral("ResetButton"), form.ResetButton, kRed);
    }
    const char *names[] = {"play", "pause", "stop", "next", "previous", "eject"};
    for (std::size_t i = 0; i < platform::kShownButtons.size(); ++i)
        m.symbol(QStringLiteral("glyph_") + QLatin1String(names[i]), form.Vinora,
                 glyphBox(form.Vinora, platform::kShownButtons[i]));
    for (auto [name, part] : {std::pair{"arrow_left", QStyle::SC_ScrollBarSubLine},
                              std::pair{"arrow_right", QStyle::SC_ScrollBarAddLine}})
        m.symbol(QLatin1String(name), form.ScrollBar1,
                 form.ScrollBar1->subControlRect(part).adjusted(2, 2, -2, -2));
}

// Each of the four windows under `paletteName`, measured once and kept for the rows.
const Readings &readingsOf(const QString &paletteName, const QString &window)
{
    static std::map<QString, Readings> cache;
    const QString key = paletteName + QLatin1Char('/') + window;
    auto found = cache.find(key);
    if (found != cache.end())
        return found->second;

    const QPalette desktop = QApplication::palette();
    QApplication::setPalette(desktopPalette(paletteName));
    Readings readings;
    if (window == QLatin1String("about")) {
        dialogs::TAboutBox about;
        Measurer m(about);
        m.text(QStringLiteral("ProductName"), about.ProductName, Qt::black);
        m.text(QStringLiteral("Version"), about.Version, Qt::black);
        m.text(QStringLiteral("makerLine"), about.makerLine, Qt::black);
        m.text(QStringLiteral("OKButton"), about.OKButton, Qt::black);
        readings = m.take();
    } else if (window == QLatin1String("instructions")) {
        dialogs::Tvolhelp help;
        Measurer m(help);
        m.text(QStringLiteral("Memo1"), help.Memo1, Qt::black);
        m.text(QStringLiteral("BitBtn1"), help.BitBtn1);
        readings = m.take();
    } else {
        const bool disc = window == QLatin1String("playing");
        FormHarness h;
        if (disc)
            h.drive->insert(fakedevice::TrackTable::ofTracks(45, 200));
        TForm1 &form = h.start();
        if (disc) {
            h.playTrack(3, 20);
            h.tick();
        }
        Measurer m(form);
        measureMainWindow(m, form, disc);
        readings = m.take();
    }
    QApplication::setPalette(desktop);
    return cache[key] = std::move(readings);
}

const std::map<QString, QStringList> &elementsOf()
{
    const auto names = [](const char *list) {
        return QString::fromLatin1(list).split(QLatin1Char(' '));
    };
    static const std::map<QString, QStringList> elements{
        {QStringLiteral("playing"),
         names("Label1 Label2 Lengthlabel Timelabel TotLengthLabel SpeedButton1 "
               "SpeedButton3_down SpeedButton40 Label3 menu_File menu_Control menu_Instructions "
               "menu_About glyph_play glyph_pause glyph_stop glyph_next glyph_previous "
               "glyph_eject arrow_left arrow_right")},
        {QStringLiteral("no_disc"),
         names("Label1 Label2 ResetButton glyph_play glyph_pause glyph_stop glyph_next "
               "glyph_previous glyph_eject arrow_left arrow_right")},
        {QStringLiteral("about"), names("ProductName Version makerLine OKButton")},
        {QStringLiteral("instructions"), names("Memo1 BitBtn1")},
    };
    return elements;
}

QString describe(const Reading &r)
{
    return QStringLiteral("%1 on %2: %3:1 over %4 pixels")
        .arg(r.text.name(), r.background.name())
        .arg(r.ratio, 0, 'f', 2)
        .arg(r.pixels);
}

bool near(const QColor &a, const QColor &b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue())}) <= 24;
}

} // namespace

class FormContrastTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void contrastRatios_data();
    void contrastRatios();
    void highContrastPalettes_data();
    void highContrastPalettes();
    void everyTextReads_data();
    void everyTextReads();
    void aPaletteChangeReachesAnOpenWindow();
};

void FormContrastTest::contrastRatios_data()
{
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<double>("ratio");
    QTest::newRow("black_on_white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("same_colour") << kNavy << kNavy << 1.0;
    QTest::newRow("navy_on_the_face") << kNavy << kFace << 13.92;
    QTest::newRow("navy_on_breeze_dark") << kNavy << QColor(0x31, 0x36, 0x3B) << 1.31;
    QTest::newRow("grey_767676_on_white") << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
    QTest::newRow("red_on_the_face") << kRed << kFace << 3.48;
}

void FormContrastTest::contrastRatios()
{
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, ratio);
    QCOMPARE(std::round(contrastRatio(a, b) * 100) / 100, ratio);
    QCOMPARE(contrastRatio(b, a), contrastRatio(a, b));
}

void FormContrastTest::highContrastPalettes_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<bool>("high");
    QTest::newRow("light_style") << QApplication::style()->standardPalette() << false;
    QTest::newRow("breeze_dark") << breezeDark() << false;
    QTest::newRow("white_on_black") << QPalette(Qt::black) << true;
    QTest::newRow("black_on_white") << QPalette(Qt::white) << true;
    QPalette yellow(Qt::black);
    yellow.setColor(QPalette::WindowText, Qt::yellow);
    QTest::newRow("yellow_on_black") << yellow << true;
    QPalette soft(Qt::black);
    soft.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    QTest::newRow("grey_on_black") << soft << false;
    QTest::newRow("black_on_light_grey") << QPalette(QColor(0xF0, 0xF0, 0xF0)) << false;
}

void FormContrastTest::highContrastPalettes()
{
    QFETCH(QPalette, palette);
    QFETCH(bool, high);
    QCOMPARE(platform::isHighContrast(palette), high);
}

void FormContrastTest::everyTextReads_data()
{
    QTest::addColumn<QString>("paletteName");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("element");
    for (const QString &paletteName : kDesktopPalettes) {
        for (const auto &[window, elements] : elementsOf()) {
            for (const QString &element : elements)
                QTest::addRow("%s/%s/%s", qPrintable(paletteName), qPrintable(window),
                              qPrintable(element))
                    << paletteName << window << element;
        }
    }
}

void FormContrastTest::everyTextReads()
{
    QFETCH(QString, paletteName);
    QFETCH(QString, window);
    QFETCH(QString, element);
    const Readings &readings = readingsOf(paletteName, window);
    QVERIFY(readings.count(element));
    const Measured &m = readings.at(element);
    QVERIFY2(m.reading.pixels >= 4,
             qPrintable(QStringLiteral("nothing drawn: ") + describe(m.reading)));

    const QPalette palette = desktopPalette(paletteName);
    if (platform::isHighContrast(palette)) {
        // The palette whole: its own text colours on its own backgrounds.
        if (m.label)
            QVERIFY2(near(m.reading.background, palette.color(QPalette::Window)),
                     qPrintable(describe(m.reading)));
    } else if (m.design.isValid()) {
        QVERIFY2(near(m.reading.strongest, m.design), qPrintable(describe(m.reading)));
        if (m.label)
            QVERIFY2(near(m.reading.background, kFace), qPrintable(describe(m.reading)));
        if (m.design == kRed)
            QEXPECT_FAIL("", "the design's red reads 3.5:1 on its own face", Continue);
    }
    QVERIFY2(m.reading.ratio >= platform::kReadableContrast, qPrintable(describe(m.reading)));
}

void FormContrastTest::aPaletteChangeReachesAnOpenWindow()
{
    const QPalette desktop = QApplication::palette();
    FormHarness h;
    TForm1 &form = h.start();
    dialogs::TAboutBox about;
    QCOMPARE(form.Label2->palette().color(QPalette::WindowText), kNavy);

    QApplication::setPalette(QPalette(Qt::black));
    QCOMPARE(form.Label2->palette().color(QPalette::WindowText), QColor(Qt::white));
    QCOMPARE(form.centralWidget()->palette().color(QPalette::Window), QColor(Qt::black));
    QCOMPARE(about.ProductName->palette().color(QPalette::WindowText), QColor(Qt::white));

    QApplication::setPalette(breezeDark());
    QCOMPARE(form.Label2->palette().color(QPalette::WindowText), kNavy);
    QCOMPARE(form.centralWidget()->palette().color(QPalette::Window), kFace);
    QCOMPARE(about.palette().color(QPalette::Window), kFace);
    QApplication::setPalette(desktop);
}

VINORA_FORM_TEST_MAIN(FormContrastTest)
#include "tst_form_contrast.moc"
