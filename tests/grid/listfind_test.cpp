/*
 * Tests for the grid's find, replace and find-to-end commands, on a table of forty records. Each
 * test sets cell texts with ChangeItem and places the cursor with SelectItem. It then checks which
 * record and column get focus, what text the focused box selects, and how far topOffset scrolls
 * the view. Finding resumes after the current record, wraps past the end, and takes at most one
 * match per record. Replacing and failed finds leave the selection and scroll position as they
 * were.
 */
#include "gridfixture.h"

namespace {

class ListFind : public GridFixture {
  protected:
    void SetUp() override
    {
        GridFixture::SetUp();
        // Forty records in three columns, each 100 pixels wide; every test starts from this table.
        fill(40, {100, 100, 100}, true);
    }
};

} // namespace

TEST_F(ListFind, FindSelectsExactlyTheFoundTextAndWalksRecordByRecord)
{
    grid->ChangeItem(2, 1, "abc");
    grid->ChangeItem(2, 3, "abc");
    grid->ChangeItem(30, 2, QString::fromUtf8("xx Šabc"));
    grid->SelectItem(2, 1, 1);
    // The search starts after the selected record 2, so both matches in record 2 are passed over
    // and record 30 is found, although the case of every letter differs.
    ASSERT_TRUE(grid->FindText(QString::fromUtf8("šABC")));
    EXPECT_EQ(grid->iSelected, 30);
    ASSERT_EQ(focusedColumn(), 2);
    EXPECT_EQ(focusedBox()->selectedText(), QString::fromUtf8("Šabc"));
    // "xx " is three characters long, so the match begins at index 3.
    EXPECT_EQ(focusedBox()->selectionStart(), 3);
    // Record 30 lay below the view: it is now the last line.
    EXPECT_EQ(grid->topOffset(), 200 - 30 * 16);
    // Searching again from record 30 wraps past the end of the table back to record 2.
    ASSERT_TRUE(grid->FindText("abc"));
    EXPECT_EQ(grid->iSelected, 2);
    EXPECT_EQ(focusedColumn(), 1); // never column 3 of the same record
    // Record 2 begins 16 pixels down, so an offset of -16 makes it the top line.
    EXPECT_EQ(grid->topOffset(), -16);
    // The column 3 match in record 2 is skipped here too, so the walk goes straight back to record
    // 30.
    ASSERT_TRUE(grid->FindText("abc"));
    EXPECT_EQ(grid->iSelected, 30);
}

TEST_F(ListFind, NothingFoundChangesNothing)
{
    grid->SelectItem(5, 1, 2);
    EXPECT_FALSE(grid->FindText(QString::fromUtf8("é")));
    grid->ChangeItem(7, 1, QString::fromUtf8("É"));
    EXPECT_FALSE(grid->FindText(QString::fromUtf8("é")));
    // After both failed finds, the record, column and scroll position are still as SelectItem set
    // them.
    EXPECT_EQ(grid->iSelected, 5);
    EXPECT_EQ(focusedColumn(), 2);
    EXPECT_EQ(grid->topOffset(), 0);
}

TEST_F(ListFind, TheMainWindowsExactMatchBoxDecidesAboutMatchesInsideCells)
{
    grid->ChangeItem(3, 1, "xABCx");
    grid->ChangeItem(9, 1, "ABC");
    host.findText = "ABC";
    host.exact = true;
    // With the second argument true, exactness comes from host.exact: exact matching skips "xABCx"
    // in record 3 and stops at the whole-cell match in record 9.
    ASSERT_TRUE(grid->FindText("ABC", true));
    EXPECT_EQ(grid->iSelected, 9);
    host.exact = false;
    // Without exactness the search resumes after record 9, wraps to record 3 and selects only the
    // "ABC" inside its cell.
    ASSERT_TRUE(grid->FindText("ABC", true));
    EXPECT_EQ(grid->iSelected, 3);
    EXPECT_EQ(focusedBox()->selectedText(), "ABC");
}

