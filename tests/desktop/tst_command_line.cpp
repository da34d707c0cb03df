// The command line: what `vinora PATH`, a cdda:// location, --help and --version do, checked on
// the window over the real device and on the program itself; the settings file never learns
// the path. Qt's own options, against the program itself on an X server of the test's own and
// against what Qt itself takes; the desktop entry, against what GIO hands it.

#include "player/command_line.h"
#include "player/form_harness.h"

#include "control/device_factory.h"
#include "support/capture_output.h"
#include "support/child_process.h"
#include "support/offline_settings.h"
#include "support/temp_folder.h"
#include "support/virtual_display.h"
#include "support/wait.h"
#include "tools/disc_image_writer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTest>

#include <chrono>

using namespace formtest;
using namespace player;

class CommandLineTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void locations_data();
    void locations();
    void pathPlaysForThisRunOnly_data();
    void pathPlaysForThisRunOnly();
    void helpAndVersionNeedNoDisplay_data();
    void helpAndVersionNeedNoDisplay();
    void qtOptionsAreSetApart_data();
    void qtOptionsAreSetApart();
    void qtOptionsOpenTheWindow_data();
    void qtOptionsOpenTheWindow();
    void qtTakesWhatIsSetApart_data();
    void qtTakesWhatIsSetApart();
    void desktopEntryHandsTheDisc_data();
    void desktopEntryHandsTheDisc();

private:
    std::unique_ptr<testkit::TempFolder> m_folder;
    QString m_sheet;
    std::unique_ptr<testkit::VirtualDisplay> m_display;
};

namespace
{

using namespace std::chrono_literals;

struct Ran {
    int code = -1; // -1: did not end in time, or ended by a signal
    QString out;
    QString err;
};

Ran run(const QString &program, const QStringList &arguments,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

// The environment of a program on the test's X server, named by DISPLAY, on Qt's default
// platform (xcb); off the session bus.
QProcessEnvironment onDisplay(const std::string &display)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=/nonexistent/vinora-no-bus"));
    return environment;
}

// The first visible top-level window of process `pid`; empty when there is none.
QString visibleWindow(const QProcessEnvironment &environment, qint64 pid)
{
    return run(QStringLiteral("xdotool"),
               {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                QStringLiteral("--pid"), QString::number(pid)},
               environment)
        .out.section(QLatin1Char('\n'), 0, 0);
}

// Qt's options in a table of rows: the arguments (%1 the image, %display the test's X server)
// and the title the window shows.
void qtOptionRows()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("title");
    const QString image = QStringLiteral("%1");
    const QString vinora = QStringLiteral("Vinora");
    // The options, then the image.
    const auto row = [&](const char *name, const QStringList &options,
                         const QString &title = QStringLiteral("Vinora")) {
        QTest::newRow(name) << options + QStringList{image} << title;
    };
    row("reverse", {QStringLiteral("-reverse")});
    row("reverse_two_dashes", {QStringLiteral("--reverse")});
    row("style", {QStringLiteral("-style"), QStringLiteral("fusion")});
    row("style_joined", {QStringLiteral("-style=fusion")});
    row("style_two_dashes_joined", {QStringLiteral("--style=fusion")});
    row("stylesheet", {QStringLiteral("-stylesheet"), QStringLiteral("/dev/null")});
    row("platform", {QStringLiteral("-platform"), QStringLiteral("xcb")});
    row("platform_two_dashes", {QStringLiteral("--platform"), QStringLiteral("xcb")});
    row("platform_joined", {QStringLiteral("-platform=xcb")});
    row("display", {QStringLiteral("-display"), QStringLiteral("%display")});
    row("qwindowgeometry", {QStringLiteral("-qwindowgeometry"), QStringLiteral("+30+40")});
    row("geometry", {QStringLiteral("-geometry"), QStringLiteral("+30+40")});
    // Qt gives the first window the title these name: the option reached Qt.
    row("qwindowtitle", {QStringLiteral("-qwindowtitle"), QStringLiteral("Disc")},
        QStringLiteral("Disc"));
    row("title", {QStringLiteral("-title"), QStringLiteral("Disc")}, QStringLiteral("Disc"));
    // A value that looks like an option is the option's value, as Qt reads it.
    row("value_like_an_option", {QStringLiteral("-qwindowtitle"), QStringLiteral("--help")},
        QStringLiteral("--help"));
    row("qwindowicon", {QStringLiteral("-qwindowicon"), QStringLiteral("/nonexistent.png")});
    row("icon", {QStringLiteral("-icon"), QStringLiteral("/nonexistent.png")});
    row("session", {QStringLiteral("-session"), QStringLiteral("vinora-test")});
    row("name", {QStringLiteral("-name"), QStringLiteral("vinora-test")});
    row("nograb", {QStringLiteral("-nograb")});
    row("widgetcount", {QStringLiteral("-widgetcount")});
    row("path_after_double_dash",
        {QStringLiteral("-style"), QStringLiteral("fusion"), QStringLiteral("--")});
    QTest::newRow("several_around_the_path")
        << QStringList{QStringLiteral("-reverse"), image, QStringLiteral("-style"),
                       QStringLiteral("fusion")}
        << vinora;
}

} // namespace

