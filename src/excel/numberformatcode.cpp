#include "excel/numberformatcode.h"

#include "excel/numberdisplay.h"
#include "table/computablenumber.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace excel {

std::string numberFormatCodeFor(const ComputableNumber& number)
{
    if (!number.grouped && generalNumber(number.value) == computableText(number))
        return {};
    std::string code = number.grouped ? "#,##0" : "0";
    if (number.decimals > 0)
        code += "." + std::string(static_cast<std::size_t>(number.decimals), '0');
    return code;
}

namespace {

// One section of a code taken apart: literal text around one number pattern.
struct Section {
    std::string prefix;
    std::string suffix;
    int minWhole = 0;     // '0's before the point: "000" pads 7 to "007"
    int minDecimals = 0;  // '0's after the point
    int maxDecimals = 0;  // '0', '#' and '?' after the point
    bool grouped = false; // a ',' between digit places
    int scale = 0;        // "%" multiplies by 100; a ',' after the last digit place divides by 1000
};

bool isDigitPlace(char c)
{
    return c == '0' || c == '#' || c == '?';
}

// The sections of a code split at ';' outside quotes and escapes.
std::vector<std::string_view> sectionsOf(std::string_view code)
{
    std::vector<std::string_view> sections;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < code.size(); ++i) {
        if (code[i] == '"')
            quoted = !quoted;
        else if (!quoted && code[i] == '\\')
            ++i;
        else if (!quoted && code[i] == ';') {
            sections.push_back(code.substr(start, i - start));
            start = i + 1;
        }
    }
    sections.push_back(code.substr(start));
    return sections;
}

// Reads the digit pattern starting at `i`; false for what is no plain number pattern.
bool readPattern(std::string_view code, std::size_t& i, Section& s)
{
    bool afterPoint = false;
    int pendingCommas = 0;
    for (; i < code.size(); ++i) {
        const char c = code[i];
        if (isDigitPlace(c)) {
            if (pendingCommas > 0 && !afterPoint)
                s.grouped = true;
            pendingCommas = 0;
            if (afterPoint) {
                ++s.maxDecimals;
                s.minDecimals += c == '0' && s.minDecimals + 1 == s.maxDecimals ? 1 : 0;
            } else if (c == '0') {
                ++s.minWhole;
            }
        } else if (c == ',' && !afterPoint) {
            ++pendingCommas;
        } else if (c == '.' && !afterPoint) {
            afterPoint = true;
        } else {
            break;
        }
    }
    s.scale -= 3 * pendingCommas;
    return true;
}

std::optional<Section> parseSection(std::string_view code)
{
    Section s;
    bool seenPattern = false;
    for (std::size_t i = 0; i < code.size();) {
        std::string& literal = seenPattern ? s.suffix : s.prefix;
        const char c = code[i];
        if (c == '"') {
            const std::size_t close = code.find('"', i + 1);
            if (close == std::string_view::npos)
                return std::nullopt;
            literal += code.substr(i + 1, close - i - 1);
            i = close + 1;
        } else if (c == '\\' && i + 1 < code.size()) {
            literal += code[i + 1];
            i += 2;
        } else if (c == '_' && i + 1 < code.size()) {
            literal += ' '; // room the width of the next character
            i += 2;
        } else if (c == '*' && i + 1 < code.size()) {
            i += 2; // a fill to the column's width: nothing in a text
        } else if (c == '[') {
            const std::size_t close = code.find(']', i);
            // A colour or a currency's locale changes nothing in the text; a condition does.
            if (close == std::string_view::npos || code.substr(i + 1, 1).find_first_of("<>=") == 0)
                return std::nullopt;
            const std::string_view inside = code.substr(i + 1, close - i - 1);
            if (inside.starts_with("$") && inside.size() > 1)
                literal +=
                    inside.substr(1, inside.find('-') == std::string_view::npos ? inside.npos : inside.find('-') - 1);
            i = close + 1;
        } else if (isDigitPlace(c) || c == '.') {
            if (seenPattern)
                return std::nullopt;
            seenPattern = readPattern(code, i, s);
        } else if (c == '%') {
            s.scale += 2;
            literal += c;
            ++i;
        } else if (std::string_view("$-+/():!^&'~{}<>= ").find(c) != std::string_view::npos) {
            literal += c;
            ++i;
        } else {
            return std::nullopt; // exponents, fractions, text and date letters
        }
    }
    if (!seenPattern)
        return std::nullopt;
    return s;
}

// A non-negative number's whole and fraction digits at `decimals` places, rounded half away from
// zero on its 15 significant digits as a spreadsheet rounds (1.005 to "1.01", 0.125 to "0.13").
std::pair<std::string, std::string> roundedDigits(double magnitude, int decimals)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.14e", magnitude);
    std::string digits = std::string(1, buffer[0]) + std::string(buffer + 2, 14);
    int whole = std::atoi(std::strchr(buffer, 'e') + 1) + 1; // digits before the point
    if (whole <= 0) {
        digits.insert(0, static_cast<std::size_t>(1 - whole), '0');
        whole = 1;
    }
    const std::size_t kept = static_cast<std::size_t>(whole) + static_cast<std::size_t>(decimals);
    if (digits.size() < kept + 1)
        digits.append(kept + 1 - digits.size(), '0');
    const bool up = digits[kept] >= '5';
    digits.resize(kept);
    for (std::size_t i = kept; up; --i) {
        if (i == 0) {
            digits.insert(0, 1, '1');
            ++whole;
            break;
        }
        digits[i - 1] = digits[i - 1] == '9' ? '0' : static_cast<char>(digits[i - 1] + 1);
        if (digits[i - 1] != '0')
            break;
    }
    std::string wholeDigits = digits.substr(0, static_cast<std::size_t>(whole));
    wholeDigits.erase(0, std::min(wholeDigits.find_first_not_of('0'), wholeDigits.size() - 1));
    return {wholeDigits, digits.substr(static_cast<std::size_t>(whole))};
}

// The digits of a non-negative number as a section shows them.
std::string digitsAsShown(double magnitude, const Section& s)
{
    auto [whole, fraction] = roundedDigits(magnitude * std::pow(10.0, s.scale), s.maxDecimals);
    while (static_cast<int>(fraction.size()) > s.minDecimals && fraction.back() == '0')
        fraction.pop_back();
    if (whole == "0" && s.minWhole == 0)
        whole.clear();
    if (static_cast<int>(whole.size()) < s.minWhole)
        whole.insert(0, static_cast<std::size_t>(s.minWhole) - whole.size(), '0');
    if (s.grouped)
        whole = groupThousands(whole);
    return whole + (s.maxDecimals > 0 && (s.minDecimals > 0 || !fraction.empty()) ? "." + fraction : "");
}

} // namespace

std::optional<std::string> numberAsShown(double value, std::string_view code)
{
    if (!std::isfinite(value) || std::fabs(value) >= 1e300)
        return std::nullopt;
    const std::vector<std::string_view> sections = sectionsOf(code);
    const bool ownNegative = value < 0 && sections.size() >= 2;
    const std::optional<Section> s = parseSection(ownNegative ? sections[1] : sections[0]);
    if (!s)
        return std::nullopt;
    const std::string digits = digitsAsShown(std::fabs(value), *s);
    const bool shownZero = digits.find_first_of("123456789") == std::string::npos;
    const std::string sign = value < 0 && !ownNegative && !shownZero ? "-" : "";
    return sign + s->prefix + digits + s->suffix;
}

} // namespace excel
