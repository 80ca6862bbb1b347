#include "app/ui/artwork.h"

#include <QImageReader>
#include <QString>

namespace {

// Reads one of the PNG images built into the program with Qt's own PNG reader. Left to
// detect the format, Qt loads every image format plugin it finds to ask each whether it
// can read the file first, which costs the window's start-up milliseconds.
QPixmap builtInImage(const QString& file)
{
    QImageReader reader(file, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

} // namespace

QIcon appIcon()
{
    QIcon icon;
    for (const char* file : {":/dromble/icon-32.png", ":/dromble/icon-16.png"}) {
        const QPixmap image = builtInImage(QString::fromLatin1(file));
        if (!image.isNull())
            icon.addPixmap(image);
    }
    return icon;
}

QPixmap logoBitmap()
{
    return builtInImage(QStringLiteral(":/dromble/logo.png"));
}
