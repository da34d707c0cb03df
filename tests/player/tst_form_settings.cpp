// The window's place and stay-on-top choice: read at every start-up, written at close, and
// switched from the File menu.

#include "form_harness.h"

#include "platform/tinifile.h"
#include "support/permission_checks.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <chrono>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace formtest;
using namespace player;

class FormSettingsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void read_data();
    void read();
    void writeAtClose();
    void closeKeepsEveryOtherByte_data();
    void closeKeepsEveryOtherByte();
    void closeWritesItsKeysTogether();
    void largeFileReadAndWrittenWhole();
    void failedWriteStillCloses_data();
    void failedWriteStillCloses();
    void alwaysOnTop();
    void resetRereads();
};

namespace
{

std::string storedValue(const char *key)
{
    return platform::TIniFile(settingsPath().toStdString()).readString("Form", key, "(absent)");
}

// The settings file holds `file`; the window starts and is shown, then moved to `place`.
TForm1 &startAt(FormHarness &h, const QByteArray &file, QPoint place)
{
    writeSettings(file);
    TForm1 &form = h.start();
    form.show();
    form.move(place);
    return form;
}

} // namespace

void FormSettingsTest::init()
{
    removeSettings();
    QDir().rmdir(settingsPath());
}

void FormSettingsTest::cleanup()
{
    QFile(QFileInfo(settingsPath()).absolutePath())
        .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                        QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    QFile(settingsPath())
        .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                        QFileDevice::WriteUser);
    init();
}

void FormSettingsTest::read_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QPoint>("place");
    QTest::addColumn<bool>("onTop");
    QTest::newRow("no file") << QByteArray() << QPoint(100, 100) << true;
    QTest::newRow("stored place, not on top")
        << QByteArray("[Form]\nOntop=0\nLeft=300\nTop=40\n") << QPoint(300, 40) << false;
    QTest::newRow("0x1F is on") << QByteArray("[Form]\nOntop=0x1F\n") << QPoint(100, 100) << true;
    QTest::newRow("0x0 is off") << QByteArray("[Form]\nOntop=0x0\n") << QPoint(100, 100) << false;
    QTest::newRow("$ hexadecimal place")
        << QByteArray("[Form]\nLeft=$40\nTop= -$10\n") << QPoint(64, -16) << true;
    QTest::newRow("garbage gives the defaults")
        << QByteArray("[Form]\nOntop=no\nLeft=12px\nTop=\n") << QPoint(100, 100) << true;
    QTest::newRow("partly off the screen, as stored")
        << QByteArray("[Form]\nOntop=1\nLeft=-150\nTop=-20\n") << QPoint(-150, -20) << true;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const auto place = [](int left, int top) {
        return QStringLiteral("[Form]\nLeft=%1\nTop=%2\n").arg(left).arg(top).toLatin1();
    };
    QTest::newRow("wholly above and left of the screen")
        << place(screen.left() - 500, screen.top() - 500) << QPoint(100, 100) << true;
    QTest::newRow("wholly right of the screen")
        << place(screen.right() + 1, screen.top() + 10) << QPoint(100, 100) << true;
    QTest::newRow("wholly below the screen")
        << place(screen.left() + 10, screen.bottom() + 1) << QPoint(100, 100) << true;
    QTest::newRow("past 32767") << place(40000, 30) << QPoint(100, 100) << true;
    // 2^32 + 200: held in 32 bits it would be 200.
    QTest::newRow("past the range of int")
        << QByteArray("[Form]\nLeft=4294967496\nTop=30\n") << QPoint(100, 30) << true;
    QTest::newRow("another section only")
        << QByteArray("[Device]\nDrive=/dev/sr1\n") << QPoint(100, 100) << true;
}

void FormSettingsTest::read()
{
    QFETCH(QByteArray, file);
    QFETCH(QPoint, place);
    QFETCH(bool, onTop);
    if (!file.isNull())
        writeSettings(file);
    FormHarness h;
    TForm1 &form = h.start();

    QCOMPARE(form.pos(), place);
    QCOMPARE(form.stayOnTop(), onTop);
    QCOMPARE(form.AlwaysonTop2->isChecked(), onTop);
}

