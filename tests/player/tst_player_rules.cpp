// The main window's rules that need no widget.

#include "player/platform_choice.h"
#include "player/player_rules.h"
#include "player/player_state.h"
#include "support/time_code_print.h"

#include <QTest>

using namespace player;
using cdaudio::packTimeCode;
using cdaudio::TimeCode;
// Calls the player's calculations directly with plain values and compares the results, without a
// window, a drive or an application object. Most tests are table-driven: a _data function lists
// inputs and expected outcomes, and the function of the same name makes one call for each row.
// Screens, display variables and the earlier status are therefore passed in as arguments. Only
// resetState() touches shared state, the player variables that resetPlayerState() clears. TimeCode
// is declared to Qt's meta-type system here because data columns of that type need it.
Q_DECLARE_METATYPE(cdaudio::TimeCode)

class PlayerRulesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void clockText_data();
    void clockText();
    void summaryLine();
    void trackPanel_data();
    void trackPanel();
    void pressedButton_data();
    void pressedButton();
    void sliderTarget_data();
    void sliderTarget();
    void buttonSets();
    void startupButtons_data();
    void startupButtons();
    void buttonsAfterSeek_data();
    void buttonsAfterSeek();
    void displayAfterFailure_data();
    void displayAfterFailure();
    void openingPlace_data();
    void openingPlace();
    void resetState();
    void xcbOnWayland_data();
    void xcbOnWayland();
    void noGraphicalSession_data();
    void noGraphicalSession();
};

// Minutes are written without padding, seconds with two digits. Seconds are not held below 60; a
// three-digit value is cut to its first two characters, so 255 becomes 25 and 100 becomes 10.
void PlayerRulesTest::clockText_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0 << 0 << QStringLiteral("0:00");
    QTest::newRow("one digit seconds") << 0 << 9 << QStringLiteral("0:09");
    QTest::newRow("two digit seconds") << 0 << 10 << QStringLiteral("0:10");
    QTest::newRow("4:05") << 4 << 5 << QStringLiteral("4:05");
    QTest::newRow("long disc") << 75 << 59 << QStringLiteral("75:59");
    QTest::newRow("three digit minutes") << 123 << 0 << QStringLiteral("123:00");
    QTest::newRow("seconds cut to two characters") << 255 << 255 << QStringLiteral("255:25");
    QTest::newRow("100 seconds") << 3 << 100 << QStringLiteral("3:10");
}

void PlayerRulesTest::clockText()
{
    QFETCH(int, minutes);
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(ClockText(static_cast<std::uint8_t>(minutes), static_cast<std::uint8_t>(seconds)),
             text);
}

void PlayerRulesTest::summaryLine()
{
    // The player:: prefix is needed: inside the class the plain name finds this test method, which
    // hides the function. The same goes for the other tests named after the function they call.
    QCOMPARE(player::summaryLine(12, 45, 7), QStringLiteral("12 Tracks, Total Length 45:07"));
    QCOMPARE(player::summaryLine(1, 0, 0), QStringLiteral("1 Tracks, Total Length 0:00"));
}

// Ten buttons make a row. The panel is 6 pixels plus 17 per row, at most five rows, and the outer
// height is the panel plus 160: 21 tracks need three rows, so 6 + 51 = 57 and 217. Without a disc
// the panel has no height and the window is 155.
void PlayerRulesTest::trackPanel_data()
{
    QTest::addColumn<int>("tracks");
    QTest::addColumn<int>("visible");
    QTest::addColumn<int>("panelHeight");
    QTest::addColumn<int>("outerHeight");
    QTest::addColumn<QString>("overflow");
    const QString none;
    QTest::newRow("no disc") << 0 << 0 << 0 << 155 << none;
    QTest::newRow("1") << 1 << 1 << 23 << 183 << none;
    QTest::newRow("10") << 10 << 10 << 23 << 183 << none;
    QTest::newRow("11") << 11 << 11 << 40 << 200 << none;
    QTest::newRow("21") << 21 << 21 << 57 << 217 << none;
    QTest::newRow("40") << 40 << 40 << 74 << 234 << none;
    // From 41 tracks on, the fifth row is for the overflow line, not for buttons: the count of
    // visible buttons stays at 40 and the line tells how many tracks are left over.
    QTest::newRow("41") << 41 << 40 << 91 << 251
                        << QStringLiteral("1 more track.  Use top controls.");
    QTest::newRow("50") << 50 << 40 << 91 << 251
                        << QStringLiteral("10 more tracks.  Use top controls.");
    QTest::newRow("51: the panel grows no further")
        << 51 << 40 << 91 << 251 << QStringLiteral("11 more tracks.  Use top controls.");
    QTest::newRow("99") << 99 << 40 << 91 << 251
                        << QStringLiteral("59 more tracks.  Use top controls.");
}

