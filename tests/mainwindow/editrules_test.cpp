#include "mainwindow/colourshade.h"
#include "mainwindow/editrules.h"

#include <gtest/gtest.h>

TEST(EditRules, ColumnNamesAreCutToFifteenCharacters)
{
    EXPECT_EQ(editrules::columnNameFrom("abcdefghijklmnopqrst"), "abcdefghijklmno");
    EXPECT_EQ(editrules::columnNameFrom("exactly15chars!"), "exactly15chars!");
    EXPECT_EQ(editrules::columnNameFrom("short"), "short");
    // Characters, not bytes: sixteen two-byte letters keep fifteen whole letters.
    EXPECT_EQ(editrules::columnNameFrom("ččččččččččččččččč"), "ččččččččččččččč");
}

TEST(EditRules, CaptionsWithTheHeaderSeparatorOrALineBreakCannotBeStored)
{
    EXPECT_TRUE(editrules::isStorableCaption("Price #2"));
    EXPECT_TRUE(editrules::isStorableCaption(""));
    EXPECT_FALSE(editrules::isStorableCaption("a|b"));
    EXPECT_FALSE(editrules::isStorableCaption("a||"));
    EXPECT_FALSE(editrules::isStorableCaption("two\nlines"));
    EXPECT_FALSE(editrules::isStorableCaption("cr\r"));
}

TEST(EditRules, LineBreaksAreTakenOutOfCellText)
{
    EXPECT_EQ(editrules::withoutLineBreaks("a\r\nb\r\n"), "ab");
    EXPECT_EQ(editrules::withoutLineBreaks("one\ntwo\rthree"), "onetwothree");
    EXPECT_EQ(editrules::withoutLineBreaks("plain"), "plain");
}

TEST(ColourShade, HueRunsDownTheMiddleWithWhiteAndBlackBandsAtTheEdges)
{
    const int middle = (colourshade::BandWidth + colourshade::Width - colourshade::BandWidth - 1) / 2;
    const int step = (colourshade::Height - 1) / 6;
    const Colour hues[] = {0x000000FF, 0x00FF00FF, 0x00FF0000, 0x00FFFF00, 0x0000FF00, 0x0000FFFF, 0x000000FF};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(colourshade::at(middle, i * step), hues[i]) << "row " << i * step;
    for (int y : {0, 40, colourshade::Height - 1}) {
        EXPECT_EQ(colourshade::at(0, y), 0x00FFFFFFU);
        EXPECT_EQ(colourshade::at(colourshade::BandWidth - 1, y), 0x00FFFFFFU);
        EXPECT_EQ(colourshade::at(colourshade::Width - 1, y), 0U);
        EXPECT_EQ(colourshade::at(colourshade::Width - colourshade::BandWidth, y), 0U);
    }
    // Halfway between white and red on the left, between red and black on the right.
    const Colour leftHalf = colourshade::at((colourshade::BandWidth + middle) / 2, 0);
    EXPECT_EQ(leftHalf & 0xFFU, 0xFFU);
    EXPECT_NEAR(static_cast<int>((leftHalf >> 8) & 0xFFU), 128, 4);
    const Colour rightHalf = colourshade::at((middle + colourshade::Width - colourshade::BandWidth - 1) / 2, 0);
    EXPECT_NEAR(static_cast<int>(rightHalf & 0xFFU), 128, 4);
    EXPECT_EQ(rightHalf & 0xFFFF00U, 0U);
}
