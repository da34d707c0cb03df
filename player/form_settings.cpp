// The window's place and the stay-on-top choice, kept in the settings file between runs.

#include "platform/tinifile.h"
#include "player/player_rules.h"
#include "player/tform1.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>

namespace player
{

namespace
{
const std::string kSection = "Form";
} // namespace

void TForm1::applyWindowSettings()
{
    const WindowSettings &stored = m_settings.form;
    AlwaysonTop2->setChecked(stored.onTop);
    setStayOnTop(AlwaysonTop2->isChecked());
    // Off-screen in part is where the user left it; wholly off every screen nobody could
    // see or reach it.
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.push_back(screen->geometry());
    const QPoint place = openingPlace(stored.left, stored.top, frameGeometry().size(), screens);
    move(place.x(), y());
    move(x(), place.y());
}

void TForm1::FormClose(QObject * /*Sender*/)
{
    platform::TIniFile settings(platform::TIniFile::defaultPath());
    // Still key by key, but no other window's close writes between these three.
    const platform::TIniFileLock lock(settings, platform::TIniFileLock::Kind::Exclusive);
    settings.writeString(kSection, "Ontop", AlwaysonTop2->isChecked() ? "1" : "0");
    settings.writeInteger(kSection, "Left", x());
    settings.writeInteger(kSection, "Top", y());
}

void TForm1::AlwaysonTop2Click(QObject * /*Sender*/)
{
    if (AlwaysonTop2->isChecked()) {
        setStayOnTop(false);
        AlwaysonTop2->setChecked(false);
    } else {
        setStayOnTop(true);
        AlwaysonTop2->setChecked(true);
    }
}

void TForm1::setStayOnTop(bool on)
{
    if (stayOnTop() == on)
        return;
    // Changing a window's flags hides it; put it back where it stood.
    const bool wasVisible = isVisible();
    const QPoint place = pos();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    move(place);
    if (wasVisible)
        show();
}

} // namespace player