void PlayerRulesTest::trackPanel()
{
    QFETCH(int, tracks);
    QFETCH(int, visible);
    QFETCH(int, panelHeight);
    QFETCH(int, outerHeight);
    QFETCH(QString, overflow);
    const TrackPanelLayout layout = trackPanelLayout(tracks);
    QCOMPARE(layout.visibleButtons, visible);
    QCOMPARE(layout.panelHeight, panelHeight);
    QCOMPARE(layout.outerHeight, outerHeight);
    QCOMPARE(layout.overflowLine, overflow);
    // The panel (top 104) keeps the design's 7-pixel margin above the window's bottom edge.
    if (tracks > 0)
        QCOMPARE(clientHeightFor(layout.outerHeight) - (104 + layout.panelHeight), 7);
}

// Buttons are counted from 0, so track n presses button n - 1. Tracks past 40 have no button of
// their own and share index 39; -1 means that no button is pressed.
void PlayerRulesTest::pressedButton_data()
{
    QTest::addColumn<int>("track");
    QTest::addColumn<int>("index");
    QTest::newRow("track 0 presses none") << 0 << -1;
    QTest::newRow("track 1") << 1 << 0;
    QTest::newRow("track 40") << 40 << 39;
    QTest::newRow("track 41: the last button") << 41 << 39;
    QTest::newRow("track 99: the last button") << 99 << 39;
}

void PlayerRulesTest::pressedButton()
{
    QFETCH(int, track);
    QFETCH(int, index);
    QCOMPARE(pressedButtonIndex(track), index);
}

// Each part of the target has its own source: the track comes from trackPlace, the frame from
// framePlace, and minutes and seconds from the slider, which counts seconds. In the first row 125
// is 2:05, joined with track 5 and frame 44.
void PlayerRulesTest::sliderTarget_data()
{
    QTest::addColumn<TimeCode>("trackPlace");
    QTest::addColumn<TimeCode>("framePlace");
    QTest::addColumn<int>("scrollPos");
    QTest::addColumn<TimeCode>("target");
    QTest::newRow("track and frame kept") << packTimeCode(5, 1, 2, 3) << packTimeCode(5, 1, 3, 44)
                                          << 125 << packTimeCode(5, 2, 5, 44);
    QTest::newRow("start of the track")
        << packTimeCode(2, 0, 9, 0) << packTimeCode(2, 0, 9, 0) << 0 << packTimeCode(2, 0, 0, 0);
    // A packed minute has 8 bits, so 257 minutes keep 257 - 256 = 1; the 4 seconds and frame 7 are
    // unaffected, and the target is 1:04.
    QTest::newRow("minutes held in 8 bits") << packTimeCode(1, 0, 0, 7) << packTimeCode(1, 0, 0, 7)
                                            << 257 * 60 + 4 << packTimeCode(1, 1, 4, 7);
}

void PlayerRulesTest::sliderTarget()
{
    QFETCH(TimeCode, trackPlace);
    QFETCH(TimeCode, framePlace);
    QFETCH(int, scrollPos);
    QFETCH(TimeCode, target);
    QCOMPARE(player::sliderTarget(trackPlace, framePlace, scrollPos), target);
}

void PlayerRulesTest::buttonSets()
{
    // The values the control's enabled-button sets carry, bit n for button kind n.
    QCOMPARE(StoppedButtons, 0x119u);
    // StoppedButtons, 0x119, has bits 0, 3, 4 and 8; this set adds bit 2. The playing set below
    // has bit 1 in place of this one's bit 0.
    QCOMPARE(PausedButtons, 0x11Du);
    QCOMPARE(PlayingButtons, 0x11Eu);
    QCOMPARE(NoButtons, 0u);
}

// Of these rows only the exact start of the disc gives the stopped set. A single frame further, or
// a zero for no answer, already gives the playing set.
void PlayerRulesTest::startupButtons_data()
{
    QTest::addColumn<TimeCode>("position");
    QTest::addColumn<uint>("buttons");
    // The value 1 is track 1 at 0:00, frame 0.
    QTest::newRow("very start of the disc") << TimeCode{1} << StoppedButtons;
    QTest::newRow("one frame in") << packTimeCode(1, 0, 0, 1) << PlayingButtons;
    QTest::newRow("start of track 2") << packTimeCode(2, 0, 0, 0) << PlayingButtons;
    QTest::newRow("no answer") << TimeCode{} << PlayingButtons;
}

