// The Debian package that `cmake --build build --target package` makes: what it holds, what it
// depends on, and whether lintian and apt accept it.
//
// Built with VINORA_SOURCE_DIR, VINORA_BUILD_DIR, VINORA_VERSION and VINORA_APP_ID.

#include "packages/dpkg_database.h"
#include "packages/package_lists.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace packagetest;

class DebianPackageTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void holds_data();
    void holds();
    void dependsOnRuntimePackages();
    void lintianFindsNoWarning();
    void installs();

private:
    QTemporaryDir m_out;
    QString m_deb;
    QStringList m_contents;
};

void DebianPackageTest::initTestCase()
{
    QVERIFY(m_out.isValid());
    // The same packaging step as the package target, written to a folder of the test's own.
    const CommandResult cpack =
        runCommand(QStringLiteral("cpack"),
                   {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                    QStringLiteral(VINORA_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"),
                    m_out.path()});
    QVERIFY2(cpack.exitCode == 0, qPrintable(cpack.output + cpack.errors));
    const QString architecture =
        runCommand(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")})
            .output.trimmed();
    m_deb = m_out.filePath(
        QStringLiteral("vinora_%1_%2.deb").arg(QStringLiteral(VINORA_VERSION), architecture));
    QVERIFY2(QFileInfo(m_deb).isFile(),
             qPrintable(QDir(m_out.path()).entryList(QDir::Files).join(QLatin1Char(' '))));
    const CommandResult contents =
        runCommand(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), m_deb});
    QCOMPARE(contents.exitCode, 0);
    for (const QString &line : contents.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        m_contents << line.section(QLatin1Char(' '), -1).mid(1); // "./usr/bin/x" -> "/usr/bin/x"
}

void DebianPackageTest::holds_data()
{
    const QString appId = QStringLiteral(VINORA_APP_ID);
    QTest::addColumn<QString>("path");
    QTest::newRow("program") << QStringLiteral("/usr/bin/vinora");
    // Where the program looks for it, beside its own folder.
    QTest::newRow("names helper") << QStringLiteral("/usr/lib/vinora/vinora-names");
    QTest::newRow("desktop entry")
        << QStringLiteral("/usr/share/applications/%1.desktop").arg(appId);
    QTest::newRow("metainfo") << QStringLiteral("/usr/share/metainfo/%1.metainfo.xml").arg(appId);
    QTest::newRow("scalable icon")
        << QStringLiteral("/usr/share/icons/hicolor/scalable/apps/vinora.svg");
    QTest::newRow("32 px icon") << QStringLiteral("/usr/share/icons/hicolor/32x32/apps/vinora.png");
    QTest::newRow("copyright") << QStringLiteral("/usr/share/doc/vinora/copyright");
    QTest::newRow("changelog") << QStringLiteral("/usr/share/doc/vinora/changelog.gz");
    QTest::newRow("manual page") << QStringLiteral("/usr/share/man/man1/vinora.1.gz");
}

void DebianPackageTest::holds()
{
    QFETCH(QString, path);
    QVERIFY2(m_contents.contains(path), qPrintable(m_contents.join(QLatin1Char('\n'))));
}

// What the program links (found by dpkg-shlibdeps) and what it loads by name (from dev.sh).
void DebianPackageTest::dependsOnRuntimePackages()
{
    const CommandResult field = runCommand(
        QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), m_deb, QStringLiteral("Depends")});
    QCOMPARE(field.exitCode, 0);
    QStringList depends;
    for (const QString &relation : field.output.split(QLatin1Char(','), Qt::SkipEmptyParts))
        depends << relation.trimmed().section(QLatin1Char(' '), 0, 0);
    const QStringList runtime = readPackageLists(QStringLiteral(VINORA_SOURCE_DIR "/dev.sh"))
                                    .value(QStringLiteral("runtime"));
    QVERIFY(!runtime.isEmpty());
    for (const QString &name :
         runtime + QStringList{QStringLiteral("libqt6widgets6"), QStringLiteral("libcubeb0"),
                               QStringLiteral("libqt6network6"), QStringLiteral("libdiscid0")})
        QVERIFY2(depends.contains(name),
                 qPrintable(name + QStringLiteral(" not in: ") + field.output));
}

// A missing manual page, or one man reads with warnings, is a warning of lintian's.
void DebianPackageTest::lintianFindsNoWarning()
{
    const CommandResult lintian =
        runCommand(QStringLiteral("lintian"),
                   {QStringLiteral("--fail-on"), QStringLiteral("error,warning"), m_deb});
    QVERIFY2(lintian.exitCode == 0, qPrintable(lintian.output + lintian.errors));
    // Notes below a warning are shown, not failed on.
    if (!lintian.output.trimmed().isEmpty())
        qInfo().noquote() << lintian.output.trimmed();
}

// Against this machine's package database: every dependency is known to apt and installable.
void DebianPackageTest::installs()
{
    const CommandResult apt = runCommand(QStringLiteral("apt-get"),
                                         {QStringLiteral("install"), QStringLiteral("--simulate"),
                                          QStringLiteral("--no-install-recommends"), m_deb});
    QVERIFY2(apt.exitCode == 0, qPrintable(apt.output + apt.errors));
    QVERIFY2(apt.output.contains(QLatin1String("Inst vinora ")), qPrintable(apt.output));
}

QTEST_GUILESS_MAIN(DebianPackageTest)
#include "tst_debian_package.moc"