void FormSettingsTest::writeAtClose()
{
    FormHarness h;
    TForm1 &form = startAt(
        h, "; the drive is the user's\n[Device]\nDrive=/dev/sr1\n\n[Form]\nOntop=1\n", {321, 123});
    form.AlwaysonTop2->trigger();

    QVERIFY(form.close());
    QVERIFY(!form.isVisible());
    QVERIFY(h.boxes.errors.isEmpty());
    QCOMPARE(storedValue("Ontop"), "0");
    QCOMPARE(storedValue("Left"), "321");
    QCOMPARE(storedValue("Top"), "123");
    const QByteArray text = readSettings();
    QVERIFY2(text.contains("; the drive is the user's"), text.constData());
    QCOMPARE(platform::TIniFile(settingsPath().toStdString()).readString("Device", "Drive", ""),
             "/dev/sr1");
}

void FormSettingsTest::closeKeepsEveryOtherByte_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    const QByteArray nul(1, '\0');
    QTest::newRow("a line without '='")
        << QByteArray("; mine\n[Form]\nOntop=1\nthis line has no equals sign\nLeft=5\nTop=6\n")
        << QByteArray("; mine\n[Form]\nOntop=1\nthis line has no equals sign\nLeft=321\nTop=123\n");
    QTest::newRow("a second [Form]")
        << QByteArray("[Form]\nOntop=1\n[Device]\nDrive=/dev/sr1\n[FORM]\nLeft=5\nTop=6\n")
        << QByteArray("[Form]\nOntop=1\n[Device]\nDrive=/dev/sr1\n[FORM]\nLeft=321\nTop=123\n");
    QTest::newRow("a duplicate key") << QByteArray("[Form]\nOntop=1\nLeft=5\nTop=6\nleft=7\n")
                                     << QByteArray("[Form]\nOntop=1\nLeft=321\nTop=123\nleft=7\n");
    QTest::newRow("a NUL byte") << "[Form]\nOntop=1\n" + nul + "\nLeft=5\nTop=6\n"
                                << "[Form]\nOntop=1\n" + nul + "\nLeft=321\nTop=123\n";
    QTest::newRow("spaces around '=' and blank lines")
        << QByteArray("[Device]\nDrive = /dev/sr1\n\n[Form]\nOntop = 1\nLeft = 5\nTop = 6\n\n")
        << QByteArray("[Device]\nDrive = /dev/sr1\n\n[Form]\nOntop = 1\nLeft = 321\nTop = 123\n\n");
    QTest::newRow("no [Form] yet")
        << QByteArray("[Device]\nDrive=/dev/sr1\n")
        << QByteArray("[Device]\nDrive=/dev/sr1\n[Form]\nOntop=1\nLeft=321\nTop=123\n");
}

void FormSettingsTest::closeKeepsEveryOtherByte()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    FormHarness h;
    TForm1 &form = startAt(h, before, {321, 123});

    QVERIFY(form.close());
    QCOMPARE(h.boxes.errors, QStringList());
    QCOMPARE(readSettings(), after);
}

void FormSettingsTest::closeWritesItsKeysTogether()
{
    FormHarness h;
    TForm1 &form = startAt(h, "[Form]\nOntop=1\nLeft=5\nTop=6\n", {321, 123});

    // Another window's close: it holds the lock beside the settings file while it writes its
    // Left, waits, then writes its Top. This close must come wholly after it, not between.
    const std::string lockPath =
        (QFileInfo(settingsPath()).dir().filePath(QStringLiteral(".vinor1qx.INI.lock")))
            .toStdString();
    std::promise<void> holding;
    std::thread other([&] {
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ::flock(fd, LOCK_EX);
        platform::TIniFile settings(settingsPath().toStdString());
        settings.writeInteger("Form", "Left", 900);
        holding.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        settings.writeInteger("Form", "Top", 700);
        ::close(fd);
    });
    holding.get_future().wait();
    const bool closed = form.close();
    other.join();

    QVERIFY(closed);
    QCOMPARE(h.boxes.errors, QStringList());
    QCOMPARE(storedValue("Left"), "321");
    QCOMPARE(storedValue("Top"), "123");
}

