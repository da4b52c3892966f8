#pragma once

#include <optional>
#include <string>
#include <string_view>

// How a spreadsheet shows the number in a cell, as text for the table.
namespace excel {

// A number in the general format: at most 15 significant digits, no digit grouping,
// no trailing zeros ("12", "0.5", "1234567.89", "1E+20").
std::string generalNumber(double value);

// The number a text is when a spreadsheet would show that number in the general format as
// exactly this text: an optional "-", digits without a leading zero (unless the whole part
// is "0"), an optional "." and digits without a trailing zero, at most 15 significant digits,
// and no exponent on display. "00123", "1.50", "1e3", "+5" and "-0" are no such numbers.
std::optional<double> plainNumber(std::string_view text);

// True when the number format shows a date or a time (built-in id or format code).
bool isDateFormat(int numFmtId, std::string_view code);

// The built-in code of a date format id ("m/d/yyyy" for 14); empty for other ids.
std::string_view builtinDateCode(int numFmtId);

// A date serial (days since 1899-12-30, or since 1904-01-01 with `date1904`) shown with
// the date/time format `code` (its first section). Serials outside 0..2958465 give the number.
// A second's fraction shows to the digits the code asks for ("ss.00"), rounded; without them
// the seconds are cut, not rounded, as spreadsheets show them.
std::string formatDate(double serial, std::string_view code, bool date1904);

} // namespace excel
