#include "player/program.h"

#include "cdaudio/cubeb_library.h"
#include "cdaudio/cubeb_output.h"
#include "control/device_factory.h"
#include "platform/message_boxes.h"
#include "platform/program_style.h"
#include "player/font_config.h"
#include "player/platform_choice.h"
#include "resources/icon.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <functional>

namespace player
{

void prepareProcess()
{
    chooseDisplayPlatform();
    // Never over the user's own choice.
    setenv("PULSE_PROP_media.role", "music", 0);
    startLoadingFontConfig();
}

void setApplicationIdentity()
{
    // Not the display name: Qt would append that to every window title that does not already
    // end with it.
    QApplication::setApplicationName(QStringLiteral("Vinora"));
    QApplication::setDesktopFileName(QStringLiteral("io.github.vinora.Vinora"));
    QApplication::setWindowIcon(vinoraIcon());
}

namespace
{

// Runs `then` once the first window has been painted, so that the first frame waits for none of
// it: opening the audio library in the background, reading the disc's titles and looking up
// the names of a disc without, the session bus.
class AfterFirstFrame : public QObject
{
public:
    AfterFirstFrame(std::function<void()> then, QObject *parent)
        : QObject(parent), m_then(std::move(then))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && watched->isWindowType() &&
            static_cast<QWindow *>(watched)->isExposed()) {
            QCoreApplication::instance()->removeEventFilter(this);
            // Runs once the expose has been handled: the window painted.
            QTimer::singleShot(0, this, [this] {
                platform::guarded(m_then);
                deleteLater();
            });
        }
        return false;
    }

private:
    std::function<void()> m_then;
};

} // namespace

ProgramWindows::StyleFirst::StyleFirst()
{
    // The main window waits for the fonts' configuration before its first text.
    platform::useProgramStyle();
}

ProgramWindows::ProgramWindows(control::DiscChoice disc)
    : Form1(control::makeDeviceFactory(cdaudio::makeCubebOutput(), std::move(disc)))
{
    Form1.setSecondaryWindows([this] { return &AboutBox(); }, [this] { return &volhelp(); });
    new AfterFirstFrame([] { cdaudio::loadCubebInBackground(); }, QCoreApplication::instance());
}

dialogs::TAboutBox &ProgramWindows::AboutBox()
{
    if (!m_aboutBox)
        m_aboutBox = std::make_unique<dialogs::TAboutBox>();
    return *m_aboutBox;
}

dialogs::Tvolhelp &ProgramWindows::volhelp()
{
    if (!m_volhelp)
        m_volhelp = std::make_unique<dialogs::Tvolhelp>();
    return *m_volhelp;
}

void ProgramWindows::show()
{
    // Gone with the window if it never comes to be painted.
    new AfterFirstFrame(
        [this] {
            Form1.lookUpNames();
            if (!mpris)
                mpris = std::make_unique<MprisService>(Form1);
        },
        &Form1);
    // After the start-up, so that a no-disc warning comes first; the event loop runs meanwhile.
    if (Form1.startingUp())
        QObject::connect(
            &Form1, &TForm1::startupEnded, &Form1, [this] { Form1.show(); },
            Qt::SingleShotConnection);
    else
        Form1.show();
}

} // namespace player