// Far more than a settings file needs: the stored place is found past the first mebibytes,
// and the close changes the three values and keeps every other byte.
void FormSettingsTest::largeFileReadAndWrittenWhole()
{
    QByteArray bulk;
    const QByteArray comment = QByteArray(63, ';') + '\n';
    while (bulk.size() < 3 * 1024 * 1024)
        bulk += comment;
    const QByteArray note = "[Notes]\nLong=" + QByteArray(2 * 1024 * 1024, 'n') + '\n';
    FormHarness h;
    writeSettings(bulk + note + "[Form]\nOntop=0\nLeft=300\nTop=40\n" + bulk);
    TForm1 &form = h.start();
    QCOMPARE(form.pos(), QPoint(300, 40));
    QVERIFY(!form.stayOnTop());
    QVERIFY(!form.AlwaysonTop2->isChecked());
    form.show();
    form.move(321, 123);
    form.AlwaysonTop2->trigger();

    QVERIFY(form.close());
    QCOMPARE(h.boxes.errors, QStringList());
    const QByteArray after = readSettings();
    QCOMPARE(after.size(), bulk.size() * 2 + note.size() + 32);
    QVERIFY(after == bulk + note + "[Form]\nOntop=1\nLeft=321\nTop=123\n" + bulk);
}

void FormSettingsTest::failedWriteStillCloses_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<bool>("namesTheFolder");
    QTest::newRow("a folder in the file's place") << QStringLiteral("folder") << false;
    QTest::newRow("a read-only file") << QStringLiteral("read-only") << false;
    // The write replaces the file with a temporary made beside it.
    QTest::newRow("a read-only folder") << QStringLiteral("read-only folder") << true;
}

void FormSettingsTest::failedWriteStillCloses()
{
    QFETCH(QString, obstacle);
    QFETCH(bool, namesTheFolder);
    const QByteArray held("[Form]\nOntop=0\nLeft=5\nTop=6\n");
    const QString folder = QFileInfo(settingsPath()).absolutePath();
    if (obstacle == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(settingsPath()));
    } else if (obstacle == QLatin1String("read-only")) {
        writeSettings(held);
        QVERIFY(QFile(settingsPath()).setPermissions(QFileDevice::ReadOwner));
    } else {
        writeSettings(held);
        QVERIFY(QFile(folder).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    const testkit::PermissionChecks checks; // root is refused as anyone else is
    QVERIFY(checks.isActive());
    FormHarness h;
    TForm1 &form = h.start();
    form.show();
    form.move(200, 210);

    QVERIFY(form.close());
    QVERIFY(!form.isVisible());
    QCOMPARE(h.boxes.errors,
             QStringList{QStringLiteral("Unable to write to ") +
                         (namesTheFolder ? folder : settingsPath()) + QLatin1Char('.')});
    if (obstacle != QLatin1String("folder"))
        QCOMPARE(readSettings(), held);
}

void FormSettingsTest::alwaysOnTop()
{
    FormHarness h;
    TForm1 &form = h.start();
    form.show();
    form.move(200, 150);
    QVERIFY(form.stayOnTop());

    form.AlwaysonTop2->trigger();
    QVERIFY(!form.stayOnTop());
    QVERIFY(!form.AlwaysonTop2->isChecked());
    QVERIFY(form.isVisible());
    QCOMPARE(form.pos(), QPoint(200, 150));

    form.AlwaysonTop2->trigger();
    QVERIFY(form.stayOnTop());
    QVERIFY(form.AlwaysonTop2->isChecked());
    QVERIFY(form.isVisible());
    QCOMPARE(form.pos(), QPoint(200, 150));

    // The choice reaches the file only at close; a run that ends without it writes nothing.
    h.form.reset();
    QVERIFY(!QFile::exists(settingsPath()));
}

void FormSettingsTest::resetRereads()
{
    writeSettings("[Form]\nLeft=10\nTop=20\n");
    FormHarness h;
    h.drive->trayOpen = true;
    TForm1 &form = h.start();
    form.show();
    form.move(400, 300);
    form.AlwaysonTop2->trigger();
    QVERIFY(!form.stayOnTop());

    h.reset();
    QCOMPARE(form.pos(), QPoint(10, 20));
    QVERIFY(form.stayOnTop());
    QVERIFY(form.AlwaysonTop2->isChecked());
    QVERIFY(form.isVisible());
}

VINORA_FORM_TEST_MAIN(FormSettingsTest)
#include "tst_form_settings.moc"
