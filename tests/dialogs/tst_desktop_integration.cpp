// What `cmake --install` puts where a Linux desktop looks, and whether the desktop's own
// validators accept it.
//
// Built with the paths it needs: VINORA_CMAKE, VINORA_BUILD_DIR, VINORA_APP_ID, and the
// validators VINORA_DESKTOP_FILE_VALIDATE and VINORA_APPSTREAMCLI (empty when not found).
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

struct Run {
    int exitCode = -1;
    QString output;
};

Run run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120'000))
        return {-1, QStringLiteral("%1 did not finish").arg(program)};
    const int code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return {code, QString::fromLocal8Bit(process.readAll())};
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
    // A file manager hands it the one file opened (%f).
    QCOMPARE(entry.value(QStringLiteral("Exec")), QStringLiteral("vinora %f"));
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

QTEST_GUILESS_MAIN(DesktopIntegrationTest)
#include "tst_desktop_integration.moc"