void PlayerRulesTest::startupButtons()
{
    QFETCH(TimeCode, position);
    QFETCH(uint, buttons);
    QCOMPARE(player::startupButtons(position), buttons);
}

void PlayerRulesTest::buttonsAfterSeek_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("changes");
    QTest::addColumn<uint>("buttons");
    QTest::newRow("playing") << QString(kPlaying) << true << PlayingButtons;
    QTest::newRow("stopped") << QString(kStopped) << true << StoppedButtons;
    QTest::newRow("paused") << QString(kPaused) << true << PausedButtons;
    // The 0 is only a filler: with changes false no set comes back, and the test compares buttons
    // only when there is one.
    QTest::newRow("finished") << QString(kFinished) << false << 0u;
    QTest::newRow("before any start-up") << QString() << false << 0u;
}

void PlayerRulesTest::buttonsAfterSeek()
{
    QFETCH(QString, status);
    QFETCH(bool, changes);
    QFETCH(uint, buttons);
    const auto set = player::buttonsAfterSeek(status);
    QCOMPARE(set.has_value(), changes);
    if (set)
        QCOMPARE(*set, buttons);
}

// In these rows the mode alone picks the buttons. The status follows the mode too, with two
// exceptions: a finished status survives the stopped mode, and in playing mode the earlier text is
// kept. An open tray and a drive that is not ready are shown as stopped.
void PlayerRulesTest::displayAfterFailure_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("before");
    QTest::addColumn<uint>("buttons");
    QTest::addColumn<QString>("status");
    const QString stopped(kStopped);
    const QString playing(kPlaying);
    const QString paused(kPaused);
    const QString finished(kFinished);
    QTest::newRow("stopped") << int(control::mpStopped) << stopped << StoppedButtons << stopped;
    QTest::newRow("stopped, said playing")
        << int(control::mpStopped) << playing << StoppedButtons << stopped;
    QTest::newRow("stopped, said paused")
        << int(control::mpStopped) << paused << StoppedButtons << stopped;
    QTest::newRow("stopped, finished")
        << int(control::mpStopped) << finished << StoppedButtons << finished;
    QTest::newRow("paused") << int(control::mpPaused) << paused << PausedButtons << paused;
    QTest::newRow("paused, said playing")
        << int(control::mpPaused) << playing << PausedButtons << paused;
    QTest::newRow("playing, before the tick says so")
        << int(control::mpPlaying) << stopped << PlayingButtons << stopped;
    QTest::newRow("tray open") << int(control::mpOpen) << playing << StoppedButtons << stopped;
    QTest::newRow("not ready") << int(control::mpNotReady) << stopped << StoppedButtons << stopped;
}

void PlayerRulesTest::displayAfterFailure()
{
    QFETCH(int, mode);
    QFETCH(QString, before);
    QFETCH(uint, buttons);
    QFETCH(QString, status);
    const StandingDisplay shown =
        player::displayAfterFailure(static_cast<control::TMPModes>(mode), before);
    QCOMPARE(shown.buttons, buttons);
    QCOMPARE(shown.status, status);
}

// The window is 212 by 233. A place stands if at least one of the window's pixels falls on a
// screen; otherwise both coordinates go back to 100. At left -211 the last column is -211 + 211 =
// 0, still on the screen; at -212 it is -1.
void PlayerRulesTest::openingPlace_data()
{
    QTest::addColumn<qlonglong>("left");
    QTest::addColumn<qlonglong>("top");
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QPoint>("place");
    const QList<QRect> one{QRect(0, 0, 1280, 1024)};
    // A second screen to the right, lower and smaller; nothing above or left of the first.
    const QList<QRect> two{QRect(0, 0, 1280, 1024), QRect(1280, 200, 800, 600)};
    const QPoint fallback(100, 100);
    QTest::newRow("on the screen") << 300LL << 40LL << one << QPoint(300, 40);
    QTest::newRow("one pixel column on the left edge") << -211LL << 40LL << one << QPoint(-211, 40);
    QTest::newRow("just past the left edge") << -212LL << 40LL << one << fallback;
    QTest::newRow("one pixel row at the bottom") << 300LL << 1023LL << one << QPoint(300, 1023);
    QTest::newRow("just past the bottom") << 300LL << 1024LL << one << fallback;
    QTest::newRow("above and left") << -500LL << -500LL << one << fallback;
    QTest::newRow("right of the only screen") << 2000LL << 300LL << one << fallback;
    QTest::newRow("on the second screen") << 2000LL << 300LL << two << QPoint(2000, 300);
    // x 2000 is past the first screen's last column, 1279, and y 900 is below the second's last
    // row, 799. The point lies within the bounds of both screens taken together, so each screen
    // has to be tested by itself.
    QTest::newRow("beside the second screen, below it") << 2000LL << 900LL << two << fallback;
    QTest::newRow("past 32767") << 40000LL << 300LL << one << fallback;
    QTest::newRow("past -32767") << -40000LL << 300LL << one << fallback;
    // 2^32 + 200 would wrap to 200 in an int; a value an int cannot hold counts as absent.
    QTest::newRow("left past int") << 4294967496LL << 300LL << one << QPoint(100, 300);
    // -2^32 + 200 would also wrap to 200. An absent coordinate falls back on its own: top becomes
    // 100 while left keeps 300.
    QTest::newRow("top below int") << 300LL << -4294967096LL << one << QPoint(300, 100);
    QTest::newRow("at the largest int") << 2147483647LL << 0LL << one << fallback;
    QTest::newRow("no screens known") << -500LL << -500LL << QList<QRect>() << QPoint(-500, -500);
}