void CommandLineTest::initTestCase()
{
    m_folder = std::make_unique<testkit::TempFolder>("vinora-command-line");
    m_sheet =
        QString::fromStdString(discimage::writeDiscImage(discimage::audioDisc({20 * 75, 45 * 75}),
                                                         {}, *m_folder / "given.cue")
                                   .sheet.string());
}

void CommandLineTest::locations_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("source");
    QTest::newRow("autorun_location")
        << QStringLiteral("cdda://sr0/") << QStringLiteral("/dev/sr0");
    QTest::newRow("location_without_slash")
        << QStringLiteral("cdda://sr1") << QStringLiteral("/dev/sr1");
    QTest::newRow("location_with_a_path")
        << QStringLiteral("cdda:///dev/sr2") << QStringLiteral("/dev/sr2");
    QTest::newRow("file_url") << QStringLiteral("file:///tmp/a%20disc.cue")
                              << QStringLiteral("/tmp/a disc.cue");
    QTest::newRow("drive") << QStringLiteral("/dev/sr1") << QStringLiteral("/dev/sr1");
    QTest::newRow("relative_image") << QStringLiteral("disc.cue") << QStringLiteral("disc.cue");
    // A file: URL's localhost is this machine, whatever its case; a file: URL may have one
    // slash.
    QTest::newRow("file_url_localhost")
        << QStringLiteral("file://localhost/path/x.cue") << QStringLiteral("/path/x.cue");
    QTest::newRow("file_url_localhost_capitals")
        << QStringLiteral("FILE://LocalHost/path/x.cue") << QStringLiteral("/path/x.cue");
    QTest::newRow("file_url_one_slash")
        << QStringLiteral("file:/path/x.cue") << QStringLiteral("/path/x.cue");
    // gvfs's folder of a mounted audio CD (what GIO hands a program taking files) is its drive.
    QTest::newRow("gvfs_audio_cd")
        << QStringLiteral("/run/user/1000/gvfs/cdda:host=sr0") << QStringLiteral("/dev/sr0");
    QTest::newRow("gvfs_audio_cd_slash")
        << QStringLiteral("/run/user/1000/gvfs/cdda:host=sr1/") << QStringLiteral("/dev/sr1");
    QTest::newRow("gvfs_audio_cd_track")
        << QStringLiteral("/run/user/1000/gvfs/cdda:host=sr1/Track 3.wav")
        << QStringLiteral("/dev/sr1");
    QTest::newRow("gvfs_audio_cd_as_file_url")
        << QStringLiteral("file:///run/user/1000/gvfs/cdda:host=sr0") << QStringLiteral("/dev/sr0");
    QTest::newRow("gvfs_in_home") << QStringLiteral("/home/me/.gvfs/cdda:host=sr0")
                                  << QStringLiteral("/dev/sr0");
    // Only gvfs's folder: an image named so elsewhere is an image.
    QTest::newRow("name_like_gvfs_elsewhere") << QStringLiteral("/home/me/cdda:host=sr0.cue")
                                              << QStringLiteral("/home/me/cdda:host=sr0.cue");
    QTest::newRow("gvfs_other_mount") << QStringLiteral("/run/user/1000/gvfs/smb-share:server=a")
                                      << QStringLiteral("/run/user/1000/gvfs/smb-share:server=a");
}

void CommandLineTest::locations()
{
    QFETCH(QString, argument);
    QFETCH(QString, source);
    QCOMPARE(QString::fromStdString(discSourceOf(argument)), source);
    const CommandLine line = readCommandLine({QStringLiteral("vinora"), argument});
    QVERIFY(!line.exit);
    QVERIFY(line.disc.usable);
    QCOMPARE(QString::fromStdString(line.disc.source.value_or("(none)")), source);
}

