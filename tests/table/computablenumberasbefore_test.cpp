#include "table/computablenumber.h"

#include <gtest/gtest.h>

#include <charconv>
#include <optional>
#include <random>
#include <string>
#include <string_view>

// The reading of computable numbers as it was before it stopped building strings, kept here
// only to compare the two on many texts.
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

std::optional<ComputableNumber> numberAsBefore(std::string_view text)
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

// Texts made mostly of the characters a number has, so that many are near misses.
std::string nearNumber(std::mt19937& random)
{
    static constexpr std::string_view kChars = "0123456789012345678901234567890,,,..-0a 0";
    std::string text;
    const int length = static_cast<int>(random() % 22);
    for (int i = 0; i < length; ++i)
        text += kChars[random() % kChars.size()];
    return text;
}

} // namespace

TEST(ComputableNumberAsBefore, EveryTextReadsAsItDidBefore)
{
    std::mt19937 random(4242);
    int numbers = 0;
    for (int i = 0; i < 400000; ++i) {
        const std::string text = nearNumber(random);
        const auto now = computableNumber(text);
        const auto before = numberAsBefore(text);
        ASSERT_EQ(now.has_value(), before.has_value()) << text;
        if (!now)
            continue;
        ++numbers;
        EXPECT_EQ(now->value, before->value) << text;
        EXPECT_EQ(now->decimals, before->decimals) << text;
        EXPECT_EQ(now->grouped, before->grouped) << text;
    }
    EXPECT_GT(numbers, 1000); // enough of the texts are numbers to compare what they read as
}

TEST(ComputableNumberAsBefore, GroupedAndTinyNumbersReadAsBefore)
{
    for (const char* text :
         {"1,234.5", "123,456,789,012,345", "123,456,789,012,345.1", "1,234.56789012345", "-9,999,999.99",
          "0.000000000000000000000000000000000000000000000000000001",
          "0.0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
          "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
          "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
          "000000000000000000000000000000000000000000000000000000000000000000000001",
          "0.000"}) {
        const auto now = computableNumber(text);
        const auto before = numberAsBefore(text);
        ASSERT_EQ(now.has_value(), before.has_value()) << text;
        if (now) {
            EXPECT_EQ(now->value, before->value) << text;
        }
    }
}
