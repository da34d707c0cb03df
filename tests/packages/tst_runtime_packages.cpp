// Every file the program and the tests' extra programs load at run time comes from a package
// that dev.sh installs, itself or as a dependency. Plugins, fonts and sound clients are loaded
// by name, so neither ldd nor dpkg-shlibdeps sees them: a package that was installed by hand on
// one machine would otherwise go unnoticed until a fresh machine misses it.
//
// Built with VINORA_SOURCE_DIR, VINORA_PROGRAM (the built program), VINORA_LOAD_RECORDER (the
// audit module), VINORA_DESKTOP_INTEGRATION_TEST, VINORA_DESKTOP_FILE_VALIDATE and
// VINORA_APPSTREAMCLI (empty when not found).

#include "packages/dpkg_database.h"
#include "packages/loaded_files.h"
#include "packages/package_lists.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/pulse_server.h"
#include "support/temp_folder.h"
#include "support/virtual_display.h"
#include "support/wait.h"
#include "support/web_stand_in.h"
#include "tools/disc_image_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace packagetest;

namespace
{

const QString kSourceDir = QStringLiteral(VINORA_SOURCE_DIR);

QString listNames(const QStringList &names)
{
    return names.join(QLatin1Char(' '));
}

// One line for each package that `covered` lacks, naming a file of it and where it belongs.
QString unaccounted(const QString &who, const QStringList &files, const QSet<QString> &covered,
                    const QString &list)
{
    const QMap<QString, QString> owners = owningPackages(files);
    QMap<QString, QString> missing; // package -> one file of it
    for (auto it = owners.cbegin(); it != owners.cend(); ++it)
        if (!covered.contains(it.value()) && !missing.contains(it.value()))
            missing.insert(it.value(), it.key());
    QString text;
    for (auto it = missing.cbegin(); it != missing.cend(); ++it)
        text += QStringLiteral("%1 loads %2 from the package %3, which dev.sh does not install: "
                               "add %3 to %4_deps in dev.sh\n")
                    .arg(who, it.value(), it.key(), list);
    return text;
}

// Control > Play from the keyboard on the program's window, as a person would; true once the
// sound server has the program's stream.
bool pressPlay(testkit::ChildProcess &program)
{
    const QString pid = QString::number(program.pid());
    QString window;
    testkit::waitUntil(
        [&] {
            window = runCommand(QStringLiteral("xdotool"),
                                {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                 QStringLiteral("--pid"), pid})
                         .output.section(QLatin1Char('\n'), 0, 0)
                         .trimmed();
            return !window.isEmpty() || program.exited();
        },
        std::chrono::seconds(20), std::chrono::milliseconds(50));
    if (window.isEmpty())
        return false;
    runCommand(QStringLiteral("xdotool"),
               {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window,
                QStringLiteral("key"), QStringLiteral("alt+c"), QStringLiteral("p")});
    return testkit::waitUntil(
               [&] {
                   return !runCommand(QStringLiteral("pactl"),
                                      {QStringLiteral("list"), QStringLiteral("short"),
                                       QStringLiteral("sink-inputs")})
                               .output.trimmed()
                               .isEmpty() ||
                          program.exited();
               },
               std::chrono::seconds(20), std::chrono::milliseconds(50)) &&
           !program.exited();
}

} // namespace

class RuntimePackagesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void program_data();
    void program();
    void testPrograms_data();
    void testPrograms();
    void readmeNamesRuntimePackages();

private:
    QMap<QString, QStringList> m_lists;
    InstalledPackages m_installed;
};