void CommandLineTest::pathPlaysForThisRunOnly_data()
{
    QTest::addColumn<QStringList>("paths"); // after the program's name; %1 the image
    QTest::addColumn<bool>("settings");     // a settings file is there beforehand
    QTest::addColumn<QString>("summary");   // empty: the no-disc display
    const QString disc = QStringLiteral("2 Tracks, Total Length 1:05");
    for (const bool settings : {false, true}) {
        const QByteArray with = settings ? "with_settings" : "without_settings";
        QTest::addRow("image_%s", with.constData())
            << QStringList{QStringLiteral("%1")} << settings << disc;
        QTest::addRow("missing_drive_%s", with.constData())
            << QStringList{QStringLiteral("/dev/sr-vinora-none")} << settings << QString();
        QTest::addRow("missing_drive_location_%s", with.constData())
            << QStringList{QStringLiteral("cdda://sr-vinora-none/")} << settings << QString();
        QTest::addRow("bad_path_%s", with.constData())
            << QStringList{QStringLiteral("/nonexistent/disc.cue")} << settings << QString();
        QTest::addRow("two_paths_%s", with.constData())
            << QStringList{QStringLiteral("%1"), QStringLiteral("%1")} << settings << QString();
    }
    // No path: the Drive key, here the image, as before.
    QTest::addRow("no_path") << QStringList{} << true << disc;
}

void CommandLineTest::pathPlaysForThisRunOnly()
{
    QFETCH(QStringList, paths);
    QFETCH(bool, settings);
    QFETCH(QString, summary);
    // The settings as a close leaves them: written again unchanged when nothing moved. The
    // Drive key names the image only for the row without a path; otherwise a missing one, so a
    // path that did not take shows.
    const QByteArray drive = paths.isEmpty() ? m_sheet.toUtf8() : QByteArray("/dev/sr-vinora-key");
    QByteArray before;
    if (settings) {
        writeSettings(testkit::kNoLookup + ("[Device]\nDrive=" + drive) + '\n');
        FormHarness first;
        first.start(
            control::makeDeviceFactory(cdaudio::CaptureCard::create()->factory(),
                                       control::DiscChoice{std::string("/nonexistent.cue"), true}));
        first.form->close();
        before = readSettings();
        QVERIFY(before.contains("Drive=" + drive));
    } else {
        removeSettings();
    }

    QStringList arguments{QStringLiteral("vinora")};
    for (const QString &path : paths)
        arguments << QString(path).replace(QStringLiteral("%1"), m_sheet);
    const CommandLine line = readCommandLine(arguments);
    QVERIFY(!line.exit);
    FormHarness h;
    TForm1 &form =
        h.start(control::makeDeviceFactory(cdaudio::CaptureCard::create()->factory(), line.disc));
    if (summary.isEmpty()) {
        QCOMPARE(h.boxes.warnings, QStringList{kNoDiscWarning});
        QCOMPARE(form.Label1->text(), QStringLiteral("No CD"));
    } else {
        QVERIFY2(h.boxes.order.isEmpty(), qPrintable(h.boxes.order.join(QLatin1Char(' '))));
        QCOMPARE(form.TotLengthLabel->text(), summary);
    }
    // A Reset opens the same disc again: the path holds for the whole run.
    h.reset();
    QCOMPARE(form.TotLengthLabel->text(), summary);
    form.close();

    const QByteArray after = readSettings();
    if (settings)
        QCOMPARE(after, before);
    else
        QVERIFY2(!after.contains("Drive") && !after.contains(m_sheet.toUtf8()), after.constData());
}

