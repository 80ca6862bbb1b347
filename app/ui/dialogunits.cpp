#include "app/ui/dialogunits.h"

#include <QFont>
#include <QFontMetrics>

DialogUnits dialogUnitsOf(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int alphabet = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The width of 52 letters halved twice over 26, with one added before the last halving:
    // the average letter width rounded to the nearest pixel.
    return DialogUnits{(alphabet / 26 + 1) / 2, metrics.height()};
}

int horizontalPixels(const DialogUnits& units, int x)
{
    return x * units.width / 4;
}

int verticalPixels(const DialogUnits& units, int y)
{
    return y * units.height / 8;
}

QRect pixelRect(const DialogUnits& units, int x, int y, int width, int height)
{
    return QRect(horizontalPixels(units, x), verticalPixels(units, y),
                 horizontalPixels(units, width), verticalPixels(units, height));
}
