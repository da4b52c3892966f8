#pragma once

#include "table/computablenumber.h"

#include <optional>
#include <string>
#include <string_view>

// Number format codes of the kind people use (0, 0.00, #,##0.00, 0%, 000, "$"#,##0): the one
// that shows a typed number unchanged, and a number as such a code shows it.
namespace excel {

// The code under which a spreadsheet shows `number` exactly as it was typed: empty for the
// general format when that already does ("12", "-7.25"), else "0.00", "#,##0", "#,##0.00", ...
std::string numberFormatCodeFor(const ComputableNumber& number);

// `value` as the code's first section shows it (the second one for a negative number when the
// code has one); nothing for a code other than digits, grouping, decimals, percent and literal
// text (fractions, exponents, conditions), which the caller shows in the general format.
std::optional<std::string> numberAsShown(double value, std::string_view code);

} // namespace excel
