#include "player/program.h"

#include "cdaudio/cubeb_library.h"
#include "cdaudio/cubeb_output.h"
#include "platform/program_style.h"
#include "player/device_factory.h"
#include "player/platform_choice.h"
#include "resources/icon.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>

#include <cstdlib>

namespace player
{

void prepareProcess()
{
    chooseDisplayPlatform();
    // Never over the user's own choice.
    setenv("PULSE_PROP_media.role", "music", 0);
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

// Once the first window has been painted, opens the audio library in the background, so that
// neither the first frame nor the first play waits for it.
class AudioAfterFirstFrame : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && watched->isWindowType() &&
            static_cast<QWindow *>(watched)->isExposed()) {
            QCoreApplication::instance()->removeEventFilter(this);
            // Runs once the expose has been handled: the window painted.
            QTimer::singleShot(0, this, [this] {
                cdaudio::loadCubebInBackground();
                deleteLater();
            });
        }
        return false;
    }
};

} // namespace

ProgramWindows::StyleFirst::StyleFirst()
{
    platform::useProgramStyle();
}

ProgramWindows::ProgramWindows(DiscChoice disc)
    : Form1(makeDeviceFactory(cdaudio::makeCubebOutput(), std::move(disc)))
{
    Form1.setSecondaryWindows([this] { return &AboutBox(); }, [this] { return &volhelp(); });
    QCoreApplication::instance()->installEventFilter(
        new AudioAfterFirstFrame(QCoreApplication::instance()));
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
    Form1.show();
    QTimer::singleShot(0, &Form1, [this] {
        Form1.Vinora->readTitles();
        if (!mpris)
            mpris = std::make_unique<MprisService>(Form1);
    });
}

} // namespace player
