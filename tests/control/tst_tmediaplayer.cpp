// The media-player control over a fake drive: the user's click (OnClick, then the default
// action), mouse, keyboard and assistive technology; and its buttons alone, with no device.

#include "control/tmediaplayer.h"
#include "drive_log.h"
#include "platform/message_boxes.h"
#include "support/captured_boxes.h"
#include "support/fake_cd_device.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace control;
using namespace platform;

// The button kind travels in QVariants here, as a data column and as a signal argument read back
// with value, so Qt has to know it as a metatype. The macro has to stand at global scope, outside
// the namespaces.
Q_DECLARE_METATYPE(platform::TMPBtnType)

namespace
{

constexpr TButtonSet kAllShown = buttonBit(btPlay) | buttonBit(btPause) | buttonBit(btStop) |
                                 buttonBit(btNext) | buttonBit(btPrev) | buttonBit(btEject);
// Play, Next and Eject are on in this set and Pause is off; the rows below that expect a click, or
// none, depend on that.
constexpr TButtonSet kStoppedButtons = 0x119;

} // namespace

// Qt Test calls init and cleanup around each test function and each data row, so no row sees the
// position, log or boxes of the one before. A test prepares the drive model directly, acts on the
// control, then compares the drive's log as one text.
class TestTMediaPlayer : public QObject
{
    Q_OBJECT

private:
    // Shared with the devices the control makes: a test can change position, mode or failures
    // without going through the control, and can still read the model once the control is gone.
    std::shared_ptr<fakedevice::DriveModel> m_drive;
    std::unique_ptr<TMediaPlayer> m_player;
    testkit::CapturedBoxes m_presenter;

    // Sectors from the disc's start at `seconds` and `frames` into `track`.
    long at(int track, int seconds, int frames = 0) const
    {
        // at(2, 30) is the start of track 2 plus 30 seconds' worth of sectors. It reads the disc
        // in the drive, so init must have inserted one.
        return m_drive->disc->trackStartSector(track) + seconds * cdaudio::kSectorsPerSecond +
               frames;
    }
    // Every OnClick lands in the drive's log, so its order against the device commands shows.
    void recordClicks(bool doDefault = true)
    {
        // The flag d comes in true, meaning the default action will follow, and doDefault goes
        // back through the reference. A failed check returns from this lambda alone, so the entry
        // is then missing from the log too.
        m_player->OnClick = [this, doDefault](QObject *sender, TMPBtnType b, bool &d) {
            QCOMPARE(sender, m_player.get());
            QVERIFY(d);
            m_drive->log.push_back("OnClick " + std::to_string(b));
            d = doDefault;
        };
    }
    void openOnDisc()
    {
        // Whatever opening writes to the log is dropped, so that later comparisons hold just what
        // the test's own action caused.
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
        // The factory keeps its own reference to the drive model, so the model lives as long as
        // the control can still make a device from it. Constructing the control opens nothing;
        // that waits for open().
        m_player = std::make_unique<TMediaPlayer>(
            [drive = m_drive] { return std::make_unique<fakedevice::FakeCdDevice>(drive); });
    }
    void cleanup()
    {
        // The control goes while the presenter is still installed, so a box raised during its
        // closing would land in m_presenter. If the test has already destroyed the control, this
        // does nothing.
        m_player.reset();
        setMessagePresenter(nullptr);
    }

    void destroyingTheControlClosesItsDevice()
    {
        m_player->open();
        QCOMPARE(m_drive->openDevices, 1);
        m_player.reset();
        QCOMPARE(m_drive->openDevices, 0);
    }

    // The buttons alone: a click on an enabled button is the intent and nothing more; the set is
    // state given from outside, announced when it changes.
    void buttonsAloneEmitTheirIntent()
    {
        TransportButtons buttons;
        QSignalSpy clicks(&buttons, &TransportButtons::clicked);
        QSignalSpy changes(&buttons, &TransportButtons::enabledButtonsChanged);
        buttons.show();
        QVERIFY(QTest::qWaitForWindowExposed(&buttons));
        QCOMPARE(buttons.EnabledButtons(), TButtonSet{0});
        QTest::mouseClick(&buttons, Qt::LeftButton, {}, buttons.buttonRect(btNext).center());
        QCOMPARE(clicks.count(), 0);

        // The same set given twice is one change: the second call must not emit the signal.
        buttons.setEnabledButtons(kStoppedButtons);
        buttons.setEnabledButtons(kStoppedButtons);
        QCOMPARE(changes.count(), 1);
        QTest::mouseClick(&buttons, Qt::LeftButton, {}, buttons.buttonRect(btNext).center());
        // Pause is off in this set and adds nothing, so the two clicks counted are the mouse on
        // Next and the call for Eject.
        buttons.click(btPause);
        buttons.click(btEject);
        QCOMPARE(clicks.count(), 2);
        QCOMPARE(clicks[0][0].value<TMPBtnType>(), btNext);
        QCOMPARE(clicks[1][0].value<TMPBtnType>(), btEject);
    }

