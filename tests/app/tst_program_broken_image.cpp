// The program named a file that is no usable disc image: a folder, a FIFO, /dev/null, an empty
// or broken cue sheet, one naming a missing data file or one longer than it, a broken .toc.
// The real program on an X server of the test's own: its start-up ends with the usual warning
// (a FIFO never holds it up, as nothing opens it), and standard error has one line naming the
// file and what is wrong with it.

#include "support/child_process.h"
#include "support/files.h"
#include "support/offline_settings.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "support/virtual_display.h"
#include "support/wait.h"
#include "tools/disc_image_writer.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Runs the program once per table row and compares what it prints with the row's text. Qt Test
// calls the tool check first, then the data slot, then the test slot for each row. In the test
// slot makeBroken creates the image, the program starts in a closed-off environment, and windowOf
// is polled until the warning shows. Only after the program has ended is its standard error
// filtered and compared.
class ProgramBrokenImageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void saysWhatIsWrongAndWarns_data();
    void saysWhatIsWrongAndWarns();
};

namespace
{

// Each value pairs one case of makeBroken with one row of the data slot.
enum class Broken { Folder, Fifo, DevNull, EmptyCue, MissingBin, ShortBin, NoCueSheet, BadToc };

// Returns the ID of the first matching window, or an empty string when none matches or the search
// fails. `--all` makes xdotool require process, title and visibility together; by default it
// accepts a window that meets any one of them.
QString windowOf(qint64 pid, const QString &title)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--all"),
                  QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid),
                  QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$')});
    if (!search.waitForFinished(20000))
        return {};
    return QString::fromUtf8(search.readAllStandardOutput())
        .trimmed()
        .section(QLatin1Char('\n'), 0, 0);
}

// Makes the broken image in `dir`; returns the path the program is given.
std::string makeBroken(Broken broken, const fs::path &dir)
{
    switch (broken) {
    case Broken::Folder:
        fs::create_directory(dir / "rips.cue");
        return (dir / "rips.cue").string();
    // Nobody writes to this FIFO, so a plain blocking open for reading would hang the program and
    // no warning would come.
    case Broken::Fifo:
        ::mkfifo((dir / "pipe.cue").c_str(), 0600);
        return (dir / "pipe.cue").string();
    case Broken::DevNull:
        return "/dev/null";
    case Broken::EmptyCue:
        testkit::writeFile(dir / "empty.cue", "");
        return (dir / "empty.cue").string();
    case Broken::MissingBin:
        testkit::writeFile(dir / "lost.cue",
                           "FILE \"gone.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
        return (dir / "lost.cue").string();
    // The first track needs 300 sectors and the file keeps 250, so it falls 300 - 250 = 50 sectors
    // short, the count in the row's message. Cutting at a multiple of the sector size keeps that a
    // whole number.
    case Broken::ShortBin: {
        const auto image =
            discimage::writeDiscImage(discimage::audioDisc({300, 300}), {}, dir / "short.cue");
        fs::resize_file(image.dataFiles.front(), 250 * discimage::kSectorBytes);
        return image.sheet.string();
    }
    case Broken::NoCueSheet:
        testkit::writeFile(dir / "notes.cue", "REM a rip\nThese are my notes.\n");
        return (dir / "notes.cue").string();
    case Broken::BadToc:
        discimage::writeDiscImage(discimage::audioDisc({75}), {}, dir / "a.cue");
        testkit::writeFile(dir / "bad.toc", "CD_DA\nTRACK AUDIO\nLOUDER\nFILE \"a.bin\" 0\n");
        return (dir / "bad.toc").string();
    }
    return {};
}

} // namespace

// Lets addColumn and QFETCH carry the enum. The macro specialises a Qt template, so it has to
// stand outside the unnamed namespace, before the first use.
Q_DECLARE_METATYPE(Broken)

void ProgramBrokenImageTest::initTestCase()
{
    // A failure here keeps Qt Test from running the rows at all.
    for (const char *tool : {"xdotool", "Xvfb"}) {
        if (!testkit::findOnPath(tool))
            QFAIL(qPrintable(QStringLiteral("%1 is not installed (./dev.sh installs it)")
                                 .arg(QLatin1String(tool))));
    }
}

