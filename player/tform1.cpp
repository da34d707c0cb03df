#include "player/tform1.h"

#include "platform/captioned_value.h"
#include "platform/design_look.h"
#include "platform/message_boxes.h"
#include "player/font_config.h"
#include "player/player_rules.h"
#include "player/track_titles.h"

#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

#include <chrono>

namespace player
{

namespace
{

using namespace std::chrono_literals;

constexpr int kDesignOuterHeight = 233; // 184-pixel client area

const QColor kNavy(0, 0, 128);
const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);

// The track buttons, in the order Panel1 holds them.
constexpr std::array<TSpeedButton * TForm1::*, kTrackButtons> kTrackButtonMembers{
    &TForm1::SpeedButton1,  &TForm1::SpeedButton2,  &TForm1::SpeedButton3,  &TForm1::SpeedButton4,
    &TForm1::SpeedButton5,  &TForm1::SpeedButton6,  &TForm1::SpeedButton7,  &TForm1::SpeedButton8,
    &TForm1::SpeedButton9,  &TForm1::SpeedButton10, &TForm1::SpeedButton11, &TForm1::SpeedButton12,
    &TForm1::SpeedButton13, &TForm1::SpeedButton14, &TForm1::SpeedButton15, &TForm1::SpeedButton16,
    &TForm1::SpeedButton17, &TForm1::SpeedButton18, &TForm1::SpeedButton19, &TForm1::SpeedButton20,
    &TForm1::SpeedButton21, &TForm1::SpeedButton22, &TForm1::SpeedButton23, &TForm1::SpeedButton24,
    &TForm1::SpeedButton25, &TForm1::SpeedButton26, &TForm1::SpeedButton27, &TForm1::SpeedButton28,
    &TForm1::SpeedButton29, &TForm1::SpeedButton30, &TForm1::SpeedButton31, &TForm1::SpeedButton32,
    &TForm1::SpeedButton33, &TForm1::SpeedButton34, &TForm1::SpeedButton35, &TForm1::SpeedButton36,
    &TForm1::SpeedButton37, &TForm1::SpeedButton38, &TForm1::SpeedButton39, &TForm1::SpeedButton40,
};
constexpr std::array<int, 10> kTrackColumns{4, 23, 43, 62, 82, 101, 121, 140, 160, 180};
constexpr std::array<int, 4> kTrackRows{4, 20, 36, 52};

QFont arialFont(int pixels, bool bold)
{
    return platform::designFont(platform::DesignFace::Arial, pixels, bold);
}

QFont systemFont(int pixels, bool bold)
{
    return platform::designFont(platform::DesignFace::System, pixels, bold);
}

QLabel *makeLabel(QWidget *parent, const char *name, QPoint place, const QFont &font,
                  const QColor &colour, const QString &text = QString())
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->move(place);
    label->setFont(font);
    platform::setTextColour(label, colour);
    setLabelText(label, text);
    return label;
}

} // namespace

void setLabelText(QLabel *label, const QString &text)
{
    // The poll gives most labels the text they already show: no new layout, no repaint.
    if (label->text() == text)
        return;
    label->setText(text);
    label->adjustSize();
}

TForm1::TForm1(control::ConfiguredDeviceFactory deviceFactory, QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Vinora"));
    // Single fixed border: system menu and minimize, no maximize; on top at design.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    move(959, 272);
    // The design's colours stay on the face they were chosen for, whatever the desktop's.
    platform::useDesignFace(this);

    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("client"));
    m_client->setFont(systemFont(13, true));
    m_client->setAutoFillBackground(true);
    setCentralWidget(m_client);

    // Each open is made with the settings its start-up read.
    createControls(
        [this, makeDevice = std::move(deviceFactory)] { return makeDevice(m_settings.device); });
    createMenu();
    wireHandlers();
    setOuterHeight(kDesignOuterHeight);

    platform::guarded([this] { FormCreate(this); });
}

TForm1::~TForm1()
{
    // The control outlives this part of the window (its QWidget base deletes it); nothing of
    // TForm1 is left to hear from it by then.
    Vinora->disconnect(this);
}

