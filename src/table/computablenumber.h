#pragma once

#include <optional>
#include <string>
#include <string_view>

// A cell text a person computes with ("12", "-7.25", "1.50", "1,234.50"): spreadsheets and
// databases get it as a number, and it shows again as exactly the text that was typed.
struct ComputableNumber {
    double value = 0;
    int decimals = 0;     // digits after the point as typed: "1.50" has 2
    bool grouped = false; // thousands separated by ",": "1,234.50"
};

// The number a text is, when it is one: an optional "-", the whole part without a leading
// zero (unless it is "0"), either plain or grouped by "," in threes, an optional "." and
// digits, at most 15 significant digits in all, and not zero with a "-". Texts a spreadsheet
// would show otherwise stay texts: "00123", "+5", "1e3", ".5", "1.", "-0", "1,23", 16+ digits.
std::optional<ComputableNumber> computableNumber(std::string_view text);

// A computable number written as a spreadsheet's general format shows it: not grouped, no
// trailing zero after the point ("12", "-7.25", "0.5"; not "1.50" nor "1,234").
bool isPlainNumberText(std::string_view text);

// The text a computable number was typed as.
std::string computableText(const ComputableNumber& number);

// Digits grouped by "," in threes from the right: "1234567" -> "1,234,567".
std::string groupThousands(const std::string& whole);
