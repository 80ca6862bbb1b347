#pragma once

#include <QRect>

class QFont;

// The base units of a dialog font. One horizontal dialog unit is a quarter of `width`
// pixels and one vertical dialog unit an eighth of `height` pixels, so a dialog laid out
// in dialog units grows with its font.
struct DialogUnits {
    int width = 0;  // average character width of the font, in pixels
    int height = 0; // character cell height of the font, in pixels
};

// Measures a font the classic way: the average width of "A" to "Z" and "a" to "z",
// rounded to whole pixels, and the cell height (ascent plus descent).
DialogUnits dialogUnitsOf(const QFont& font);

// Converts a horizontal distance or position from dialog units to pixels.
int horizontalPixels(const DialogUnits& units, int x);
// Converts a vertical distance or position from dialog units to pixels.
int verticalPixels(const DialogUnits& units, int y);
// Converts a rectangle given in dialog units (position and size) to pixels.
QRect pixelRect(const DialogUnits& units, int x, int y, int width, int height);