void TForm1::createControls(control::TMediaPlayer::DeviceFactory deviceFactory)
{
    // What measures no text comes first, made while the fonts' configuration may still be
    // loading beside it (font_config.h); the labels follow.
    Vinora = new control::TMediaPlayer(std::move(deviceFactory), m_client);
    Vinora->setObjectName(QStringLiteral("Vinora"));
    Vinora->setGeometry(21, 16, 169, 25);
    Vinora->setEnabledButtons(
        platform::buttonBit(platform::btPlay) | platform::buttonBit(platform::btPause) |
        platform::buttonBit(platform::btStop) | platform::buttonBit(platform::btNext) |
        platform::buttonBit(platform::btPrev) | platform::buttonBit(platform::btEject));
    Vinora->setDeviceType(control::dtCDAudio);

    ResetButton = new QPushButton(QStringLiteral("&Reset"), m_client);
    ResetButton->setObjectName(QStringLiteral("ResetButton"));
    ResetButton->setGeometry(148, 44, 45, 17);
    ResetButton->setFont(arialFont(11, true));
    platform::setTextColour(ResetButton, kRed);
    ResetButton->setFocusPolicy(Qt::ClickFocus);
    ResetButton->hide();

    ScrollBar1 = new platform::TScrollBar(m_client);
    ScrollBar1->setObjectName(QStringLiteral("ScrollBar1"));
    ScrollBar1->setOrientation(Qt::Horizontal);
    ScrollBar1->setGeometry(9, 84, 193, 17);
    ScrollBar1->setRange(0, 100);
    ScrollBar1->setValue(0);
    ScrollBar1->setSingleStep(1);
    ScrollBar1->setPageStep(10);
    ScrollBar1->setFocusPolicy(Qt::ClickFocus);
    ScrollBar1->setAccessibleName(QStringLiteral("Position in track"));

    createTrackPanel();

    awaitFontConfig();
    Label1 = makeLabel(m_client, "Label1", {8, 44}, arialFont(13, true), kNavy);
    Label2 = makeLabel(m_client, "Label2", {9, 64}, arialFont(11, true), kNavy,
                       QLatin1String("Length") + QString(12, QLatin1Char(' ')) +
                           QLatin1String("Time Played"));
    Lengthlabel = makeLabel(m_client, "Lengthlabel", {53, 64}, arialFont(11, true), kRed);
    Timelabel = makeLabel(m_client, "Timelabel", {156, 64}, arialFont(11, true), kRed);
    TotLengthLabel = makeLabel(m_client, "TotLengthLabel", {24, 0}, arialFont(11, true), kNavy);
    // First among the window's children, beneath the rest, as if made before them.
    for (QLabel *label : {TotLengthLabel, Timelabel, Lengthlabel, Label2, Label1})
        label->lower();
    // Label2 draws both captions; assistive tools hear each time with its own.
    platform::setCaption(Lengthlabel, QStringLiteral("Length"), Label2);
    platform::setCaption(Timelabel, QStringLiteral("Time Played"), Label2);
    Label3 =
        makeLabel(Panel1, "Label3", {4, 71}, arialFont(11, false), kRed, QStringLiteral("Label3"));
    m_panelChildren.push_back(Label3);

    QWidget::setTabOrder(Vinora, ResetButton);
    QWidget::setTabOrder(ResetButton, ScrollBar1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kPollInterval);
}