void PlayerRulesTest::openingPlace()
{
    QFETCH(qlonglong, left);
    QFETCH(qlonglong, top);
    QFETCH(QList<QRect>, screens);
    QFETCH(QPoint, place);
    // long must be 64 bits wide, as on 64-bit Linux, for the rows past int to arrive unchanged.
    QCOMPARE(player::openingPlace(static_cast<long>(left), static_cast<long>(top), QSize(212, 233),
                                  screens),
             place);
}

void PlayerRulesTest::resetState()
{
    PlayStatus = kPlaying;
    LastTrack = 7;
    DiscTracks = 12;
    resetPlayerState();
    QVERIFY(PlayStatus.isEmpty());
    QCOMPARE(LastTrack, 0);
    QCOMPARE(DiscTracks, 0);
}

// xcb is chosen only if three conditions hold together: no platform named by the user, a Wayland
// display, and an X display to connect to. Each of the false rows breaks exactly one of them.
void PlayerRulesTest::xcbOnWayland_data()
{
    QTest::addColumn<QByteArray>("qpaPlatform");
    QTest::addColumn<QByteArray>("waylandDisplay");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<bool>("xcb");
    const QByteArray unset;
    QTest::newRow("wayland with xwayland")
        << unset << QByteArray("wayland-0") << QByteArray(":0") << true;
    QTest::newRow("wayland, no xwayland") << unset << QByteArray("wayland-0") << unset << false;
    QTest::newRow("x11 session") << unset << unset << QByteArray(":0") << false;
    QTest::newRow("the user's choice stands")
        << QByteArray("wayland") << QByteArray("wayland-0") << QByteArray(":0") << false;
    QTest::newRow("empty means unset")
        << QByteArray("") << QByteArray("wayland-0") << QByteArray(":1") << true;
}

void PlayerRulesTest::xcbOnWayland()
{
    QFETCH(QByteArray, qpaPlatform);
    QFETCH(QByteArray, waylandDisplay);
    QFETCH(QByteArray, display);
    QFETCH(bool, xcb);
    QCOMPARE(shouldRunOnXcb(qpaPlatform, waylandDisplay, display), xcb);
}

// With no platform named, either display variable is enough. A named xcb with neither variable set
// still counts as lacking, while offscreen and vnc need no display server and do not.
void PlayerRulesTest::noGraphicalSession_data()
{
    QTest::addColumn<QByteArray>("qpaPlatform");
    QTest::addColumn<QByteArray>("waylandDisplay");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<bool>("lacking");
    const QByteArray unset;
    QTest::newRow("nothing set") << unset << unset << unset << true;
    QTest::newRow("x11") << unset << unset << QByteArray(":0") << false;
    QTest::newRow("wayland") << unset << QByteArray("wayland-0") << unset << false;
    QTest::newRow("xcb chosen, no display") << QByteArray("xcb") << unset << unset << true;
    // The value may hold several names separated by semicolons, so comparing the whole text with a
    // single platform name would miss this row.
    QTest::newRow("wayland first in a list") << QByteArray("wayland;xcb") << unset << unset << true;
    QTest::newRow("offscreen needs no display")
        << QByteArray("offscreen") << unset << unset << false;
    QTest::newRow("vnc needs no display") << QByteArray("vnc") << unset << unset << false;
}

void PlayerRulesTest::noGraphicalSession()
{
    QFETCH(QByteArray, qpaPlatform);
    QFETCH(QByteArray, waylandDisplay);
    QFETCH(QByteArray, display);
    QFETCH(bool, lacking);
    QCOMPARE(lacksGraphicalSession(qpaPlatform, waylandDisplay, display), lacking);
}

QTEST_APPLESS_MAIN(PlayerRulesTest)
#include "tst_player_rules.moc"
