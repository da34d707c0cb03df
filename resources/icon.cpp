#include "resources/icon.h"

#include <QImage>
#include <QPixmap>
#include <QString>

QIcon vinoraIcon()
{
    // Resources linked from a static library are registered only when asked for by name.
    static const bool registered = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    Q_UNUSED(registered);
    // Read with its format named: a QIcon made from the file name would probe every image
    // plugin (gif, ico, jpeg, svg and their libraries) to learn what the file is.
    return QIcon(QPixmap::fromImage(QImage(QStringLiteral(":/vinora/vinora-32.png"), "PNG")));
}
