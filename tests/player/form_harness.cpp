/*
 * Drives the player's main window over a simulated drive, so that tests control both the disc and
 * the clock. runFormTest points the settings and cache folders at temporary ones before the
 * application exists; a test then calls start, which builds the window and waits for its start-up,
 * and moves time on with tick or playTrack. The free functions act on the window or check what it
 * shows. The harness methods that use the window do not test for a missing one, so start must come
 * first.
 */
#include "form_harness.h"

#include "platform/tinifile.h"
#include "player/player_rules.h"
#include "player/player_state.h"
#include "support/wait.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>

namespace formtest
{

QString settingsPath()
{
    return QString::fromStdString(platform::TIniFile::defaultPath());
}

// A failed check returns from this helper alone: the test is marked as failed, but the caller runs
// on.
void writeSettings(const QByteArray &contents)
{
    QFile file(settingsPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(contents), contents.size());
}

QByteArray readSettings()
{
    QFile file(settingsPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void removeSettings()
{
    QFile::remove(settingsPath());
}

FormHarness::FormHarness()
{
    platform::setMessagePresenter(&boxes);
}

FormHarness::~FormHarness()
{
    // The window goes while the presenter is still set, and the pointer to boxes is dropped before
    // boxes itself is destroyed.
    form.reset();
    platform::setMessagePresenter(nullptr);
}

player::TForm1 &FormHarness::start(control::TMediaPlayer::DeviceFactory factory)
{
    // The default factory shares ownership of the drive, so the drive lives at least as long as
    // the factory does.
    if (!factory)
        factory = [d = drive] {
            return std::make_unique<fakedevice::FakeCdDevice>(d);
        };
    return start(
        [factory = std::move(factory)](const control::DeviceSettings &) { return factory(); });
}

player::TForm1 &FormHarness::start(control::ConfiguredDeviceFactory factory)
{
    // The player state lives outside the window, so it is reset before the constructor can read
    // it.
    player::resetPlayerState();
    form = std::make_unique<player::TForm1>(std::move(factory));
    if (!waitForStartup(*form))
        QTest::qFail("the window's start-up did not end", __FILE__, __LINE__);
    return *form;
}

void FormHarness::reset()
{
    form->ResetButton->click();
    if (!waitForStartup(*form))
        QTest::qFail("the start-up of Reset did not end", __FILE__, __LINE__);
}

bool waitForStartup(const player::TForm1 &form, std::chrono::milliseconds deadline)
{
    return testkit::waitUntil(
        [&] {
            QCoreApplication::sendPostedEvents();
            return !form.startingUp();
        },
        deadline);
}

void FormHarness::tick()
{
    // Time moves first, so that the poll sees the drive's new place.
    drive->advance(player::kPollInterval);
    form->Timer1Timer(form->Timer1);
}

void FormHarness::playTrack(int track, int seconds)
{
    form->trackButton(track)->click();
    // At the 75 sectors a second of an audio CD, 2 seconds move the drive 150 sectors.
    drive->advanceSectors(static_cast<long>(seconds) * cdaudio::kSectorsPerSecond);
}

cdaudio::Tmsf FormHarness::place() const
{
    return cdaudio::unpackTimeCode(drive->timeCodeAt(drive->place));
}

int FormHarness::shownTrackButtons() const
{
    int shown = 0;
    // isHidden tells the button's own state; isVisible would be false for a button whose window is
    // not shown.
    for (int k = 1; k <= player::kTrackButtons; ++k)
        shown += form->trackButton(k)->isHidden() ? 0 : 1;
    return shown;
}

void give(player::TForm1 &form, Command command, int track, int position)
{
    // The buttons are areas of one widget, so the click is aimed at the middle of the button's
    // rectangle.
    const auto click = [&](platform::TMPBtnType button) {
        QTest::mouseClick(form.Vinora, Qt::LeftButton, {},
                          form.Vinora->buttonRect(button).center());
    };
    switch (command) {
    case Command::ControlPlay:
        click(platform::btPlay);
        break;
    case Command::ControlNext:
        click(platform::btNext);
        break;
    case Command::ControlPrevious:
        click(platform::btPrev);
        break;
    case Command::MenuPlay:
        form.Play1->trigger();
        break;
    case Command::MenuNext:
        form.Next1->trigger();
        break;
    case Command::MenuPrevious:
        form.Previous1->trigger();
        break;
    case Command::TrackButton:
        QTest::mouseClick(form.trackButton(track), Qt::LeftButton);
        break;
    case Command::SliderEnd:
        form.ScrollBar1->scroll(platform::scEndScroll, position);
        break;
    }
}

void verifyNoDiscDisplay(const FormHarness &h, const QString &trackLine)
{
    const player::TForm1 &form = *h.form;
    QCOMPARE(form.Label1->text(), trackLine);
    QVERIFY(!form.ResetButton->isHidden());
    QCOMPARE(form.Vinora->EnabledButtons(), player::NoButtons);
    QVERIFY(!form.ScrollBar1->isEnabled());
    QVERIFY(!form.Timer1->isActive());
    QCOMPARE(h.shownTrackButtons(), 0);
    QCOMPARE(form.Panel1->height(), 0);
    QCOMPARE(form.outerHeight(), 155);
    QVERIFY(form.TotLengthLabel->text().isEmpty());
    QVERIFY(form.Label3->text().isEmpty());
    QVERIFY(form.Lengthlabel->text().isEmpty());
    QVERIFY(form.Timelabel->text().isEmpty());
}

} // namespace formtest

int runFormTest(int argc, char **argv, QObject &test)
{
    // Declared before app, so the folders are removed after the application has gone.
    QTemporaryDir config;
    QTemporaryDir cache; // the names looked up for discs
    if (!config.isValid() || !cache.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    QApplication app(argc, argv);
    return QTest::qExec(&test, argc, argv);
}
