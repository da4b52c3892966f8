#pragma once

#include "table/cell.h"

#include <QColor>
#include <QGuiApplication>
#include <QPalette>

// A colour with the top bit set refers to a system colour (0x80000012 is the button text)
// rather than holding RGB; it is kept as it is and resolved only when drawn.
inline bool isSystemColour(Colour c)
{
    return (c & 0x80000000U) != 0;
}

inline QColor systemColour(Colour c)
{
    const QPalette pal = QGuiApplication::palette();
    switch (c & 0xFFU) {
    case 0x05:
        return pal.color(QPalette::Base); // window background
    case 0x0F:
        return pal.color(QPalette::Button); // button face
    case 0x12:
        return pal.color(QPalette::ButtonText); // button text
    default:
        return pal.color(QPalette::WindowText);
    }
}

// Colours are kept as 0x00BBGGRR, red in the low byte.
inline QColor toQColor(Colour c)
{
    if (isSystemColour(c))
        return systemColour(c);
    return QColor(static_cast<int>(c & 0xFFU), static_cast<int>((c >> 8) & 0xFFU), static_cast<int>((c >> 16) & 0xFFU));
}

inline Colour fromQColor(const QColor& c)
{
    return static_cast<Colour>(c.red()) | (static_cast<Colour>(c.green()) << 8) | (static_cast<Colour>(c.blue()) << 16);
}
