// The media-player control over a fake drive: operations, the user's click, keyboard and
// assistive technology.

#include "platform/message_boxes.h"
#include "platform/tmediaplayer.h"
#include "support/captured_boxes.h"
#include "support/fake_cd_device.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QKeyEvent>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace platform;
using cdaudio::packTimeCode;

using Operation = std::function<void(TMediaPlayer &)>;
using Log = std::vector<std::string>;
Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(platform::TMPModes)
Q_DECLARE_METATYPE(cdaudio::Mode)
Q_DECLARE_METATYPE(platform::TMPBtnType)

namespace
{

constexpr TButtonSet kAllShown = buttonBit(btPlay) | buttonBit(btPause) | buttonBit(btStop) |
                                 buttonBit(btNext) | buttonBit(btPrev) | buttonBit(btEject);
constexpr TButtonSet kStoppedButtons = 0x119;

QString textOf(const Log &log)
{
    QStringList parts;
    for (const std::string &s : log)
        parts.push_back(QString::fromStdString(s));
    return parts.join(QStringLiteral(", "));
}

} // namespace

class TestTMediaPlayer : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<fakedevice::DriveModel> m_drive;
    std::unique_ptr<TMediaPlayer> m_player;
    testkit::CapturedBoxes m_presenter;

    // Sectors from the disc's start at `seconds` and `frames` into `track`.
    long at(int track, int seconds, int frames = 0) const
    {
        return m_drive->disc->trackStartSector(track) + seconds * cdaudio::kSectorsPerSecond +
               frames;
    }
    // Every OnClick lands in the drive's log, so its order against the device commands shows.
    void recordClicks(bool doDefault = true)
    {
        m_player->OnClick = [this, doDefault](QObject *sender, TMPBtnType b, bool &d) {
            QCOMPARE(sender, m_player.get());
            QVERIFY(d);
            m_drive->log.push_back("OnClick " + std::to_string(b));
            d = doDefault;
        };
    }
    void openOnDisc()
    {
        m_player->open();
        m_drive->log.clear();
    }