TEST_F(ListFind, FindBringsAColumnRightOfTheViewIntoView)
{
    grid->AddColumn(0, 300, "far");
    grid->ChangeItem(4, 4, "needle");
    ASSERT_TRUE(grid->FindText("needle"));
    // The new column 4 is 300 wide, and its right edge ends at 384: the 400-pixel control less the
    // 16-pixel vertical bar.
    EXPECT_EQ(grid->dataLeft() + grid->columnLeft(4) + 300, 400 - 16);
    EXPECT_EQ(focusedColumn(), 4);
}

TEST_F(ListFind, ReplaceLeavesSelectionAndScrollPositionAlone)
{
    grid->ChangeItem(1, 1, "1");
    grid->ChangeItem(35, 1, "1");
    grid->SelectItem(3, 1, 2);
    // The replace starts after the selected record 3, so record 35 changes while record 1 keeps
    // its "1".
    EXPECT_TRUE(grid->FindAndReplaceText("1", "2", false, true));
    EXPECT_EQ(grid->GetItem(35, 1), "2");
    EXPECT_EQ(grid->GetItem(1, 1), "1");
    EXPECT_EQ(grid->iSelected, 3);
    EXPECT_EQ(grid->topOffset(), 0);
    EXPECT_EQ(focusedColumn(), 2);
}

TEST_F(ListFind, FindlistEndScrollsSmallTablesToTheirEnd)
{
    grid->SelectItem(1, 1, 1);
    // With 40 records (640 pixels), the view scrolls to 200 - 640. Selection moves to 41, one past
    // ListCount, with the editors hidden and no record added.
    EXPECT_FALSE(grid->QuorlFindlistEnd(QString(), true));
    EXPECT_EQ(grid->ListCount(), 40);
    EXPECT_EQ(grid->topOffset(), 200 - 40 * 16);
    EXPECT_EQ(grid->iSelected, 41);
    EXPECT_FALSE(grid->editorsShown());
    EXPECT_EQ(grid->GetItem(40, 1), "");
}

TEST_F(ListFind, FindlistEndLeavesLargerTablesAndWarnsAboveTheLimit)
{
    grid->AddMoreThanOneRow(61); // 101 records
    grid->SelectItem(1, 1, 1);
    // At 101 records this call neither scrolls, moves the selection nor shows a prompt.
    grid->QuorlFindlistEnd(QString(), true);
    EXPECT_EQ(grid->topOffset(), 0);
    EXPECT_EQ(grid->iSelected, 1);
    EXPECT_EQ(host.scripted.asked.size(), 0U);
    // This brings the count to 500 001, one over the limit the message names.
    grid->AddMoreThanOneRow(500000 - 101 + 1);
    grid->QuorlFindlistEnd(QString(), true);
    ASSERT_EQ(host.scripted.asked.size(), 1U);
    const Prompts::Message* m = host.scripted.lastMessage();
    EXPECT_EQ(m->text, "Database limit is 500 000 per file!");
    EXPECT_EQ(m->title, "QeL Desktop");
    EXPECT_EQ(m->icon, Prompts::Icon::Critical);
    EXPECT_EQ(m->buttons, Prompts::Buttons::Ok);
    EXPECT_EQ(grid->ListCount(), 500001);
}

TEST_F(ListFind, OnlyTheFindItselfKeepsTheFoundTextSelected)
{
    grid->ChangeItem(4, 1, "left");
    grid->ChangeItem(4, 2, "xx abc yy");
    // Column 1 holds "left", so the only match is in column 2, and only "abc" is selected.
    ASSERT_TRUE(grid->FindText("abc"));
    ASSERT_EQ(focusedColumn(), 2);
    EXPECT_EQ(focusedBox()->selectedText(), "abc");
    // Leaving the cell and coming back selects its whole text as usual.
    box(1)->setFocus();
    box(2)->setFocus();
    EXPECT_EQ(box(2)->selectedText(), "xx abc yy");
}
