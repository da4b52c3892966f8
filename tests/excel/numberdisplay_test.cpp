/*
 * Checks the display helpers an import relies on. generalNumber shows a number as the General
 * format does, and isDateFormat with formatDate turns a serial day count into text by its format
 * code. plainNumber accepts a text only when generalNumber would give it back unchanged, and
 * numberFormatCodeFor builds the code that shows a typed number as it was typed. The colour test
 * covers the byte order of a stored colour, ARGB parsing, the indexed palette, tints and the
 * default theme. Each test loops over a table of cases and streams the input of any case that
 * fails.
 */
#include "excel/numberdisplay.h"
#include "excel/numberformatcode.h"
#include "excel/xlsxcolour.h"

#include <gtest/gtest.h>

#include <optional>

TEST(NumberDisplay, GeneralNumbersAsASpreadsheetShowsThem)
{
    // The expected texts round to 15 significant digits, so 0.1 + 0.2, held as
    // 0.30000000000000004, shows as 0.3. Values too large or too small for plain digits take the
    // exponent form, as 1e20 and 1.5e-12 show, while 15 digits such as 123456789012345 still show
    // in full.
    const std::pair<double, const char*> cases[] = {{12, "12"},
                                                    {0.5, "0.5"},
                                                    {1234567.89, "1234567.89"},
                                                    {-3.25, "-3.25"},
                                                    {0.1 + 0.2, "0.3"},
                                                    {1e20, "1E+20"},
                                                    {1.5e-12, "1.5E-12"},
                                                    {123456789012345.0, "123456789012345"},
                                                    {0.000123, "0.000123"},
                                                    {0, "0"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(excel::generalNumber(value), text) << value;
}

TEST(NumberDisplay, DatesFollowTheirFormat)
{
    // Built-in id 14 is a date even with an empty code, so for built-ins the id decides, and id 0
    // with an empty code is no date. For ids past the built-ins the code decides: date and time
    // tokens make a date even after a locale prefix and escaped dashes, while quoted text and a
    // number code with a colour section do not.
    EXPECT_TRUE(excel::isDateFormat(14, ""));
    EXPECT_TRUE(excel::isDateFormat(164, "yyyy-mm-dd h:mm:ss"));
    EXPECT_TRUE(excel::isDateFormat(165, "[$-409]d\\-mmm\\-yy;@"));
    EXPECT_FALSE(excel::isDateFormat(0, ""));
    EXPECT_FALSE(excel::isDateFormat(166, "0.00\" days\""));
    EXPECT_FALSE(excel::isDateFormat(167, "#,##0.00;[Red]-#,##0.00"));
    // 45356 is 2024-03-05; .75 is 18:00.
    EXPECT_EQ(excel::formatDate(45356, "yyyy-mm-dd", false), "2024-03-05");
    EXPECT_EQ(excel::formatDate(45356.75, "yyyy-mm-dd h:mm:ss", false), "2024-03-05 18:00:00");
    // builtinDateCode supplies the code text of built-in 14, which gives month/day/year without
    // leading zeros.
    EXPECT_EQ(excel::formatDate(45356, excel::builtinDateCode(14), false), "3/5/2024");
    EXPECT_EQ(excel::formatDate(45356, "dddd d mmmm yyyy", false), "Tuesday 5 March 2024");
    EXPECT_EQ(excel::formatDate(45356.75, "h:mm AM/PM", false), "6:00 PM");
    // Serial 60 comes out as 29 February 1900, a day the 1900 date system counts, so the serials
    // around it agree with a spreadsheet's. Serial 1 is the first day, and under the 1904 flag
    // serial 0 is 1 January 1904.
    EXPECT_EQ(excel::formatDate(60, "yyyy-mm-dd", false), "1900-02-29");
    EXPECT_EQ(excel::formatDate(1, "yyyy-mm-dd", false), "1900-01-01");
    EXPECT_EQ(excel::formatDate(0, "yyyy-mm-dd", true), "1904-01-01");
    // A negative serial is no date and comes back as its general number.
    EXPECT_EQ(excel::formatDate(-1, "yyyy-mm-dd", false), "-1");
}

// Fractions of a second show as the format asks, rounded to its digits and carried into the
// seconds; without such digits the part of a second is cut, as a spreadsheet shows a time.
TEST(NumberDisplay, TimesShowTheFractionsOfASecondTheFormatAsksFor)
{
    // at builds a serial from a day and a time of day. For 13:45:30.25 that is (13 * 60 + 45) * 60
    // + 30.25 = 49530.25 seconds, divided by the 86400 seconds of a day.
    const auto at = [](double day, int h, int m, double s) { return day + ((h * 60 + m) * 60 + s) / 86400; };
    // Rounding carries upward through the fields: 7.96 s at one digit gives 08.0, 59.96 s turns
    // the minute to 01:00.0, and 23:59:59.96 wraps to 00:00:00.0. Without fraction digits the
    // seconds are cut, so 23:59:59.6 stays 23:59:59. Quoted text such as "s.00" is copied and not
    // read as a code.
    const struct {
        double serial;
        std::string_view code;
        const char* shown;
    } cases[] = {
        {at(0, 13, 45, 30.25), "hh:mm:ss.00", "13:45:30.25"},
        {at(0, 0, 0, 7.5), "mm:ss.0", "00:07.5"},
        {at(0, 0, 0, 7.5), excel::builtinDateCode(47), "00:07.5"},
        {at(0, 0, 0, 5.678), "ss", "05"},
        {at(0, 0, 0, 5.678), "ss.00", "05.68"},
        {at(0, 0, 0, 5.678), "ss.000", "05.678"},
        {at(0, 0, 0, 5.678), "ss.0000", "05.6780"},
        {at(0, 0, 0, 7.96), "ss.0", "08.0"},
        {at(0, 0, 0, 59.96), "mm:ss.0", "01:00.0"},
        {at(0, 23, 59, 59.96), "hh:mm:ss.0", "00:00:00.0"},
        {at(0, 23, 59, 59.6), "hh:mm:ss", "23:59:59"},
        {at(0, 13, 45, 59.6), "h:mm", "13:45"},
        {at(1, 1, 0, 5.9), "[h]:mm:ss", "25:00:05"},
        {at(0, 13, 45, 30), "h:mm:ss", "13:45:30"},
        {at(0, 13, 45, 30.25), "h:mm:ss.00 AM/PM", "1:45:30.25 PM"},
        {at(45356, 23, 59, 59.9), "yyyy-mm-dd", "2024-03-05"},
        {at(45356, 0, 0, 0), "dd.mm.yyyy", "05.03.2024"},
        {at(45356, 12, 0, 0.5), "\"at\" hh:mm:ss.0 \"s.00\"", "at 12:00:00.5 s.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(excel::formatDate(c.serial, c.code, false), c.shown) << c.code << " " << c.serial;
}

TEST(XlsxColour, ByteOrderPaletteAndTint)
{
    // A Colour keeps red in its lowest byte. So toRgb turns 0x000000FF into the RGB 0xFF0000, and
    // fromRgb turns blue 0x0000FF into 0x00FF0000.
    EXPECT_EQ(excel::toRgb(0x000000FF), 0xFF0000U);
    EXPECT_EQ(excel::fromRgb(0x0000FF), 0x00FF0000U);
    excel::Rgb rgb = 0;
    // parseArgb drops the leading alpha byte and keeps 336699. A single character that is not hex
    // makes it return false.
    EXPECT_TRUE(excel::parseArgb("FF336699", rgb));
    EXPECT_EQ(rgb, 0x336699U);
    EXPECT_FALSE(excel::parseArgb("FF3366G9", rgb));
    // Index 10 of the palette is pure red, and index 64 gives black.
    EXPECT_EQ(excel::indexedColour(10), 0xFF0000U);
    EXPECT_EQ(excel::indexedColour(64), 0x000000U);
    // A zero tint leaves a colour as it is, a positive tint moves toward white and a negative one
    // toward black. For example, 0.5 takes 0 to 0x80 in each channel, and -0.25 takes 255 to 255 *
    // 0.75 = 191.25, which gives 0xBF.
    EXPECT_EQ(excel::applyTint(0x4472C4, 0.0), 0x4472C4U);
    EXPECT_EQ(excel::applyTint(0x000000, 0.5), 0x808080U);
    EXPECT_EQ(excel::applyTint(0xFFFFFF, -0.25), 0xBFBFBFU);
    const excel::Theme theme;
    EXPECT_EQ(theme.colour(1), 0x000000U); // dark 1
    EXPECT_EQ(theme.colour(0), 0xFFFFFFU); // light 1
    EXPECT_EQ(theme.colour(4), 0x4472C4U); // accent 1
}

// Only a text a spreadsheet shows back unchanged becomes a number in an exported workbook.
TEST(NumberDisplay, PlainNumbersAreTheTextsASpreadsheetShowsUnchanged)
{
    // Only the exact form generalNumber writes is accepted. Leading zeros, trailing zeros after
    // the point, a plus sign, minus zero, a bare point at either end, spaces, a comma, an
    // exponent, hex, inf, nan and non-ASCII digits are refused, so texts such as 00123 and 1.50
    // stay texts.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"0", 0.0},
        {"12", 12.0},
        {"-12", -12.0},
        {"0.5", 0.5},
        {"-0.5", -0.5},
        {"1234567.89", 1234567.89},
        {"123456789012345", 123456789012345.0},
        {"0.000123", 0.000123},
        {"0.000000001", 1e-9},
        {"12345678.9012345", 12345678.9012345},
        {"00123", std::nullopt},
        {"1.50", std::nullopt},
        {"1e3", std::nullopt},
        {"+5", std::nullopt},
        {"-0", std::nullopt},
        {"-", std::nullopt},
        {"", std::nullopt},
        {".5", std::nullopt},
        {"5.", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"1,5", std::nullopt},
        {"1234567890123456", std::nullopt},   // 16 significant digits
        {"0.1234567890123456", std::nullopt}, // likewise
        {"1000000000000000", std::nullopt},   // shown as 1E+15
        {"0.0000000001", std::nullopt},       // shown as 1E-10
        {"0x10", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"\xD9\xA1", std::nullopt}, // an Arabic-Indic digit
    };
    for (const auto& [text, number] : cases)
        EXPECT_EQ(excel::plainNumber(text), number) << text;
}

TEST(NumberFormatCode, TheCodeThatShowsATypedNumberAsItWasTyped)
{
    // computableNumber parses each typed text. numberFormatCodeFor returns an empty code when the
    // general format already shows the number as typed, and otherwise a code that keeps its
    // trailing zeros and thousands separators. "0.0000000001" needs a ten-place code because the
    // general format would show it as 1E-10.
    const std::pair<const char*, const char*> cases[] = {
        {"12", ""},         {"-7.25", ""},
        {"0.5", ""},        {"1.50", "0.00"},
        {"2.00", "0.00"},   {"1,234.50", "#,##0.00"},
        {"1,234", "#,##0"}, {"0.0000000001", "0.0000000000"},
    };
    for (const auto& [text, code] : cases) {
        const std::optional<ComputableNumber> n = computableNumber(text);
        ASSERT_TRUE(n) << text;
        const std::string made = excel::numberFormatCodeFor(*n);
        EXPECT_EQ(made, code) << text;
        // This is the round trip: with an empty code the value goes through generalNumber,
        // otherwise numberAsShown applies the made code, and either way the typed text must come
        // back. "?" marks a code that numberAsShown could not apply.
        EXPECT_EQ(made.empty() ? excel::generalNumber(n->value) : excel::numberAsShown(n->value, made).value_or("?"),
                  text);
    }
}
