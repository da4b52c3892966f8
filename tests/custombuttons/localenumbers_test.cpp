/*
 * Tests the separator-aware number helpers. parseNumber reads text using the given separators, and
 * resultText writes a double with at most fifteen significant digits. recordPosition and
 * columnPosition turn a field into a rounded record or column number. Each test walks a table of
 * cases, so adding a case means adding one row.
 */
#include "custombuttons/localenumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace custombuttons;

namespace {

// Default separators: the cases show '.' as the decimal mark and ',' grouping digits, as "1,234.5"
// gives 1234.5.
const NumberSeparators kC{};
// The decimal mark comes first and the group mark second, as "1.234,5" gives 1234.5.
const NumberSeparators kGerman{",", "."};
const NumberSeparators kFrench{",", "\xE2\x80\xAF"}; // narrow no-break space between groups

// An empty expected means parseNumber must refuse the text.
struct ParseCase {
    const char* text;
    const NumberSeparators* locale;
    std::optional<double> expected;
};

} // namespace

TEST(LocaleNumbers, ReadsWhatTheDecimalParserAccepts)
{
    // A group mark must sit between digits (",5", "1,,2" and "5," fail). Underflow reads as 0, but
    // overflow ("1e400") fails.
    const ParseCase cases[] = {
        {"12", &kC, 12},
        {"  12  ", &kC, 12},
        {"\t-3.5 ", &kC, -3.5},
        {"+3", &kC, 3},
        {".5", &kC, 0.5},
        {"5.", &kC, 5},
        {"1,234.5", &kC, 1234.5},
        {"12,345,678", &kC, 12345678},
        {"1e3", &kC, 1000},
        {"1.5E-2", &kC, 0.015},
        {"-2e+2", &kC, -200},
        {"0.1", &kC, 0.1},
        {"00012", &kC, 12},
        {"1e-400", &kC, 0},
        {"1,234,5", &kGerman, std::nullopt}, // one decimal separator only
        {"1.234,5", &kGerman, 1234.5},
        {"2,5", &kGerman, 2.5},
        {"1\xE2\x80\xAF"
         "234,25",
         &kFrench, 1234.25},
        {"", &kC, std::nullopt},
        {"   ", &kC, std::nullopt},
        {"abc", &kC, std::nullopt},
        {"12abc", &kC, std::nullopt},
        {"1 2", &kC, std::nullopt},
        {"-", &kC, std::nullopt},
        {".", &kC, std::nullopt},
        {"--1", &kC, std::nullopt},
        {"1e", &kC, std::nullopt},
        {"1e+", &kC, std::nullopt},
        {",5", &kC, std::nullopt},
        {"1,,2", &kC, std::nullopt},
        {"5,", &kC, std::nullopt},
        {"$5", &kC, std::nullopt},
        {"0x10", &kC, std::nullopt},
        {"inf", &kC, std::nullopt},
        {"nan", &kC, std::nullopt},
        {"1e400", &kC, std::nullopt},
        {"2.5", &kGerman, 25}, // '.' groups digits there
    };
    for (const ParseCase& c : cases) {
        const std::optional<double> got = parseNumber(c.text, *c.locale);
        // ASSERT stops at the first mismatch in presence, so the dereference below only runs when
        // both sides hold a value.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << '"' << c.text << '"';
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.expected) << c.text;
        }
    }
}

// 1234567890123456 has sixteen digits, so it is rounded to fifteen and written as an exponent.
// Exponents always have at least two digits. Infinity and NaN give empty text.
TEST(LocaleNumbers, WritesAtMostFifteenSignificantDigits)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {12, "12"},
        {-3, "-3"},
        {0, "0"},
        {-0.0, "0"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {0.1 + 0.2, "0.3"},
        {-2.5, "-2.5"},
        {100.25, "100.25"},
        {123456789012345, "123456789012345"},
        {999999999999999, "999999999999999"},
        {1e15, "1E+15"},
        {1e16, "1E+16"},
        {1234567890123456, "1.23456789012346E+15"},
        {-1.5e20, "-1.5E+20"},
        {0.0001, "0.0001"},
        {0.00001, "0.00001"},
        {0.000001, "1E-06"},
        {1.5e-7, "1.5E-07"},
        {1e-300, "1E-300"},
        {std::numeric_limits<double>::infinity(), ""},
        {std::nan(""), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resultText(c.value, kC), c.text) << c.value;
    // Only the decimal mark follows the separators; grouping is never written.
    EXPECT_EQ(resultText(2.5, kGerman), "2,5");
    EXPECT_EQ(resultText(1234567.5, kGerman), "1234567,5"); // no digit grouping
    EXPECT_EQ(resultText(1.5e-7, kGerman), "1,5E-07");
}

// Halves round to even, so 2.5 gives 2 and 3.5 gives 4. 32768 fits a record but not a column, so
// the column is empty.
TEST(LocaleNumbers, PositionsRoundHalfToEvenAndStayInRange)
{
    const struct {
        const char* field;
        std::optional<std::int32_t> record;
        std::optional<std::int16_t> column;
    } cases[] = {
        {"3", 3, 3},
        {" 7 ", 7, 7},
        {"2.5", 2, 2},
        {"3.5", 4, 4},
        {"-0.5", 0, 0},
        {"-1.5", -2, -2},
        {"2.4999", 2, 2},
        {"1e3", 1000, 1000},
        {"32767", 32767, 32767},
        {"32768", 32768, std::nullopt},
        {"-32769", -32769, std::nullopt},
        {"2147483647", 2147483647, std::nullopt},
        {"2147483648", std::nullopt, std::nullopt},
        {"-2147483649", std::nullopt, std::nullopt},
        {"99999999999999999999", std::nullopt, std::nullopt},
        {"abc", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(recordPosition(c.field, kC), c.record) << c.field;
        EXPECT_EQ(columnPosition(c.field, kC), c.column) << c.field;
    }
}