private Q_SLOTS:
    void init()
    {
        m_presenter.clear();
        setMessagePresenter(&m_presenter);
        m_drive = std::make_shared<fakedevice::DriveModel>();
        m_drive->insert(fakedevice::TrackTable::ofTracks(5, 200));
        m_player = std::make_unique<TMediaPlayer>(
            [drive = m_drive] { return std::make_unique<fakedevice::FakeCdDevice>(drive); });
    }
    void cleanup()
    {
        m_player.reset();
        setMessagePresenter(nullptr);
    }

    void needsAnOpenDevice_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::newRow("length") << Operation([](TMediaPlayer &p) { p.length(); });
        QTest::newRow("track count") << Operation([](TMediaPlayer &p) { p.trackCount(); });
        QTest::newRow("track length") << Operation([](TMediaPlayer &p) { p.trackLength(1); });
        QTest::newRow("play") << Operation([](TMediaPlayer &p) { p.play(); });
        QTest::newRow("stop") << Operation([](TMediaPlayer &p) { p.stop(); });
        QTest::newRow("pause only") << Operation([](TMediaPlayer &p) { p.pauseOnly(); });
        QTest::newRow("pause or resume") << Operation([](TMediaPlayer &p) { p.pauseOrResume(); });
        QTest::newRow("seek to start") << Operation([](TMediaPlayer &p) { p.seekToStart(); });
        QTest::newRow("seek to") << Operation([](TMediaPlayer &p) { p.seekTo(3); });
        QTest::newRow("next") << Operation([](TMediaPlayer &p) { p.next(); });
        QTest::newRow("previous") << Operation([](TMediaPlayer &p) { p.previous(); });
        QTest::newRow("eject") << Operation([](TMediaPlayer &p) { p.eject(); });
    }
    void needsAnOpenDevice()
    {
        QFETCH(Operation, operation);
        // Opened and closed again, so that a device left behind by close() would show.
        m_player->open();
        m_player->close();
        m_drive->log.clear();
        QString text;
        try {
            operation(*m_player);
        } catch (const EMCIDeviceError &e) {
            text = QString::fromUtf8(e.what());
        }
        QCOMPARE(text, QStringLiteral("No MCI device open"));
        QCOMPARE(textOf(m_drive->log), QString());
        QCOMPARE(m_drive->openDevices, 0);
    }

    void queriesWithoutADeviceAnswerNothing()
    {
        QCOMPARE(m_player->mode(), mpNotReady);
        QCOMPARE(m_player->position(), 0u);
        QCOMPARE(m_player->trackStart(2), 0u);
        QVERIFY(!m_player->isDeviceOpen());
        QCOMPARE(m_player->device(), nullptr);
    }

    void openedDeviceAnswers()
    {
        m_drive->place = at(2, 65, 7);
        m_player->setDeviceType(dtCDAudio);
        m_player->open();
        m_player->setTimeFormatTmsf();
        QVERIFY(m_player->isDeviceOpen());
        QCOMPARE(m_player->mode(), mpStopped);
        QCOMPARE(m_player->trackCount(), 5);
        QCOMPARE(m_player->position(), packTimeCode(2, 1, 5, 7));
        QCOMPARE(m_player->trackStart(4), packTimeCode(4, 0, 0, 0));
        QCOMPARE(m_player->trackLength(3), cdaudio::packMsfCode(3, 20, 0));
        QCOMPARE(m_player->length(), cdaudio::packMsfCode(16, 40, 0));
    }

    void openFailureCarriesTheDeviceText_data()
    {
        QTest::addColumn<bool>("openBefore");
        QTest::newRow("closed before") << false;
        QTest::newRow("open before") << true;
    }
    void openFailureCarriesTheDeviceText()
    {
        QFETCH(bool, openBefore);
        if (openBefore)
            m_player->open();
        m_drive->openFails = true;
        m_drive->openError = "The drive has gone away";
        QString text;
        try {
            m_player->open();
        } catch (const EMCIDeviceError &e) {
            text = QString::fromUtf8(e.what());
        }
        QCOMPARE(text, QStringLiteral("The drive has gone away"));
        QVERIFY(!m_player->isDeviceOpen());
        QCOMPARE(m_drive->openDevices, 0);
    }

    void reopenClosesTheOldDevice()
    {
        m_player->open();
        m_player->open();
        QCOMPARE(m_drive->opens, 2);
        QCOMPARE(m_drive->openDevices, 1);
    }

    void destroyingTheControlClosesItsDevice()
    {
        m_player->open();
        QCOMPARE(m_drive->openDevices, 1);
        m_player.reset();
        QCOMPARE(m_drive->openDevices, 0);
    }

    void clickCallsOnClickThenTheDefault_data()
    {
        QTest::addColumn<TMPBtnType>("button");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<QString>("log");
        QTest::newRow("play") << btPlay << false << QStringLiteral("OnClick 0, play");
        QTest::newRow("pause") << btPause << true << QStringLiteral("OnClick 1, pause");
        QTest::newRow("stop") << btStop << true << QStringLiteral("OnClick 2, stop");
        QTest::newRow("next") << btNext << false << QStringLiteral("OnClick 3, seek 3:0:0:0");
        QTest::newRow("previous") << btPrev << false << QStringLiteral("OnClick 4, seek 2:0:0:0");
        QTest::newRow("eject") << btEject << false << QStringLiteral("OnClick 8, eject");
    }
    void clickCallsOnClickThenTheDefault()
    {
        QFETCH(TMPBtnType, button);
        QFETCH(bool, playing);
        QFETCH(QString, log);
        openOnDisc();
        m_drive->place = at(2, 30);
        if (playing)
            m_drive->playMode = cdaudio::Mode::Playing;
        m_player->setEnabledButtons(kAllShown);
        recordClicks();
        m_player->click(button);
        QCOMPARE(textOf(m_drive->log), log);
        QVERIFY(m_presenter.errors.isEmpty());
    }

    void buttons_data()
    {
        QTest::addColumn<TMPBtnType>("button");
        QTest::newRow("play") << btPlay;
        QTest::newRow("pause") << btPause;
        QTest::newRow("stop") << btStop;
        QTest::newRow("next") << btNext;
        QTest::newRow("previous") << btPrev;
        QTest::newRow("eject") << btEject;
    }

    void doDefaultFalseSuppressesTheDefault_data() { buttons_data(); }
    void doDefaultFalseSuppressesTheDefault()
    {
        QFETCH(TMPBtnType, button);
        openOnDisc();
        m_drive->playMode = cdaudio::Mode::Playing;
        m_player->setEnabledButtons(kAllShown);
        recordClicks(false);
        m_player->click(button);
        QCOMPARE(textOf(m_drive->log), QStringLiteral("OnClick %1").arg(button));
    }

    void disabledButtonDoesNothing_data() { buttons_data(); }
    void disabledButtonDoesNothing()
    {
        QFETCH(TMPBtnType, button);
        openOnDisc();
        m_player->setEnabledButtons(kAllShown & ~buttonBit(button));
        recordClicks();
        m_player->click(button);
        QCOMPARE(textOf(m_drive->log), QString());
    }

    void hiddenKindsCannotBeClicked()
    {
        openOnDisc();
        m_player->setEnabledButtons(0x1FF);
        recordClicks();
        for (TMPBtnType b : {btStep, btBack, btRecord})
            m_player->click(b);
        QCOMPARE(textOf(m_drive->log), QString());
        QVERIFY(m_player->buttonRect(btStep).isEmpty());
    }

    void clickErrorsGoToTheErrorBox_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no device") << false << QStringLiteral("No MCI device open.");
        QTest::newRow("no sound") << true << QStringLiteral("No sound output could be opened.");
    }
    void clickErrorsGoToTheErrorBox()
    {
        QFETCH(bool, open);
        QFETCH(QString, shown);
        if (open)
            openOnDisc();
        m_drive->outputFails = true;
        m_player->setEnabledButtons(kAllShown);
        m_player->click(btPlay);
        QCOMPARE(m_presenter.errors, QStringList{shown});
    }

    void buttonsTileTheControl()
    {
        QCOMPARE(m_player->size(), QSize(169, 25));
        int left = 0;
        for (TMPBtnType b : kShownButtons) {
            const QRect r = m_player->buttonRect(b);
            QCOMPARE(r.left(), left);
            QCOMPARE(r.top(), 0);
            QCOMPARE(r.height(), 25);
            QVERIFY2(r.width() >= 28 && r.width() <= 29, qPrintable(QString::number(r.width())));
            left = r.right() + 1;
        }
        QCOMPARE(left, 169);
    }

    void mouseClicksOnlyInsideTheSameEnabledButton_data()
    {
        QTest::addColumn<TMPBtnType>("pressOn");
        QTest::addColumn<QPoint>("releaseOffset"); // from the pressed button's centre
        QTest::addColumn<Qt::MouseButton>("mouseButton");
        QTest::addColumn<QString>("log");
        QTest::newRow("inside") << btPlay << QPoint(0, 0) << Qt::LeftButton
                                << QStringLiteral("OnClick 0, play");
        QTest::newRow("inside, moved a little") << btNext << QPoint(8, 6) << Qt::LeftButton
                                                << QStringLiteral("OnClick 3, seek 2:0:0:0");
        QTest::newRow("released on the neighbour")
            << btPlay << QPoint(28, 0) << Qt::LeftButton << QString();
        QTest::newRow("released outside the control")
            << btEject << QPoint(0, 40) << Qt::LeftButton << QString();
        QTest::newRow("disabled button") << btPause << QPoint(0, 0) << Qt::LeftButton << QString();
        QTest::newRow("right button") << btPlay << QPoint(0, 0) << Qt::RightButton << QString();
    }
    void mouseClicksOnlyInsideTheSameEnabledButton()
    {
        QFETCH(TMPBtnType, pressOn);
        QFETCH(QPoint, releaseOffset);
        QFETCH(Qt::MouseButton, mouseButton);
        QFETCH(QString, log);
        openOnDisc();
        m_drive->place = at(1, 30);
        m_player->setEnabledButtons(kStoppedButtons);
        m_player->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_player.get()));
        recordClicks();
        const QPoint p = m_player->buttonRect(pressOn).center();
        QTest::mousePress(m_player.get(), mouseButton, {}, p);
        QTest::mouseRelease(m_player.get(), mouseButton, {}, p + releaseOffset);
        QCOMPARE(textOf(m_drive->log), log);
    }

    void pauseOrResume_data()
    {
        QTest::addColumn<cdaudio::Mode>("mode");
        QTest::addColumn<bool>("refuseResume");
        QTest::addColumn<QString>("log");
        QTest::addColumn<TMPModes>("after");
        QTest::newRow("playing") << cdaudio::Mode::Playing << false << QStringLiteral("pause")
                                 << mpPaused;
        QTest::newRow("paused") << cdaudio::Mode::Paused << false << QStringLiteral("resume")
                                << mpPlaying;
        QTest::newRow("paused, resume refused")
            << cdaudio::Mode::Paused << true << QStringLiteral("resume, play") << mpPlaying;
        QTest::newRow("stopped") << cdaudio::Mode::Stopped << false << QString() << mpStopped;
    }
    void pauseOrResume()
    {
        QFETCH(cdaudio::Mode, mode);
        QFETCH(bool, refuseResume);
        QFETCH(QString, log);
        QFETCH(TMPModes, after);
        openOnDisc();
        m_drive->playMode = mode;
        m_drive->refuseResume = refuseResume;
        m_player->pauseOrResume();
        QCOMPARE(textOf(m_drive->log), log);
        QCOMPARE(m_player->mode(), after);
    }

    void nextAndPrevious_data()
    {
        QTest::addColumn<bool>("isNext");
        QTest::addColumn<int>("track");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("frames");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<QString>("log");
        QTest::newRow("next, middle of 2, stopped")
            << true << 2 << 90 << 0 << false << QStringLiteral("seek 3:0:0:0");
        QTest::newRow("next, middle of 2, playing")
            << true << 2 << 90 << 0 << true << QStringLiteral("play 3:0:0:0");
        QTest::newRow("next, start of 1, playing")
            << true << 1 << 0 << 0 << true << QStringLiteral("play 2:0:0:0");
        QTest::newRow("next, last track, playing")
            << true << 5 << 100 << 0 << true << QStringLiteral("play 5:0:0:0");
        QTest::newRow("next, last track, stopped")
            << true << 5 << 100 << 0 << false << QStringLiteral("seek 5:0:0:0");
        QTest::newRow("previous, middle of 3, stopped")
            << false << 3 << 90 << 0 << false << QStringLiteral("seek 3:0:0:0");
        QTest::newRow("previous, middle of 3, playing")
            << false << 3 << 90 << 0 << true << QStringLiteral("play 3:0:0:0");
        QTest::newRow("previous, first second of 3, playing")
            << false << 3 << 0 << 74 << true << QStringLiteral("play 2:0:0:0");
        QTest::newRow("previous, first second of 3, stopped")
            << false << 3 << 0 << 10 << false << QStringLiteral("seek 2:0:0:0");
        QTest::newRow("previous, second second of 3")
            << false << 3 << 1 << 0 << true << QStringLiteral("play 3:0:0:0");
        QTest::newRow("previous, first second of 1")
            << false << 1 << 0 << 5 << true << QStringLiteral("play 1:0:0:0");
        QTest::newRow("previous, middle of 1")
            << false << 1 << 90 << 0 << false << QStringLiteral("seek 1:0:0:0");
    }
    void nextAndPrevious()
    {
        QFETCH(bool, isNext);
        QFETCH(int, track);
        QFETCH(int, seconds);
        QFETCH(int, frames);
        QFETCH(bool, playing);
        QFETCH(QString, log);
        openOnDisc();
        m_drive->place = at(track, seconds, frames);
        if (playing)
            m_drive->playMode = cdaudio::Mode::Playing;
        if (isNext)
            m_player->next();
        else
            m_player->previous();
        QCOMPARE(textOf(m_drive->log), log);
        // The target served that one play only.
        m_drive->log.clear();
        m_player->play();
        QCOMPARE(textOf(m_drive->log), QStringLiteral("play"));
    }

    void startPositionServesOnePlay()
    {
        openOnDisc();
        m_player->setStartPosition(packTimeCode(4, 0, 10, 0));
        m_player->play();
        m_player->stop();
        m_player->play();
        QCOMPARE(textOf(m_drive->log), QStringLiteral("play 4:0:10:0, stop, play"));
        QCOMPARE(m_player->position(), packTimeCode(4, 0, 10, 0));
    }

    void playPassesOnTheDeviceError()
    {
        openOnDisc();
        m_drive->outputFails = true;
        m_player->setStartPosition(packTimeCode(2, 0, 0, 0));
        QString text;
        try {
            m_player->play();
        } catch (const EMCIDeviceError &) {
            QFAIL("the device's own error was replaced");
        } catch (const cdaudio::DeviceError &e) {
            text = QString::fromUtf8(e.what());
        }
        QCOMPARE(text, QStringLiteral("No sound output could be opened"));
        m_drive->outputFails = false;
        m_player->play();
        QCOMPARE(textOf(m_drive->log), QStringLiteral("play 2:0:0:0, play"));
    }

    void ejectOnlyWhenTheDeviceCan_data()
    {
        QTest::addColumn<bool>("canEject");
        QTest::addColumn<QString>("log");
        QTest::newRow("drive") << true << QStringLiteral("eject");
        QTest::newRow("image") << false << QString();
    }
    void ejectOnlyWhenTheDeviceCan()
    {
        QFETCH(bool, canEject);
        QFETCH(QString, log);
        openOnDisc();
        m_drive->canEject = canEject;
        m_player->eject();
        QCOMPARE(textOf(m_drive->log), log);
        QCOMPARE(m_drive->trayOpen, canEject);
        QVERIFY(m_player->isDeviceOpen());
    }

    void enabledButtonsAreKeptAsSet()
    {
        openOnDisc();
        m_player->setEnabledButtons(kStoppedButtons);
        m_player->click(btPlay);
        QCOMPARE(m_player->mode(), mpPlaying);
        QCOMPARE(m_player->EnabledButtons(), kStoppedButtons);
        QVERIFY(!m_player->autoEnable());
    }

    void keyboardFocusMark_data()
    {
        QTest::addColumn<QString>("keys"); // L Left, R Right, S Space
        QTest::addColumn<TButtonSet>("enabled");
        QTest::addColumn<TMPBtnType>("marked");
        QTest::addColumn<QString>("log");
        QTest::newRow("space on the first")
            << QStringLiteral("S") << kAllShown << btPlay << QStringLiteral("OnClick 0, play");
        QTest::newRow("right twice")
            << QStringLiteral("RRS") << kAllShown << btStop << QStringLiteral("OnClick 2, stop");
        QTest::newRow("left stops at play")
            << QStringLiteral("RLLLS") << kAllShown << btPlay << QStringLiteral("OnClick 0, play");
        QTest::newRow("right stops at eject") << QStringLiteral("RRRRRRRRS") << kAllShown << btEject
                                              << QStringLiteral("OnClick 8, eject");
        QTest::newRow("marked but disabled")
            << QStringLiteral("RS") << kStoppedButtons << btPause << QString();
        QTest::newRow("moves over disabled ones")
            << QStringLiteral("RRRS") << kStoppedButtons << btNext
            << QStringLiteral("OnClick 3, seek 2:0:0:0");
        QTest::newRow("no space, no click")
            << QStringLiteral("RR") << kAllShown << btStop << QString();
    }
    void keyboardFocusMark()
    {
        QFETCH(QString, keys);
        QFETCH(TButtonSet, enabled);
        QFETCH(TMPBtnType, marked);
        QFETCH(QString, log);
        openOnDisc();
        m_drive->place = at(1, 30);
        m_player->setEnabledButtons(enabled);
        recordClicks();
        for (QChar k : keys) {
            const Qt::Key key = k == QLatin1Char('L')   ? Qt::Key_Left
                                : k == QLatin1Char('R') ? Qt::Key_Right
                                                        : Qt::Key_Space;
            QTest::keyClick(m_player.get(), key);
        }
        QCOMPARE(m_player->markedButton(), marked);
        QCOMPARE(textOf(m_drive->log), log);
    }

    void heldSpaceClicksOnce()
    {
        openOnDisc();
        m_player->setEnabledButtons(kAllShown);
        recordClicks(false);
        QTest::keyPress(m_player.get(), Qt::Key_Space);
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "),
                         true);
        QCoreApplication::sendEvent(m_player.get(), &repeat);
        QTest::keyRelease(m_player.get(), Qt::Key_Space);
        QCOMPARE(textOf(m_drive->log), QStringLiteral("OnClick 0"));
    }

    void accessibleButtons_data() { buttons_data(); }
    void accessibleButtons()
    {
        QFETCH(TMPBtnType, button);
        static const QStringList names{QStringLiteral("Play"),     QStringLiteral("Pause"),
                                       QStringLiteral("Stop"),     QStringLiteral("Next"),
                                       QStringLiteral("Previous"), QStringLiteral("Eject")};
        openOnDisc();
        m_drive->place = at(2, 30);
        m_player->setEnabledButtons(kStoppedButtons);
        m_player->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_player.get()));
        recordClicks();

        QAccessibleInterface *control = QAccessible::queryAccessibleInterface(m_player.get());
        QVERIFY(control);
        QCOMPARE(control->childCount(), 6);
        const int index = shownIndex(button);
        QAccessibleInterface *child = control->child(index);
        QVERIFY(child);
        QCOMPARE(child->text(QAccessible::Name), names[index]);
        QCOMPARE(child->role(), QAccessible::Button);
        QCOMPARE(child->parent(), control);
        QCOMPARE(control->indexOfChild(child), index);
        const bool enabled = kStoppedButtons & buttonBit(button);
        QCOMPARE(bool(child->state().disabled), !enabled);
        const QRect r = m_player->buttonRect(button);
        QCOMPARE(child->rect(), QRect(m_player->mapToGlobal(r.topLeft()), r.size()));
        QCOMPARE(control->childAt(child->rect().center().x(), child->rect().center().y()), child);

        QAccessibleActionInterface *action = child->actionInterface();
        QVERIFY(action);
        QVERIFY(action->actionNames().contains(QAccessibleActionInterface::pressAction()));
        action->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(!m_drive->log.empty(), enabled);
        if (enabled)
            QCOMPARE(QString::fromStdString(m_drive->log.front()),
                     QStringLiteral("OnClick %1").arg(button));

        // The state follows the enabled buttons.
        m_player->setEnabledButtons(kAllShown & ~buttonBit(button));
        QVERIFY(child->state().disabled);
        m_player->setEnabledButtons(buttonBit(button));
        QVERIFY(!child->state().disabled);
    }

    void accessibleFocusFollowsTheMark()
    {
        m_player->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_player.get()));
        m_player->activateWindow();
        m_player->setFocus();
        QTRY_VERIFY(m_player->hasFocus());
        QTest::keyClick(m_player.get(), Qt::Key_Right);
        QAccessibleInterface *control = QAccessible::queryAccessibleInterface(m_player.get());
        QAccessibleInterface *focused = control->focusChild();
        QVERIFY(focused);
        QCOMPARE(focused->text(QAccessible::Name), QStringLiteral("Pause"));
        QVERIFY(focused->state().focused);
        QVERIFY(!control->child(0)->state().focused);
    }
};

QTEST_MAIN(TestTMediaPlayer)
#include "tst_tmediaplayer.moc"