void ProgramBrokenImageTest::saysWhatIsWrongAndWarns_data()
{
    QTest::addColumn<Broken>("broken");
    QTest::addColumn<QString>("line"); // after "vinora: ", @ for the test's folder
    QTest::newRow("folder") << Broken::Folder
                            << QStringLiteral("@/rips.cue is a folder, not a disc image.");
    QTest::newRow("fifo") << Broken::Fifo
                          << QStringLiteral(
                                 "@/pipe.cue is not a regular file (a FIFO), not a disc image.");
    QTest::newRow("dev_null") << Broken::DevNull
                              << QStringLiteral("/dev/null is a device but not a CD drive.");
    QTest::newRow("empty_cue") << Broken::EmptyCue
                               << QStringLiteral(
                                      "The cue sheet @/empty.cue cannot be played: it is empty.");
    QTest::newRow("missing_bin")
        << Broken::MissingBin
        << QStringLiteral("The cue sheet @/lost.cue cannot be played: it names @/gone.bin, which "
                          "does not exist.");
    QTest::newRow("short_bin") << Broken::ShortBin
                               << QStringLiteral("The cue sheet @/short.cue cannot be played: "
                                                 "@/short.bin is shorter than the sheet says by "
                                                 "50 sectors.");
    QTest::newRow("no_cue_sheet")
        << Broken::NoCueSheet
        << QStringLiteral("The cue sheet @/notes.cue cannot be played: it is not a cue sheet at "
                          "line 2.");
    QTest::newRow("bad_toc") << Broken::BadToc
                             << QStringLiteral("The table of contents @/bad.toc cannot be played: "
                                               "line 3: Vinora does not know LOUDER.");
}

void ProgramBrokenImageTest::saysWhatIsWrongAndWarns()
{
    QFETCH(Broken, broken);
    QFETCH(QString, line);
    const testkit::TempFolder folder("vinora-broken-image");
    const testkit::VirtualDisplay display(folder / "xvfb.log");
    fs::create_directories(folder / "images");
    fs::create_directories(folder / "config");
    const std::string source = makeBroken(broken, folder / "images");
    testkit::writeFile(folder / "config" / "vinor1qx.INI", testkit::kNoLookup);
    // "@/rips.cue" becomes the full path under images, the same folder makeBroken was given; the
    // /dev/null row has no @ and stays as it is.
    line.replace(QLatin1Char('@'), QString::fromStdString((folder / "images").string()));

    // Has to precede the systemEnvironment() call, which copies the variables as they are at that
    // moment.
    const testkit::ScopedEnv x11("DISPLAY", display.name()); // for xdotool too
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                       QString::fromStdString((folder / "config").string()));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"),
                       QString::fromStdString((folder / "cache").string()));
    // No socket is created at this path or at the PulseAudio one below, so the program cannot
    // reach the bus or sound server of the user running the tests.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") +
                           QString::fromStdString((folder / "no-bus").string()));
    environment.insert(QStringLiteral("PULSE_SERVER"),
                       QStringLiteral("unix:") +
                           QString::fromStdString((folder / "no-pulse").string()));
    // Declared last, so destroyed first: when a check returns early, QProcess kills the program
    // before the display and the folder go.
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VINORA_PROGRAM), {QString::fromStdString(source)});
    QVERIFY(program.waitForStarted());

    // The start-up ends, whatever the file: the warning shows.
    QString warning;
    testkit::waitUntil(
        [&] {
            warning = windowOf(program.processId(), QStringLiteral("Warning"));
            // A program seen to have ended stops the wait too; `warning` is then still empty and
            // the check below fails.
            return !warning.isEmpty() || program.state() == QProcess::NotRunning;
        },
        60s, 50ms);
    QVERIFY2(!warning.isEmpty(), "no warning came");
    program.terminate();
    // The output is read only after the end, so a late line is not missed.
    QVERIFY(program.waitForFinished(30000));

    QStringList said;
    for (const QString &text : QString::fromLocal8Bit(program.readAllStandardError())
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Lines from libraries lack this prefix and are dropped; its 8 characters are cut off, as
        // the table leaves them out.
        if (text.startsWith(QLatin1String("vinora: ")))
            said << text.mid(8);
    }
    // Comparing whole lists makes a missing, altered or additional line fail.
    QCOMPARE(said, QStringList{line});
}

// The test opens no window itself, so it needs no display before it starts its own.
QTEST_GUILESS_MAIN(ProgramBrokenImageTest)
#include "tst_program_broken_image.moc"
