#include "app/ui/artwork.h"

#include <QString>

QIcon appIcon()
{
    QIcon icon;
    for (const char* file : {":/dromble/icon-32.png", ":/dromble/icon-16.png"}) {
        const QPixmap image(QString::fromLatin1(file));
        if (!image.isNull())
            icon.addPixmap(image);
    }
    return icon;
}

QPixmap logoBitmap()
{
    return QPixmap(QStringLiteral(":/dromble/logo.png"));
}
