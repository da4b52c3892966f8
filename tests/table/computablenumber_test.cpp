#include "table/computablenumber.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

TEST(ComputableNumber, NumbersAPersonComputesWithAndTheWayTheyWereTyped)
{
    struct Case {
        const char* text;
        double value;
        int decimals;
        bool grouped;
    };
    for (const Case& c : {
             Case{"12", 12, 0, false},
             Case{"0", 0, 0, false},
             Case{"-7.25", -7.25, 2, false},
             Case{"1.50", 1.5, 2, false},
             Case{"2.00", 2, 2, false},
             Case{"0.10", 0.1, 2, false},
             Case{"0.5", 0.5, 1, false},
             Case{"1,234.50", 1234.5, 2, true},
             Case{"-1,234,567", -1234567, 0, true},
             Case{"999,999.999", 999999.999, 3, true},
             Case{"123456789012345", 123456789012345, 0, false},
             Case{"0.000000000000001", 1e-15, 15, false},
         }) {
        const auto number = computableNumber(c.text);
        ASSERT_TRUE(number.has_value()) << c.text;
        EXPECT_EQ(number->value, c.value) << c.text;
        EXPECT_EQ(number->decimals, c.decimals) << c.text;
        EXPECT_EQ(number->grouped, c.grouped) << c.text;
        EXPECT_EQ(computableText(*number), c.text);
    }
}

// A spreadsheet would show these otherwise, so they stay the texts they are.
TEST(ComputableNumber, TextsASpreadsheetWouldShowOtherwiseAreNoNumbers)
{
    for (const char* text : {"",
                             "-",
                             "00123",
                             "+5",
                             "1e3",
                             "1E3",
                             ".5",
                             "1.",
                             "-0",
                             "-0.00",
                             "1,23",
                             "12,34,567",
                             ",123",
                             "1,234,",
                             "1,2345",
                             "0,123",
                             "1234,567",
                             "1 234",
                             " 12",
                             "12 ",
                             "1.2.3",
                             "--1",
                             "1234567890123456",
                             "0.1234567890123456",
                             "12a",
                             "NaN",
                             "inf",
                             "0x10",
                             "1/2",
                             "50%"})
        EXPECT_FALSE(computableNumber(text).has_value()) << text;
}

// Whatever is taken as a number must show again as exactly its text.
TEST(ComputableNumber, EveryNumberShowsAsTheTextItCameFrom)
{
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<int> length(1, 17);
    int numbers = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string text = random() % 2 ? "-" : "";
        const int whole = length(random);
        for (int d = 0; d < whole; ++d)
            text += static_cast<char>('0' + digit(random));
        if (random() % 2) {
            text += '.';
            const int fraction = length(random) % 9;
            for (int d = 0; d < fraction; ++d)
                text += static_cast<char>('0' + digit(random));
        }
        if (const auto number = computableNumber(text)) {
            EXPECT_EQ(computableText(*number), text);
            ++numbers;
        }
    }
    EXPECT_GT(numbers, 5000); // the texts above must be numbers often enough to show anything
}