void CommandLineTest::helpAndVersionNeedNoDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out"); // what standard output starts with
    QTest::addColumn<QString>("err"); // ... standard error
    // The program is started by its whole path; the help names it vinora all the same.
    const QString usage = QStringLiteral("Usage: vinora [options] [path]\n");
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0 << usage << QString();
    QTest::newRow("short_help") << QStringList{QStringLiteral("-h")} << 0 << usage << QString();
    QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 0
                             << QStringLiteral("Vinora " VINORA_VERSION "\n") << QString();
    QTest::newRow("unknown_option") << QStringList{QStringLiteral("--shuffle")} << 2 << QString()
                                    << QStringLiteral("vinora: Unknown option 'shuffle'.");
    // Without a display and past the options, the program says it needs one, as before.
    QTest::newRow("path_without_display")
        << QStringList{QStringLiteral("/nonexistent/disc.cue")} << 1 << QString()
        << QStringLiteral("vinora: Vinora needs a graphical session");
    // Qt's options change none of that, and need no display to be read.
    QTest::newRow("qt_option_and_help")
        << QStringList{QStringLiteral("-reverse"), QStringLiteral("--help")} << 0 << usage
        << QString();
    QTest::newRow("qt_option_and_version")
        << QStringList{QStringLiteral("-style"), QStringLiteral("fusion"),
                       QStringLiteral("--version")}
        << 0 << QStringLiteral("Vinora " VINORA_VERSION "\n") << QString();
    QTest::newRow("qt_option_and_path_without_display")
        << QStringList{QStringLiteral("-reverse"), QStringLiteral("/nonexistent/disc.cue")} << 1
        << QString() << QStringLiteral("vinora: Vinora needs a graphical session");
    QTest::newRow("qt_option_without_its_value")
        << QStringList{QStringLiteral("-style")} << 2 << QString()
        << QStringLiteral("vinora: Missing value after '-style'.\nTry 'vinora --help'.\n");
    QTest::newRow("value_to_a_qt_switch")
        << QStringList{QStringLiteral("-reverse=yes")} << 2 << QString()
        << QStringLiteral("vinora: '-reverse' takes no value.");
    // Qt 6 no longer takes X11's old font and colour options: they are nobody's.
    QTest::newRow("old_x11_option")
        << QStringList{QStringLiteral("-fn"), QStringLiteral("fixed")} << 2 << QString()
        << QStringLiteral("vinora: Unknown option 'fn'.");
    QTest::newRow("unknown_single_dash_word")
        << QStringList{QStringLiteral("-shuffle")} << 2 << QString()
        << QStringLiteral("vinora: Unknown option 'shuffle'.");
}

void CommandLineTest::helpAndVersionNeedNoDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VINORA_PROGRAM), arguments);
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), status);
    const QString stdoutText = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString stderrText = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(stdoutText.startsWith(out), qPrintable(stdoutText));
    QVERIFY2(out.isEmpty() || stderrText.isEmpty(), qPrintable(stderrText));
    QVERIFY2(stderrText.startsWith(err), qPrintable(stderrText));
    if (arguments.front() == QLatin1String("--help")) {
        for (const char *word : {"--version", "path", "cdda://"})
            QVERIFY2(stdoutText.contains(QLatin1String(word)), word);
    }
}

void CommandLineTest::qtOptionsAreSetApart_data()
{
    QTest::addColumn<QStringList>("arguments"); // after the program's name
    QTest::addColumn<QStringList>("qt");
    QTest::addColumn<QStringList>("own"); // after the program's name
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("display");
    const QString disc = QStringLiteral("disc.cue");
    QTest::newRow("none") << QStringList{disc} << QStringList{} << QStringList{disc} << QString()
                          << QString();
    QTest::newRow("switches_and_values")
        << QStringList{QStringLiteral("-reverse"), disc, QStringLiteral("--style"),
                       QStringLiteral("fusion")}
        << QStringList{QStringLiteral("-reverse"), QStringLiteral("-style"),
                       QStringLiteral("fusion")}
        << QStringList{disc} << QString() << QString();
    QTest::newRow("joined_values_handed_apart")
        << QStringList{QStringLiteral("--platform=offscreen"), QStringLiteral("-display=:7")}
        << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"),
                       QStringLiteral("-display"), QStringLiteral(":7")}
        << QStringList{} << QStringLiteral("offscreen") << QStringLiteral(":7");
    QTest::newRow("the_last_platform_counts")
        << QStringList{QStringLiteral("-platform"), QStringLiteral("xcb"),
                       QStringLiteral("-platform"), QStringLiteral("offscreen")}
        << QStringList{QStringLiteral("-platform"), QStringLiteral("xcb"),
                       QStringLiteral("-platform"), QStringLiteral("offscreen")}
        << QStringList{} << QStringLiteral("offscreen") << QString();
    QTest::newRow("a_value_named_like_an_option")
        << QStringList{QStringLiteral("-qwindowtitle"), QStringLiteral("-platform"),
                       QStringLiteral("-display"), QStringLiteral(":3")}
        << QStringList{QStringLiteral("-qwindowtitle"), QStringLiteral("-platform"),
                       QStringLiteral("-display"), QStringLiteral(":3")}
        << QStringList{} << QString() << QStringLiteral(":3");
    QTest::newRow("own_options_stay")
        << QStringList{QStringLiteral("--version"), QStringLiteral("-reverse")}
        << QStringList{QStringLiteral("-reverse")} << QStringList{QStringLiteral("--version")}
        << QString() << QString();
    // Past "--" everything is the program's: a disc image may be called -reverse.
    QTest::newRow("after_double_dash")
        << QStringList{QStringLiteral("-reverse"), QStringLiteral("--"), QStringLiteral("-reverse")}
        << QStringList{QStringLiteral("-reverse")}
        << QStringList{QStringLiteral("--"), QStringLiteral("-reverse")} << QString() << QString();
    QTest::newRow("names_are_whole_words")
        << QStringList{QStringLiteral("-reversed"), QStringLiteral("-Style"), QStringLiteral("-fn")}
        << QStringList{}
        << QStringList{QStringLiteral("-reversed"), QStringLiteral("-Style"), QStringLiteral("-fn")}
        << QString() << QString();
}

