#include "resources/icon.h"

#include <QImage>
#include <QImageReader>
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
    // Read as PNG and nothing else: a reader left to find the format itself (as QIcon's file
    // engine and QImage::load are) probes every image plugin (gif, ico, jpeg, svg and their
    // libraries) first.
    QImageReader reader(QStringLiteral(":/vinora/vinora-32.png"), "png");
    reader.setAutoDetectImageFormat(false);
    return QIcon(QPixmap::fromImage(reader.read()));
}