void TForm1::createTrackPanel()
{
    Panel1 = new QFrame(m_client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(4, 104, 205, 73);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(1);

    m_trackGroup = new QButtonGroup(this);
    m_trackGroup->setExclusive(true);
    const QFont font = arialFont(11, true);
    for (int k = 1; k <= kTrackButtons; ++k) {
        auto *button = new TSpeedButton(Panel1);
        button->setObjectName(QStringLiteral("SpeedButton%1").arg(k));
        button->setGeometry(kTrackColumns[static_cast<size_t>((k - 1) % 10)],
                            kTrackRows[static_cast<size_t>((k - 1) / 10)], 21, 17);
        button->Tag = k;
        button->setCheckable(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFont(font);
        platform::setTextColour(button, kBlue);
        m_trackGroup->addButton(button);
        this->*kTrackButtonMembers[static_cast<size_t>(k - 1)] = button;
        m_panelChildren.push_back(button);
    }
    SpeedButton1->setChecked(true);
}

void TForm1::createMenu()
{
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    // The menu belongs to this small window, not to a desktop-wide menu bar.
    MainMenu1->setNativeMenuBar(false);

    File1 = MainMenu1->addMenu(QStringLiteral("&File"));
    Exit1 = File1->addAction(QStringLiteral("E&xit"));
    AlwaysonTop2 = File1->addAction(QStringLiteral("&Always on Top"));
    AlwaysonTop2->setCheckable(true);

    Controls1 = MainMenu1->addMenu(QStringLiteral("&Control"));
    Play1 = Controls1->addAction(QStringLiteral("&Play"));
    Pause1 = Controls1->addAction(QStringLiteral("Pa&use"));
    Stop1 = Controls1->addAction(QStringLiteral("&Stop"));
    Next1 = Controls1->addAction(QStringLiteral("&Next"));
    Previous1 = Controls1->addAction(QStringLiteral("Pre&vious"));
    Eject1 = Controls1->addAction(QStringLiteral("&Eject"));

    VolumeHelp1 = MainMenu1->addAction(QStringLiteral("&Instructions"));
    About2 = MainMenu1->addAction(QStringLiteral("&About"));

    // The design's menu font is "MS Sans Serif" 11 px. At the desktop's usual size the four
    // entries would not fit the window's 212 pixels and About would hide behind an extension
    // arrow; a wide sans font may need a pixel or two less still.
    for (int pixels = 11; pixels >= 9; --pixels) {
        MainMenu1->setFont(systemFont(pixels, false));
        if (MainMenu1->sizeHint().width() <= kClientWidth)
            break;
    }
}

void TForm1::wireAction(QAction *action, void (TForm1::*handler)(QObject *))
{
    connect(action, &QAction::triggered, this,
            [this, action, handler] { platform::guarded([&] { (this->*handler)(action); }); });
}

void TForm1::wireCommand(QAction *action, void (TForm1::*handler)(QObject *))
{
    connect(action, &QAction::triggered, this,
            [this, action, handler] { runCommand([&] { (this->*handler)(action); }); });
}

// While a start-up reads the drive, the device commands are not heard: the control and the
// slider are greyed then, and what could still come (the Control menu, a track button, the slider,
// the poll, a click of the control's from elsewhere) is turned away, so that none reaches a device
// half opened or runs once more after it.
void TForm1::runCommand(const std::function<void()> &command)
{
    if (m_startingUp)
        return;
    platform::guarded([&] {
        try {
            command();
        } catch (...) {
            followDeviceAfterFailure();
            throw;
        }
    });
}

void TForm1::wireHandlers()
{
    wireAction(Exit1, &TForm1::Exit1Click);
    wireCommand(Play1, &TForm1::Play1Click);
    wireCommand(Pause1, &TForm1::Pause1Click);
    wireCommand(Stop1, &TForm1::Stop1Click);
    wireCommand(Next1, &TForm1::Next1Click);
    wireCommand(Previous1, &TForm1::Previous1Click);
    wireCommand(Eject1, &TForm1::Eject1Click);
    wireAction(VolumeHelp1, &TForm1::VolumeHelp1Click);
    wireAction(About2, &TForm1::About2Click);
    // A checkable action flips its mark before it reports the trigger; the handler decides
    // from the mark as it stood, so put it back first.
    connect(AlwaysonTop2, &QAction::triggered, this, [this](bool checked) {
        AlwaysonTop2->setChecked(!checked);
        platform::guarded([this] { AlwaysonTop2Click(AlwaysonTop2); });
    });

    // The control guards its own clicks and skips the default action after an error.
    Vinora->OnClick = [this](QObject *sender, platform::TMPBtnType button, bool &doDefault) {
        if (m_startingUp) {
            doDefault = false;
            return;
        }
        VinoraClick(sender, button, doDefault);
    };
    Vinora->OnClickFailed = [this](QObject *, platform::TMPBtnType) {
        followDeviceAfterFailure();
    };
    ScrollBar1->OnScroll = [this](QObject *sender, platform::TScrollCode code, int &pos) {
        runCommand([&] { ScrollBar1Scroll(sender, code, pos); });
    };
    connect(ResetButton, &QPushButton::clicked, this,
            [this] { platform::guarded([this] { ResetButtonClick(ResetButton); }); });
    connect(Timer1, &QTimer::timeout, this, [this] {
        if (!m_startingUp)
            platform::guarded([this] { Timer1Timer(Timer1); });
    });
    for (auto member : kTrackButtonMembers) {
        TSpeedButton *button = this->*member;
        connect(button, &QAbstractButton::clicked, this,
                [this, button] { runCommand([&] { SpeedButton1Click(button); }); });
    }
    connect(Vinora, &control::TMediaPlayer::titlesChanged, this,
            [this] { platform::guarded([this] { showTrackTitles(); }); });
}

// Each track button names its track in its tooltip and to assistive tools (as plain text);
// nothing else on the window shows the titles.
void TForm1::showTrackTitles()
{
    const cdaudio::DiscTitles titles = Vinora->titles();
    for (int number = 1; number <= kTrackButtons; ++number) {
        TSpeedButton *button = trackButton(number);
        button->setToolTip(trackButtonToolTip(titles, number, button->layoutDirection()));
        button->setAccessibleDescription(trackButtonText(titles, number));
    }
}

void TForm1::lookUpNames()
{
    Vinora->lookUpNames([this] { return m_settings.lookup; });
}

TSpeedButton *TForm1::trackButton(int number) const
{
    if (number < 1 || number > kTrackButtons)
        return nullptr;
    return this->*kTrackButtonMembers[static_cast<size_t>(number - 1)];
}

void TForm1::setSecondaryWindows(QDialog *aboutBox, QDialog *instructions)
{
    setSecondaryWindows([aboutBox] { return aboutBox; }, [instructions] { return instructions; });
}

void TForm1::setSecondaryWindows(WindowSource aboutBox, WindowSource instructions)
{
    m_aboutBox = std::move(aboutBox);
    m_instructions = std::move(instructions);
}

void TForm1::setOuterHeight(int height)
{
    m_outerHeight = height;
    const int client = clientHeightFor(height);
    m_client->setFixedSize(kClientWidth, client);
    setFixedSize(kClientWidth, MainMenu1->heightForWidth(kClientWidth) + client);
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // A settings file that cannot be written is reported, and the window closes all the same.
    platform::guarded([this] { FormClose(this); });
    event->accept();
}

void TForm1::Exit1Click(QObject * /*Sender*/)
{
    close();
}

void TForm1::About2Click(QObject * /*Sender*/)
{
    if (QDialog *window = m_aboutBox ? m_aboutBox() : nullptr)
        window->exec();
}

void TForm1::VolumeHelp1Click(QObject * /*Sender*/)
{
    if (QDialog *window = m_instructions ? m_instructions() : nullptr)
        window->exec();
}

} // namespace player
