#include "resources/icon.h"

#include <QString>

QIcon vinoraIcon()
{
    // Resources linked from a static library are registered only when asked for by name.
    static const bool registered = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    Q_UNUSED(registered);
    return QIcon(QStringLiteral(":/vinora/vinora-32.png"));
}
