#include "table/computablenumber.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

constexpr int MostSignificantDigits = 15; // what a double keeps and a spreadsheet shows

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool allDigits(std::string_view text)
{
    for (const char c : text)
        if (!isDigit(c))
            return false;
    return true;
}

// The whole part "0", "1234" or "1,234" checked in place: how many digits it has without the
// commas, or -1 when it is none of these.
int wholeDigitCount(std::string_view whole, bool& grouped)
{
    if (whole.empty() || (whole.size() > 1 && whole.front() == '0'))
        return -1;
    const std::size_t firstGroup = whole.find(',');
    grouped = firstGroup != std::string_view::npos;
    if (!grouped)
        return allDigits(whole) ? static_cast<int>(whole.size()) : -1;
    if (firstGroup == 0 || firstGroup > 3 || (whole.size() - firstGroup) % 4 != 0)
        return -1;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        const bool commaPlace = i >= firstGroup && (i - firstGroup) % 4 == 0;
        if (commaPlace ? whole[i] != ',' : !isDigit(whole[i]))
            return -1;
    }
    return static_cast<int>(whole.size() - (whole.size() - firstGroup) / 4);
}

// Significant digits of the whole part and fraction together: a whole part other than "0"
// starts with a digit other than 0, so only "0.00ddd" has leading zeros to skip.
int significantDigits(std::string_view whole, int wholeDigits, std::string_view fraction)
{
    if (whole != "0")
        return wholeDigits + static_cast<int>(fraction.size());
    const std::size_t first = fraction.find_first_not_of('0');
    return first == std::string_view::npos ? 1 : static_cast<int>(fraction.size() - first);
}

// The value of a checked text; a grouped one is read without its commas from a copy on the
// stack (at most 15 digits, a point and nothing else fit).
bool readValue(std::string_view text, bool grouped, double& value)
{
    char plain[MostSignificantDigits + 2];
    std::size_t length = 0;
    if (grouped) {
        for (const char c : text)
            if (c != ',')
                plain[length++] = c;
        text = std::string_view(plain, length);
    }
    return std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc();
}

} // namespace

std::optional<ComputableNumber> computableNumber(std::string_view text)
{
    ComputableNumber number;
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    const std::size_t point = text.find('.');
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (point != std::string_view::npos && (fraction.empty() || !allDigits(fraction)))
        return std::nullopt;
    const std::string_view whole = text.substr(0, point);
    const int wholeDigits = wholeDigitCount(whole, number.grouped);
    if (wholeDigits < 0 || significantDigits(whole, wholeDigits, fraction) > MostSignificantDigits)
        return std::nullopt;
    if (!readValue(text, number.grouped, number.value))
        return std::nullopt;
    if (negative && number.value == 0)
        return std::nullopt;
    number.value = negative ? -number.value : number.value;
    number.decimals = static_cast<int>(fraction.size());
    return number;
}

std::string computableText(const ComputableNumber& number)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", number.decimals, std::fabs(number.value));
    std::string text = buffer;
    if (number.grouped) {
        const std::size_t point = text.find('.');
        text = groupThousands(text.substr(0, point)) + (point == std::string::npos ? "" : text.substr(point));
    }
    return (number.value < 0 ? "-" : "") + text;
}

std::string groupThousands(const std::string& whole)
{
    std::string grouped;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += ',';
        grouped += whole[i];
    }
    return grouped;
}

bool isPlainNumberText(std::string_view text)
{
    const std::optional<ComputableNumber> number = computableNumber(text);
    return number && !number->grouped && (number->decimals == 0 || text.back() != '0');
}