void CommandLineTest::qtOptionsAreSetApart()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, qt);
    QFETCH(QStringList, own);
    QFETCH(QString, platform);
    QFETCH(QString, display);
    const QStringList line = QStringList{QStringLiteral("vinora")} + arguments;
    const SplitArguments split = splitQtOptions(line);
    QCOMPARE(split.qt, qt);
    QCOMPARE(split.own, QStringList{QStringLiteral("vinora")} + own);
    QCOMPARE(split.error, QString());
    const CommandLine read = readCommandLine(line);
    QCOMPARE(read.qtOptions, qt);
    QCOMPARE(QString::fromLocal8Bit(read.platform), platform);
    QCOMPARE(QString::fromLocal8Bit(read.display), display);
}

void CommandLineTest::qtOptionsOpenTheWindow_data()
{
    qtOptionRows();
}

// The program itself with each of Qt's options: its window comes, and File > Exit ends it as
// always.
void CommandLineTest::qtOptionsOpenTheWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, title);
    if (!m_display)
        m_display = std::make_unique<testkit::VirtualDisplay>(*m_folder / "xvfb.log");
    writeSettings(testkit::kNoLookup);
    QProcessEnvironment environment = onDisplay(m_display->name());
    const QString display = QString::fromStdString(m_display->name());
    for (QString &argument : arguments) {
        argument.replace(QStringLiteral("%1"), m_sheet);
        if (argument == QLatin1String("%display")) {
            // Named by the option alone.
            argument = display;
            environment.remove(QStringLiteral("DISPLAY"));
        }
    }
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VINORA_PROGRAM), arguments);
    QVERIFY(program.waitForStarted());
    const QProcessEnvironment tools = onDisplay(m_display->name());
    QString window;
    // Until the window shows, or the program has ended without one.
    const QDeadlineTimer deadline(30s);
    while (window.isEmpty() && !program.waitForFinished(50) && !deadline.hasExpired())
        window = visibleWindow(tools, program.processId());
    QVERIFY2(!window.isEmpty(), program.readAllStandardError().constData());
    // The main window, not a warning: the disc the line named is on display.
    QCOMPARE(run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), window}, tools)
                 .out.trimmed(),
             title);
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window, QStringLiteral("key"),
         QStringLiteral("alt+f"), QStringLiteral("x")},
        tools);
    QVERIFY(program.waitForFinished(30000));
    const QByteArray errors = program.readAllStandardError();
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == 0, errors.constData());
    QVERIFY2(!errors.contains("vinora:"), errors.constData());
}

void CommandLineTest::qtTakesWhatIsSetApart_data()
{
    qtOptionRows();
    const auto row = [](const char *name, const QStringList &arguments) {
        QTest::newRow(name) << arguments << QString();
    };
    // Qt's, but not for the program's window to show.
    row("platformtheme", {QStringLiteral("-platformtheme"), QStringLiteral("none")});
    row("visual", {QStringLiteral("-visual"), QStringLiteral("0x21")});
    row("dograb", {QStringLiteral("-dograb")});
    row("qmljsdebugger", {QStringLiteral("-qmljsdebugger=port:1")});
    // Not Qt's: the old X11 options, an option of the program's own, a word near a name.
    row("old_x11_options", {QStringLiteral("-fn"), QStringLiteral("fixed"), QStringLiteral("-bg"),
                            QStringLiteral("red"), QStringLiteral("-sync")});
    row("own_options", {QStringLiteral("--version"), QStringLiteral("-h")});
    row("near_names", {QStringLiteral("-reversed"), QStringLiteral("-Style")});
}

