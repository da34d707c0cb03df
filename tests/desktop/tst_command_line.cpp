// The command line: what `vinora PATH`, a cdda:// location, --help and --version do, checked on
// the window over the real device and on the program itself; the settings file never learns
// the path.

#include "player/command_line.h"
#include "player/form_harness.h"

#include "player/device_factory.h"
#include "support/capture_output.h"
#include "support/offline_settings.h"
#include "support/temp_folder.h"
#include "tools/disc_image_writer.h"

#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTest>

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

private:
    std::unique_ptr<testkit::TempFolder> m_folder;
    QString m_sheet;
};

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
        first.start(makeDeviceFactory(cdaudio::CaptureCard::create()->factory(),
                                      DiscChoice{std::string("/nonexistent.cue"), true}));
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
    TForm1 &form = h.start(makeDeviceFactory(cdaudio::CaptureCard::create()->factory(), line.disc));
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

VINORA_FORM_TEST_MAIN(CommandLineTest)
#include "tst_command_line.moc"
