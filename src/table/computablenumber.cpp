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

// The whole part "0", "1234" or "1,234": its digits without the commas, or nothing.
std::optional<std::string> wholeDigits(std::string_view whole, bool& grouped)
{
    if (whole.empty() || (whole.size() > 1 && whole.front() == '0'))
        return std::nullopt;
    grouped = whole.find(',') != std::string_view::npos;
    std::string digits;
    const std::size_t firstGroup = grouped ? whole.find(',') : whole.size();
    if (grouped && (firstGroup == 0 || firstGroup > 3 || whole.front() == '0'))
        return std::nullopt;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        const bool commaPlace = grouped && i >= firstGroup && (i - firstGroup) % 4 == 0;
        if (commaPlace != (whole[i] == ','))
            return std::nullopt;
        if (!commaPlace && !isDigit(whole[i]))
            return std::nullopt;
        if (!commaPlace)
            digits += whole[i];
    }
    if (grouped && (whole.size() - firstGroup) % 4 != 0)
        return std::nullopt;
    return digits;
}

bool allDigits(std::string_view text)
{
    for (const char c : text)
        if (!isDigit(c))
            return false;
    return true;
}

int significantDigits(const std::string& digits)
{
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? 1 : static_cast<int>(digits.size() - first);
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
    const auto whole = wholeDigits(text.substr(0, point), number.grouped);
    if (!whole)
        return std::nullopt;
    const std::string digits = *whole + std::string(fraction);
    if (significantDigits(digits) > MostSignificantDigits)
        return std::nullopt;
    const std::string plain = *whole + (fraction.empty() ? "" : "." + std::string(fraction));
    if (std::from_chars(plain.data(), plain.data() + plain.size(), number.value).ec != std::errc())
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
