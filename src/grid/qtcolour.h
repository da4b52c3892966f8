#pragma once

#include "grid/cell.h"

#include <QColor>

// Colours are kept as 0x00BBGGRR, red in the low byte.
inline QColor toQColor(Colour c)
{
    return QColor(static_cast<int>(c & 0xFFU), static_cast<int>((c >> 8) & 0xFFU), static_cast<int>((c >> 16) & 0xFFU));
}

inline Colour fromQColor(const QColor& c)
{
    return static_cast<Colour>(c.red()) | (static_cast<Colour>(c.green()) << 8) | (static_cast<Colour>(c.blue()) << 16);
}
