#pragma once

// How GoogleTest prints the Qt values that tests compare, so that a failure shows
// "QRect(0,0 10x10)" rather than the object's bytes. GoogleTest finds PrintTo by
// argument-dependent lookup, and Qt's classes live in the global namespace, so these
// overloads are declared there. Every test file that compares these types includes this
// header: a file that did not would print the same type another way, and the two
// instantiations of GoogleTest's printer would differ.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <ostream>

// Prints "QPoint(3,4)".
inline void PrintTo(const QPoint& point, std::ostream* out)
{
    *out << "QPoint(" << point.x() << ',' << point.y() << ')';
}

// Prints "QSize(10x20)".
inline void PrintTo(const QSize& size, std::ostream* out)
{
    *out << "QSize(" << size.width() << 'x' << size.height() << ')';
}

// Prints "QRect(0,0 10x10)": the top-left corner, then the size.
inline void PrintTo(const QRect& rect, std::ostream* out)
{
    *out << "QRect(" << rect.x() << ',' << rect.y() << ' ' << rect.width() << 'x' << rect.height()
         << ')';
}

// Prints the text as UTF-8 between double quotes.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// Prints "QImage(99x64, format 4, device pixel ratio 1)", or "QImage(null)". Images of the
// same size and format that still compare unequal differ in their pixels.
inline void PrintTo(const QImage& image, std::ostream* out)
{
    if (image.isNull()) {
        *out << "QImage(null)";
        return;
    }
    *out << "QImage(" << image.width() << 'x' << image.height() << ", format "
         << int(image.format()) << ", device pixel ratio " << image.devicePixelRatio() << ')';
}
