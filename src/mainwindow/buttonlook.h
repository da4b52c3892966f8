#pragma once

#include "custombuttons/buttonfile.h"
#include "custombuttons/localenumbers.h"

class QToolButton;
class QWidget;

namespace custombuttons {

// The user's decimal and digit-group separators.
NumberSeparators userNumberLocale();

// A custom button's back colour, as the palette of the button.
void setBackColour(QWidget* button, Colour colour);
Colour backColour(const QWidget* button);

// What LoadCustomButtons applies from a button file: caption, bold, italic, tool tip, font
// size and back colour; a value that could not be read leaves that part as it was.
void applyLook(QToolButton* button, const StoredAppearance& look);

} // namespace custombuttons