void RuntimePackagesTest::initTestCase()
{
    m_lists = readPackageLists(kSourceDir + QStringLiteral("/dev.sh"));
    for (const char *list : {"runtime", "build", "test"})
        QVERIFY2(!m_lists.value(QLatin1String(list)).isEmpty(),
                 qPrintable(QStringLiteral("dev.sh has no %1_deps list").arg(QLatin1String(list))));
    m_installed = InstalledPackages::read();
    QVERIFY2(!m_installed.isEmpty(), "dpkg-query does not list the installed packages");
    QStringList absent;
    for (const QStringList &list :
         {m_lists[QStringLiteral("runtime")], m_lists[QStringLiteral("build")],
          m_lists[QStringLiteral("test")]})
        for (const QString &name : list)
            if (!m_installed.isInstalled(name))
                absent << name;
    // Their dependencies are known only once they are installed.
    QVERIFY2(absent.isEmpty(),
             qPrintable(QStringLiteral("not installed (./dev.sh test installs them): ") +
                        listNames(absent)));
}

// The program on a disc image, with a private PulseAudio server for its sound output: its window
// offscreen, and on an X server of its own playing a moment, as a person would have it. Its
// run-time packages must come from runtime_deps or from the packages of the libraries it links,
// as they are all that the Debian package and the README ask for.
void RuntimePackagesTest::program_data()
{
    QTest::addColumn<bool>("onX11");
    QTest::newRow("offscreen") << false;
    QTest::newRow("X11, playing") << true;
}

void RuntimePackagesTest::program()
{
    QFETCH(bool, onX11);
    const std::string missingTools = testkit::missingSoundTools();
    QVERIFY2(missingTools.empty(), missingTools.c_str());
    testkit::TempFolder dir("vinora-packages");
    // Also the program's settings folder (XDG_CONFIG_HOME), below `dir`.
    testkit::PulseServer server(dir.path(), "guard");
    const discimage::WrittenImage image =
        discimage::writeDiscImage(discimage::audioDisc({750, 150, 150}), {}, dir / "disc.cue");
    // The disc has no titles: its names are looked up, from the stand-in, which knows none of
    // them, so that what the lookup loads is seen too.
    const testkit::WebStandIn names;
    testkit::writeFile(dir / "config" / "vinor1qx.INI", "[Device]\nDrive=" + image.sheet.string() +
                                                            "\n[Lookup]\nServer=" + names.root() +
                                                            "\nCoverArt=" + names.root() + "\n");
    qputenv("XDG_CACHE_HOME", (dir / "cache").c_str());
    std::unique_ptr<testkit::VirtualDisplay> display;
    if (onX11) {
        display = std::make_unique<testkit::VirtualDisplay>(dir / "xvfb.log");
        qputenv("DISPLAY", display->name().c_str());
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qunsetenv("DISPLAY");
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qunsetenv("WAYLAND_DISPLAY");

    const QFileInfo built(QStringLiteral(VINORA_PROGRAM));
    qputenv("PATH", (built.path() + QLatin1Char(':') + qEnvironmentVariable("PATH")).toLocal8Bit());
    const std::filesystem::path programLog = dir / "vinora.log";
    testkit::ChildProcess program({built.fileName().toStdString()}, -1, programLog.string());
    if (onX11)
        QVERIFY2(pressPlay(program), testkit::readFile(programLog).c_str());
    // Start-up loads the platform plugin, the icon's SVG plugins and the sound backend; the
    // first paint loads the fonts, and the lookup after it what it needs. All of it is in once
    // the stand-in has had a request and nothing new has come for a second.
    QStringList files;
    int unchanged = 0;
    QVERIFY(testkit::waitUntil(
        [&] {
            const QStringList now = filesInUse(program.pid());
            unchanged = now == files && !now.isEmpty() ? unchanged + 1 : 0;
            files = now;
            return (unchanged >= 20 && !names.requests().empty()) || program.exited();
        },
        std::chrono::seconds(30), std::chrono::milliseconds(50)));
    QVERIFY2(!program.exited(), testkit::readFile(programLog).c_str());
    QVERIFY(!names.requests().empty());
    program.stop();

    // What dpkg-shlibdeps finds for the Debian package: the packages of the linked libraries.
    QStringList linked;
    const CommandResult ldd = runCommand(QStringLiteral("ldd"), {QStringLiteral(VINORA_PROGRAM)});
    QCOMPARE(ldd.exitCode, 0);
    static const QRegularExpression resolved(QStringLiteral(R"(=> (/\S+))"));
    for (auto m = resolved.globalMatch(ldd.output); m.hasNext();)
        linked << m.next().captured(1);
    const QMap<QString, QString> linkedOwners = owningPackages(linked);
    QVERIFY2(!linkedOwners.isEmpty(), qPrintable(ldd.output));
    const QSet<QString> covered =
        m_installed.closure(m_lists[QStringLiteral("runtime")] + linkedOwners.values());

    const QString missing = unaccounted(QFileInfo(QStringLiteral(VINORA_PROGRAM)).fileName(), files,
                                        covered, QStringLiteral("runtime"));
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
}

// Programs that other tests run, and what they load beyond their own linked libraries.
void RuntimePackagesTest::testPrograms_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    const QString resources = kSourceDir + QStringLiteral("/resources/");
    // The SVG plugins of the icon check.
    QTest::newRow("tst_desktop_integration") << QStringLiteral(VINORA_DESKTOP_INTEGRATION_TEST)
                                             << QStringList{QStringLiteral("installedIcons")};
    QTest::newRow("desktop-file-validate")
        << QStringLiteral(VINORA_DESKTOP_FILE_VALIDATE)
        << QStringList{resources + QStringLiteral("io.github.vinora.Vinora.desktop")};
    QTest::newRow("appstreamcli")
        << QStringLiteral(VINORA_APPSTREAMCLI)
        << QStringList{QStringLiteral("validate"), QStringLiteral("--no-net"),
                       resources + QStringLiteral("io.github.vinora.Vinora.metainfo.xml")};
}

