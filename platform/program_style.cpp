#include "platform/program_style.h"

#include <QApplication>
#include <QProxyStyle>

namespace platform
{

namespace
{

class ProgramStyle final : public QProxyStyle
{
public:
    QIcon standardIcon(StandardPixmap icon, const QStyleOption *option,
                       const QWidget *widget) const override
    {
        if (icon == SP_ToolBarHorizontalExtensionButton ||
            icon == SP_ToolBarVerticalExtensionButton)
            return {};
        return QProxyStyle::standardIcon(icon, option, widget);
    }
};

} // namespace

void useProgramStyle()
{
    // The application owns its style; the proxy draws with the desktop's own.
    QApplication::setStyle(new ProgramStyle);
}

} // namespace platform
