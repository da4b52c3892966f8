#pragma once

#include "table/numberseparators.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Numbers as the function engine reads them from cells and writes its results, with the
// separators of the user's locale.
namespace custombuttons {

// A cell text read as a number: blanks around, an optional sign, digits (digit groups
// allowed in the whole part) with an optional decimal separator, an optional exponent.
// The empty text and anything else is not a number.
std::optional<double> parseNumber(std::string_view text, const NumberSeparators& locale);

// A computed number as cell text: whole values without a separator, others with at most
// 15 significant digits and no trailing zeros; exponent form (1E+16, 1.5E-07) from 1E+15 up
// and below 1E-05. Infinities and NaN have no text: the empty text.
std::string resultText(double value, const NumberSeparators& locale);

// A record or column field as a position, rounded half to even. Nothing when the field
// is not a number or lies outside the 32-bit (records) or 16-bit (columns) range.
std::optional<std::int32_t> recordPosition(std::string_view field, const NumberSeparators& locale);
std::optional<std::int16_t> columnPosition(std::string_view field, const NumberSeparators& locale);

} // namespace custombuttons