void RuntimePackagesTest::testPrograms()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QVERIFY2(!program.isEmpty(), "not found when the build was configured (./dev.sh test "
                                 "installs it)");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString log = dir.filePath(QStringLiteral("loads"));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_AUDIT"), QStringLiteral(VINORA_LOAD_RECORDER));
    environment.insert(QLatin1String(kLoadLogVariable), log);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    QVERIFY(process.waitForFinished(120'000));
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
             process.readAll().constData());
    const QStringList loads = recordedLoads(log);
    // The program itself is the first object the recorder sees.
    QVERIFY2(!loads.isEmpty(), "the load recorder wrote nothing");

    QStringList all;
    for (const QStringList &list : m_lists)
        all += list;
    const QString missing = unaccounted(QFileInfo(program).fileName(), loads,
                                        m_installed.closure(all), QStringLiteral("test"));
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
}

// A person installing with `cmake --install` learns from the README what to install for the
// program to run: the same packages as runtime_deps.
void RuntimePackagesTest::readmeNamesRuntimePackages()
{
    const QString readme = QString::fromStdString(
        testkit::readFile((kSourceDir + QStringLiteral("/README.md")).toStdString()));
    // The command may go on over lines that end in a backslash.
    static const QRegularExpression command(
        QStringLiteral(
            R"(^ +sudo apt-get install --no-install-recommends ((?:[^\n\\]*\\\n)*[^\n]*)$)"),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = command.match(readme);
    QVERIFY2(match.hasMatch(), "the README has no apt-get line for the run-time packages");
    QStringList named =
        match.captured(1)
            .remove(QLatin1Char('\\'))
            .split(QRegularExpression(QStringLiteral(R"(\s+)")), Qt::SkipEmptyParts);
    QStringList expected = m_lists[QStringLiteral("runtime")];
    named.sort();
    expected.sort();
    // As text, so that a failure shows both lists.
    QCOMPARE(listNames(named), listNames(expected));
}

QTEST_GUILESS_MAIN(RuntimePackagesTest)
#include "tst_runtime_packages.moc"
