// Pictures of the windows for a person to look at: the main window with a 12-track disc image
// playing track 3 and with no disc, and the About and Instructions windows, under the desktop's
// palette and under a dark and two high-contrast ones. Run it under a display server
// (screenshots.sh uses Xvfb):
//   vinora_form_screenshots <folder>
// writes <folder>/vinora-playing.png, vinora-no-disc.png, vinora-about.png and
// vinora-instructions.png, and the same with -dark, -high_contrast_black and
// -high_contrast_white before the .png.

#include "control/device_factory.h"
#include "desktop_palettes.h"
#include "dialogs/abtplay.h"
#include "dialogs/volhlp.h"
#include "platform/message_boxes.h"
#include "platform/tinifile.h"
#include "player/tform1.h"
#include "resources/icon.h"
#include "support/capture_output.h"
#include "support/captured_boxes.h"
#include "tools/disc_image_writer.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace
{

// The no-disc warning is not part of the picture; say it on the terminal instead.
void sayBox(const QString &kind, const QString &text)
{
    if (kind != QLatin1String("beep"))
        std::fprintf(stderr, "%s box: %s\n", qPrintable(kind), qPrintable(text));
}

bool useDrive(const QString &source)
{
    QFile file(QString::fromStdString(platform::TIniFile::defaultPath()));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write("[Device]\nDrive=" + source.toUtf8() + '\n') > 0;
}

// The start-up reads the disc on the control's thread and goes on from the event loop.
void waitForStartup(const player::TForm1 &form)
{
    while (form.startingUp())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

bool save(QWidget &window, const QString &path)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    QApplication::processEvents();
    if (!window.grab().save(path))
        return false;
    std::fprintf(stderr, "wrote %s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir config;
    QTemporaryDir images;
    if (!config.isValid() || !images.isValid() || !QDir().mkpath(out))
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));

    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("Vinora"));
    QApplication::setWindowIcon(vinoraIcon());
    testkit::CapturedBoxes boxes;
    boxes.onBox = sayBox;
    platform::setMessagePresenter(&boxes);

    std::vector<std::int32_t> lengths;
    for (int t = 0; t < 12; ++t)
        lengths.push_back((8 + t % 5) * 75);
    const auto image = discimage::writeDiscImage(
        discimage::audioDisc(lengths), {},
        std::filesystem::path(images.path().toStdString()) / "twelve.cue");
    const auto card = cdaudio::CaptureCard::create();

    for (const QString &paletteName : formtest::kDesktopPalettes) {
        const bool desktop = paletteName == formtest::kDesktopPalettes.front();
        if (!desktop)
            QApplication::setPalette(formtest::desktopPalette(paletteName));
        const QString suffix = desktop ? QString() : QLatin1Char('-') + paletteName;
        const auto path = [&](const char *name) {
            return out + QStringLiteral("/vinora-") + QLatin1String(name) + suffix +
                   QStringLiteral(".png");
        };
        if (!useDrive(QString::fromStdString(image.sheet.string())))
            return 1;
        {
            player::TForm1 form(control::makeDeviceFactory(card->factory()));
            waitForStartup(form);
            form.SpeedButton3->click();
            QDeadlineTimer deadline(std::chrono::seconds(30));
            while (form.Timelabel->text() != QLatin1String("0:03") && !deadline.hasExpired()) {
                card->advance(cdaudio::kSampleRate / 20);
                QTest::qWait(5);
                form.Timer1Timer(form.Timer1);
            }
            if (!save(form, path("playing")))
                return 1;
        }
        if (!useDrive(images.filePath(QStringLiteral("no-such-disc.cue"))))
            return 1;
        {
            player::TForm1 form(control::makeDeviceFactory(card->factory()));
            waitForStartup(form);
            if (!save(form, path("no-disc")))
                return 1;
        }
        dialogs::TAboutBox about;
        dialogs::Tvolhelp instructions;
        if (!save(about, path("about")) || !save(instructions, path("instructions")))
            return 1;
    }
    platform::setMessagePresenter(nullptr);
    return 0;
}
