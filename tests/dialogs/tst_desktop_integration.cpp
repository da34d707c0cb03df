// What `cmake --install` puts where a Linux desktop looks, and whether the desktop's own
// validators accept it; the manual page, and whether man reads it without a warning.
//
// Built with the paths it needs: VINORA_CMAKE, VINORA_BUILD_DIR, VINORA_APP_ID, VINORA_VERSION,
// the validators VINORA_DESKTOP_FILE_VALIDATE and VINORA_APPSTREAMCLI, and man-db's VINORA_MAN
// and VINORA_LEXGROG (each empty when not found).
// VINORA_INSTALLS_BINARY is 1 when the build has a program to install.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace
{

const QString kAppId = QStringLiteral(VINORA_APP_ID);

const QString kManualPage = QStringLiteral("share/man/man1/vinora.1.gz");

struct Run {
    int exitCode = -1;
    QString output;
    QString errors; // empty when the process merges them into the output
};

Run finish(QProcess &process, const QString &program, const QStringList &arguments)
{
    process.start(program, arguments);
    if (!process.waitForFinished(120'000))
        return {-1, QStringLiteral("%1 did not finish").arg(program), {}};
    const int code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return {code, QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

Run run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    return finish(process, program, arguments);
}

// A man-db program, its errors apart, in a locale every machine has: with the test's own
// locale missing, man would complain of that.
Run runManDb(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(environment);
    return finish(process, program, arguments);
}

// The keys of a desktop entry's main group, as written.
QHash<QString, QString> desktopEntryKeys(const QString &path)
{
    QHash<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inMainGroup = line == QLatin1String("[Desktop Entry]");
        else if (inMainGroup && line.contains(QLatin1Char('=')) &&
                 !line.startsWith(QLatin1Char('#')))
            keys.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    return keys;
}

} // namespace

// A validator missing on a developer's machine skips its check; in CI it is a failure.
#define REQUIRE_TOOL(path, name)                                                                   \
    do {                                                                                           \
        if (QStringLiteral(path).isEmpty()) {                                                      \
            if (qEnvironmentVariableIsSet("CI"))                                                   \
                QFAIL(name " is not installed");                                                   \
            QSKIP(name " is not installed");                                                       \
        }                                                                                          \
    } while (false)

class DesktopIntegrationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void installedFiles_data();
    void installedFiles();
    void installedIcons();
    void desktopEntry();
    void desktopEntryValidates();
    void metainfoValidates();
    void installedTreeValidates();
    void manualPageReads();

private:
    QString installed(const QString &relative) const { return m_prefix.filePath(relative); }

    QTemporaryDir m_prefix;
};

void DesktopIntegrationTest::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    const Run install = run(QStringLiteral(VINORA_CMAKE),
                            {QStringLiteral("--install"), QStringLiteral(VINORA_BUILD_DIR),
                             QStringLiteral("--prefix"), m_prefix.path()});
    QVERIFY2(install.exitCode == 0, qPrintable(install.output));
}

void DesktopIntegrationTest::installedFiles_data()
{
    QTest::addColumn<QString>("path");
    if (VINORA_INSTALLS_BINARY)
        QTest::newRow("program") << QStringLiteral("bin/vinora");
    QTest::newRow("desktop entry") << QStringLiteral("share/applications/%1.desktop").arg(kAppId);
    QTest::newRow("metainfo") << QStringLiteral("share/metainfo/%1.metainfo.xml").arg(kAppId);
    QTest::newRow("scalable icon")
        << QStringLiteral("share/icons/hicolor/scalable/apps/vinora.svg");
    QTest::newRow("32 px icon") << QStringLiteral("share/icons/hicolor/32x32/apps/vinora.png");
    QTest::newRow("manual page") << kManualPage;
}

void DesktopIntegrationTest::installedFiles()
{
    QFETCH(QString, path);
    const QFileInfo file(installed(path));
    QVERIFY2(file.isFile(), qPrintable(path));
    QVERIFY(file.size() > 0);
    if (path.startsWith(QLatin1String("bin/")))
        QVERIFY(file.isExecutable());
}

void DesktopIntegrationTest::installedIcons()
{
    const QImage small(installed(QStringLiteral("share/icons/hicolor/32x32/apps/vinora.png")));
    QCOMPARE(small.size(), QSize(32, 32));
    const QImage scalable(
        installed(QStringLiteral("share/icons/hicolor/scalable/apps/vinora.svg")));
    QVERIFY2(!scalable.isNull(), "the SVG does not load");
}

void DesktopIntegrationTest::desktopEntry()
{
    const QHash<QString, QString> entry =
        desktopEntryKeys(installed(QStringLiteral("share/applications/%1.desktop").arg(kAppId)));
    QCOMPARE(entry.value(QStringLiteral("Name")), QStringLiteral("Vinora"));
    // The program and the icon by the names they are installed under.
    // The one file or location opened (%u): a cue sheet, or an audio CD as cdda://sr0/, which
    // GIO hands a program taking files (%f) only when gvfs shows the disc as a folder.
    QCOMPARE(entry.value(QStringLiteral("Exec")), QStringLiteral("vinora %u"));
    QCOMPARE(entry.value(QStringLiteral("Icon")), QStringLiteral("vinora"));
    QCOMPARE(entry.value(QStringLiteral("Terminal")), QStringLiteral("false"));
    // What lets the desktop offer the program when an audio CD goes in, and for a cue sheet.
    const QStringList types = entry.value(QStringLiteral("MimeType")).split(QLatin1Char(';'));
    for (const char *type : {"x-content/audio-cdda", "application/x-cue"})
        QVERIFY2(types.contains(QLatin1String(type)), type);
    const QStringList categories =
        entry.value(QStringLiteral("Categories")).split(QLatin1Char(';'));
    for (const char *category : {"AudioVideo", "Audio", "Player"})
        QVERIFY2(categories.contains(QLatin1String(category)), category);
}

void DesktopIntegrationTest::desktopEntryValidates()
{
    REQUIRE_TOOL(VINORA_DESKTOP_FILE_VALIDATE, "desktop-file-validate");
    const Run check = run(QStringLiteral(VINORA_DESKTOP_FILE_VALIDATE),
                          {installed(QStringLiteral("share/applications/%1.desktop").arg(kAppId))});
    // Warnings and hints leave the exit code at 0; they count as failures here too.
    QVERIFY2(check.exitCode == 0 && check.output.trimmed().isEmpty(), qPrintable(check.output));
}

void DesktopIntegrationTest::metainfoValidates()
{
    REQUIRE_TOOL(VINORA_APPSTREAMCLI, "appstreamcli");
    const Run check =
        run(QStringLiteral(VINORA_APPSTREAMCLI),
            {QStringLiteral("validate"), QStringLiteral("--no-net"),
             installed(QStringLiteral("share/metainfo/%1.metainfo.xml").arg(kAppId))});
    QVERIFY2(check.exitCode == 0, qPrintable(check.output));
}

// Ties the metainfo to the desktop entry and the icon it names.
void DesktopIntegrationTest::installedTreeValidates()
{
    REQUIRE_TOOL(VINORA_APPSTREAMCLI, "appstreamcli");
    const Run check =
        run(QStringLiteral(VINORA_APPSTREAMCLI),
            {QStringLiteral("validate-tree"), QStringLiteral("--no-net"), m_prefix.path()});
    QVERIFY2(check.exitCode == 0, qPrintable(check.output));
}

// As lintian reads it: man formats it without a warning, its NAME line gives the whatis entry,
// and CMake has put the version in.
void DesktopIntegrationTest::manualPageReads()
{
    REQUIRE_TOOL(VINORA_MAN, "man");
    REQUIRE_TOOL(VINORA_LEXGROG, "lexgrog");
    const QString page = installed(kManualPage);
    const Run man =
        runManDb(QStringLiteral(VINORA_MAN),
                 {QStringLiteral("--warnings"), QStringLiteral("-E"), QStringLiteral("UTF-8"),
                  QStringLiteral("-l"), QStringLiteral("-Tutf8"), page});
    QVERIFY2(man.exitCode == 0 && man.errors.isEmpty(), qPrintable(man.errors));
    QVERIFY2(man.output.contains(QStringLiteral("Vinora " VINORA_VERSION)),
             qPrintable(man.output.right(200)));
    const Run whatis = runManDb(QStringLiteral(VINORA_LEXGROG), {page});
    QVERIFY2(whatis.exitCode == 0 &&
                 whatis.output.contains(QStringLiteral("\"vinora - tiny audio CD player\"")),
             qPrintable(whatis.output + whatis.errors));
}

QTEST_GUILESS_MAIN(DesktopIntegrationTest)
#include "tst_desktop_integration.moc"
