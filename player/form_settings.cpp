// The window's place and the stay-on-top choice, kept in the settings file between runs.

#include "platform/tinifile.h"
#include "player/tform1.h"

#include <QAction>

namespace player
{

namespace
{
const std::string kSection = "Form";
constexpr long kDefaultPlace = 100;
} // namespace

void TForm1::readWindowSettings()
{
    const platform::TIniFile settings(platform::TIniFile::defaultPath());
    AlwaysonTop2->setChecked(settings.readInteger(kSection, "Ontop", 1) != 0);
    setStayOnTop(AlwaysonTop2->isChecked());
    // Applied as stored, off-screen or not: the file says where the user left the window.
    move(static_cast<int>(settings.readInteger(kSection, "Left", kDefaultPlace)), y());
    move(x(), static_cast<int>(settings.readInteger(kSection, "Top", kDefaultPlace)));
}

void TForm1::FormClose(QObject * /*Sender*/)
{
    platform::TIniFile settings(platform::TIniFile::defaultPath());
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