// Qt itself, on the same X server, takes every option the program sets apart for it, and none
// of what the program keeps.
void CommandLineTest::qtTakesWhatIsSetApart()
{
    QFETCH(QStringList, arguments);
    if (!m_display)
        m_display = std::make_unique<testkit::VirtualDisplay>(*m_folder / "xvfb.log");
    const QString display = QString::fromStdString(m_display->name());
    for (QString &argument : arguments) {
        if (argument == QLatin1String("%display"))
            argument = display;
    }
    const SplitArguments split = splitQtOptions(QStringList{QStringLiteral("vinora")} + arguments);
    QCOMPARE(split.error, QString());
    const QProcessEnvironment environment = onDisplay(m_display->name());
    const Ran left = run(QStringLiteral(VINORA_QT_LEFTOVERS), split.qt, environment);
    QCOMPARE(left.code, 0);
    QCOMPARE(left.out, QString());
    const QStringList own = split.own.mid(1);
    const Ran kept = run(QStringLiteral(VINORA_QT_LEFTOVERS), own, environment);
    QCOMPARE(kept.code, 0);
    QCOMPARE(kept.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), own);
}

void CommandLineTest::desktopEntryHandsTheDisc_data()
{
    QTest::addColumn<QString>("given"); // what the desktop asks GIO to open; %1 the image
    QTest::addColumn<QString>("source");
    QTest::newRow("audio_cd") << QStringLiteral("cdda://sr0/") << QStringLiteral("/dev/sr0");
    QTest::newRow("audio_cd_second_drive")
        << QStringLiteral("cdda://sr1/") << QStringLiteral("/dev/sr1");
    QTest::newRow("cue_sheet") << QStringLiteral("%1") << QStringLiteral("%1");
    QTest::newRow("cue_sheet_url") << QStringLiteral("file://%1") << QStringLiteral("%1");
    QTest::newRow("cue_sheet_localhost_url")
        << QStringLiteral("file://localhost%1") << QStringLiteral("%1");
}

// The installed desktop entry's Exec line as GIO runs it, for an audio CD and for a cue sheet:
// a copy of the entry starts a stand-in for the program, which writes down what it was given,
// and the program's own reading of that is the disc.
void CommandLineTest::desktopEntryHandsTheDisc()
{
    QFETCH(QString, given);
    QFETCH(QString, source);
    if (!testkit::findOnPath("gio"))
        QFAIL("gio is not installed (./dev.sh installs it)");
    given.replace(QStringLiteral("%1"), m_sheet);
    source.replace(QStringLiteral("%1"), m_sheet);
    QFile entry(QStringLiteral(VINORA_DESKTOP_ENTRY));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    QByteArray text = entry.readAll();
    QVERIFY(text.contains("\nExec=vinora "));
    text.replace("\nExec=vinora ", "\nExec=" VINORA_ARGUMENT_RECORDER " ");
    const testkit::TempFolder folder("vinora-desktop-entry");
    const QString copy = QString::fromStdString((folder / "vinora.desktop").string());
    QFile copied(copy);
    QVERIFY(copied.open(QIODevice::WriteOnly));
    copied.write(text);
    copied.close();

    const QString recorded = QString::fromStdString((folder / "arguments").string());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VINORA_RECORDED_ARGUMENTS"), recorded);
    const Ran launch =
        run(QStringLiteral("gio"), {QStringLiteral("launch"), copy, given}, environment);
    QVERIFY2(launch.code == 0, qPrintable(launch.err));
    QVERIFY(testkit::waitUntil([&] { return QFile::exists(recorded); }, 20s, 10ms));
    QFile arguments(recorded);
    QVERIFY(arguments.open(QIODevice::ReadOnly));
    const QStringList handed =
        QString::fromLocal8Bit(arguments.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // With %f GIO hands nothing for an audio CD that gvfs does not mount as a folder.
    QCOMPARE(handed.size(), 1);
    const CommandLine line = readCommandLine(QStringList{QStringLiteral("vinora")} + handed);
    QVERIFY(!line.exit);
    QCOMPARE(QString::fromStdString(line.disc.source.value_or("(none)")), source);
}

VINORA_FORM_TEST_MAIN(CommandLineTest)
#include "tst_command_line.moc"