    void clickCallsOnClickThenTheDefault_data()
    {
        QTest::addColumn<TMPBtnType>("button");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<QString>("log");
        QTest::newRow("play") << btPlay << false << QStringLiteral("OnClick 0, play");
        QTest::newRow("pause") << btPause << true << QStringLiteral("OnClick 1, pause");
        QTest::newRow("stop") << btStop << true << QStringLiteral("OnClick 2, stop");
        // The drive stands 30 seconds into track 2, so Next seeks to the start of track 3, while
        // Previous goes back to the start of track 2 itself and not to track 1.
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
        // Set on the model, because playing through the control would put a play command in the
        // log ahead of the click.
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
        // The button prints as its number, so Eject expects "OnClick 8". A device command after it
        // would lengthen the text and fail the comparison.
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
        // An empty log shows that OnClick was skipped as well, not just the default action.
        QCOMPARE(textOf(m_drive->log), QString());
    }

    void hiddenKindsCannotBeClicked()
    {
        openOnDisc();
        // This set goes beyond kAllShown, so the clicks below fail because those kinds have no
        // button, not because they are disabled.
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
        // Set for both rows, but it matters only with a device open: without one, the missing
        // device is what gets reported.
        m_drive->outputFails = true;
        m_player->setEnabledButtons(kAllShown);
        // The window hears of the failure before the box shows it.
        QStringList failed;
        m_player->OnClickFailed = [&](QObject *sender, TMPBtnType b) {
            QCOMPARE(sender, m_player.get());
            // The boxes are counted at the moment of the call: "failed 0, 0 boxes" is Play with
            // nothing shown yet.
            failed << QStringLiteral("failed %1, %2 boxes").arg(b).arg(m_presenter.errors.size());
        };
        m_player->click(btPlay);
        QCOMPARE(m_presenter.errors, QStringList{shown});
        QCOMPARE(failed, QStringList{QStringLiteral("failed 0, 0 boxes")});

        // So does an error of the window's own handler, and the default action does not run.
        m_presenter.clear();
        failed.clear();
        m_drive->log.clear();
        // The exception passes from the handler into click, which must report it like a device
        // error. The box adds the full stop that the message lacks.
        m_player->OnClick = [](QObject *, TMPBtnType, bool &) {
            throw std::runtime_error("The handler failed");
        };
        m_player->click(btStop);
        QCOMPARE(m_presenter.errors, QStringList{QStringLiteral("The handler failed.")});
        QCOMPARE(failed, QStringList{QStringLiteral("failed 2, 0 boxes")});
        QCOMPARE(textOf(m_drive->log), QString());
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
            // Six buttons cannot share 169 pixels evenly: five of 28 and one of 29 make 169, hence
            // the two widths allowed.
            QVERIFY2(r.width() >= 28 && r.width() <= 29, qPrintable(QString::number(r.width())));
            // QRect's right() is the last column inside, left + width - 1, so the next button
            // starts one further on. A gap or an overlap fails the next left() check.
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
        // The buttons are at least 28 wide and 25 high, so 8 across and 6 down from the centre
        // stays inside. The neighbour row's 28 across lands on Pause, and 40 down leaves the
        // control.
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
        // In track 1, so that a click on Next shows as a seek to 2:0:0:0.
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

    void enabledButtonsAreKeptAsSet()
    {
        openOnDisc();
        m_player->setEnabledButtons(kStoppedButtons);
        m_player->click(btPlay);
        QCOMPARE(m_player->mode(), mpPlaying);
        // Playing has begun, yet the set is still the one given: the control does not adapt it to
        // the mode, which is left to its owner.
        QCOMPARE(m_player->EnabledButtons(), kStoppedButtons);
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
        // The mark starts on Play and does not wrap: R goes to Pause, the first L back to Play,
        // and the other two change nothing.
        QTest::newRow("left stops at play")
            << QStringLiteral("RLLLS") << kAllShown << btPlay << QStringLiteral("OnClick 0, play");
        QTest::newRow("right stops at eject") << QStringLiteral("RRRRRRRRS") << kAllShown << btEject
                                              << QStringLiteral("OnClick 8, eject");
        QTest::newRow("marked but disabled")
            << QStringLiteral("RS") << kStoppedButtons << btPause << QString();
        // Disabled buttons still take the mark, so three steps are needed to get from Play past
        // Pause and Stop to Next.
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
            // The key goes straight to the control, so it needs neither a shown window nor the
            // focus here.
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
        // The last argument marks the event as auto-repeat, as a held key sends it. It is built by
        // hand to arrive between the press and the release.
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
        // Children stand in the order of the shown buttons, which is also the order of names.
        // Eject is therefore child 5 although its button number is 8.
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
        // Accessibility works in screen coordinates, so the button's corner is mapped while its
        // size stays. childAt below takes screen coordinates too.
        QCOMPARE(child->rect(), QRect(m_player->mapToGlobal(r.topLeft()), r.size()));
        QCOMPARE(control->childAt(child->rect().center().x(), child->rect().center().y()), child);

        QAccessibleActionInterface *action = child->actionInterface();
        QVERIFY(action);
        QVERIFY(action->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // The press must take the same way as a click: OnClick first in the log for an enabled
        // button, and nothing at all for a disabled one.
        action->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(!m_drive->log.empty(), enabled);
        if (enabled)
            QCOMPARE(QString::fromStdString(m_drive->log.front()),
                     QStringLiteral("OnClick %1").arg(button));

        // The state follows the enabled buttons.
        m_player->setEnabledButtons(kAllShown & ~buttonBit(button));
        // The same child interface is asked again, so it has to read the current set and not one
        // remembered from its creation.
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
        // Focus arrives from the window system some time after the request, so this waits for it;
        // the focused state checked below depends on it.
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

// Provides main with a QApplication, which widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestTMediaPlayer)
#include "tst_tmediaplayer.moc"
