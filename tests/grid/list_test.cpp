/*
 * Checks the List grid's table model against a FakeHost. A fixture makes one grid, registers it
 * with the host and sizes it 400 by 300. Helpers fill it with numbered cells, so tests can check
 * records, columns, cell text and formatting, stored colours, column widths and the calls the grid
 * makes back to the host. Several tests check that out-of-range addresses are ignored. Others
 * check that removing the last column or record leaves one empty one behind.
 */
#include "support/fakehost.h"

#include "platform/clipboard.h"
#include "qtconvert/qtcolour.h"

#include <gtest/gtest.h>

namespace {

class ListTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        grid = std::make_unique<List>(&host);
        // The tests read host fields such as ActiveColumn and calls to see what this registered
        // grid reported.
        host.watch(grid.get());
        grid->resize(400, 300);
    }

    // Columns with the given headers and `records` records; cell (r, c) holds "r,c".
    void fill(int records, const QStringList& headers)
    {
        // A new grid already has one column, so the first header renames it and the rest are
        // added. Position 0 appends, which is why headers come out in the given order, as A, D, E
        // in the range-removal test shows.
        grid->SetColumnHeader(1, headers[0]);
        for (int i = 1; i < headers.size(); ++i)
            grid->AddColumn(0, 100, headers[i]);
        // One record already exists, so records - 1 more gives exactly records; fill(9, ...)
        // yields 9, as the QuorlRemoveItems test relies on.
        grid->AddMoreThanOneRow(records - 1);
        for (int r = 1; r <= records; ++r) {
            // The column count is read after the appends, so every column gets text; record 2,
            // column 3 holds "2,3".
            for (int c = 1; c <= grid->ColumnCount(); ++c)
                grid->ChangeItem(r, c, QString("%1,%2").arg(r).arg(c));
        }
    }

    QStringList headers() const
    {
        QStringList out;
        for (int c = 1; c <= grid->ColumnCount(); ++c)
            out << grid->GetColumnHeader(c);
        return out;
    }

    FakeHost host;
    std::unique_ptr<List> grid;
};

} // namespace

TEST_F(ListTest, NewGridShowsOneColumnAndOneEmptyRecord)
{
    EXPECT_EQ(grid->ListCount(), 1);
    EXPECT_EQ(grid->ColumnCount(), 1);
    EXPECT_EQ(grid->iSelected, 0);
    EXPECT_EQ(grid->GetItem(1, 1), "");
    // A new column is 100 pixels wide, the same width fill gives appended columns.
    EXPECT_EQ(grid->GetWidthColumn(1), 100);
    EXPECT_EQ(grid->SelectedColor, 0x00F1E1D5U);
    EXPECT_EQ(grid->SelectedRowColor, 0x00D3DAE2U);
    EXPECT_EQ(grid->ScrollBackColor, 0x00F1F1F1U);
    EXPECT_EQ(grid->HeaderBorderColor, 0x00A2A2A2U);
}

TEST_F(ListTest, CellOperationsKeepTextAndFormattingAndIgnoreBadAddresses)
{
    fill(2, {"A", "B"});
    grid->SetBold(1, 2, true);
    grid->SetItallic(1, 2, true);
    grid->SetUnderlined(1, 2, true);
    grid->SetColor(1, 2, 0x00123456);
    // A two-record table has no record 3, so this colour is dropped and GetColor reports 0 below.
    grid->SetColor(3, 1, 0x00FF0000);
    // Column 3 is past the two columns; the text is dropped instead of adding a column.
    grid->ChangeItem(1, 3, "lost");
    EXPECT_TRUE(grid->GetBold(1, 2));
    EXPECT_TRUE(grid->GetItallic(1, 2));
    EXPECT_TRUE(grid->GetUnderlined(1, 2));
    EXPECT_EQ(grid->GetColor(1, 2), 0x00123456U);
    EXPECT_EQ(grid->GetColor(3, 1), 0U);
    EXPECT_EQ(grid->GetItem(1, 3), "");
    EXPECT_EQ(grid->GetItem(1, 33), "");
    // Record 0 is outside the one-based range and reads as not bold.
    EXPECT_FALSE(grid->GetBold(0, 1));
    EXPECT_EQ(grid->GetItem(2, 2), "2,2");
}

TEST_F(ListTest, SystemColourReferencesAreKeptAndDrawnAsTheSystemColour)
{
    // A high-bit value is kept as given by GetColor, while toQColor resolves it through the
    // application palette instead of reading it as RGB.
    grid->SetColor(1, 1, 0x80000012);
    EXPECT_EQ(grid->GetColor(1, 1), 0x80000012U) << "files store the reference unchanged";
    EXPECT_EQ(toQColor(0x80000012), QGuiApplication::palette().color(QPalette::ButtonText));
    // Plain values keep red in the low byte, then green, then blue, so 0x00123456 becomes RGB
    // (0x56, 0x34, 0x12).
    EXPECT_EQ(toQColor(0x00123456), QColor(0x56, 0x34, 0x12));
}

TEST_F(ListTest, TextIsKeptAsTyped)
{
    const QString text = QString::fromUtf8("Čćžšđ € ß 漢字");
    grid->ChangeItem(1, 1, text);
    EXPECT_EQ(grid->GetItem(1, 1), text);
}

TEST_F(ListTest, ClearEntireListMakesColumnOneTheActiveColumn)
{
    fill(2, {"A", "B", "C"});
    // Column 3 is made active first, so the check proves ClearEntireList resets it; Columnumber
    // then copies the active column into host.ActiveColumn.
    grid->QuorlActivateColumn(3);
    grid->ClearEntireList();
    grid->Columnumber();
    EXPECT_EQ(host.ActiveColumn, "1");
}

TEST_F(ListTest, RemoveColumnOnTheOnlyColumnEmptiesTheTable)
{
    fill(4, {"A"});
    // Removing the only column keeps one column and its header "A", but empties its cells and
    // drops to one record.
    grid->RemoveColumn(1);
    EXPECT_EQ(grid->ColumnCount(), 1);
    EXPECT_EQ(grid->ListCount(), 1);
    EXPECT_EQ(grid->GetColumnHeader(1), "A");
    EXPECT_EQ(grid->GetItem(1, 1), "");
}

TEST_F(ListTest, RemoveItemOnTheOnlyRecordLeavesAnEmptyRecordAtTheTop)
{
    grid->ChangeItem(1, 1, "x");
    // The grid never holds fewer than one record, and the view is scrolled back to the top.
    grid->RemoveItem(1);
    EXPECT_EQ(grid->ListCount(), 1);
    EXPECT_EQ(grid->GetItem(1, 1), "");
    EXPECT_EQ(grid->topOffset(), 0);
}

TEST_F(ListTest, QuorlRemoveItemsRemovesFromTheMainGridsSelectedRecord)
{
    fill(9, {"A"});
    // Three records from the selected one are removed: 5, 6 and 7. So 9 - 3 = 6 remain, record 5
    // now holds the former record 8 and record 4 is untouched.
    grid->iSelected = 5;
    grid->QuorlRemoveItems(3);
    EXPECT_EQ(grid->ListCount(), 6);
    EXPECT_EQ(grid->GetItem(5, 1), "8,1");
    EXPECT_EQ(grid->GetItem(4, 1), "4,1");
}

TEST_F(ListTest, QuorlRemoveItemsWorksOnTheMainGridWhicheverGridRunsIt)
{
    fill(4, {"A"});
    // other is not registered with host.watch. Its QuorlRemoveItems still acts on the registered
    // grid, removing records 2 and 3 of 4, while other keeps its 1 + 3 records.
    List other(&host);
    other.AddMoreThanOneRow(3);
    grid->iSelected = 2;
    other.QuorlRemoveItems(2);
    EXPECT_EQ(grid->ListCount(), 2);
    EXPECT_EQ(other.ListCount(), 4);
}

TEST_F(ListTest, QuorlRemoveColumnsRemovesARangeAndMarksTheTableChanged)
{
    fill(2, {"A", "B", "C", "D", "E"});
    clipboard::setText("something");
    grid->QuorlActivateColumn(2);
    // Two columns from column 2 go, B and C, so the former column 4 becomes column 2. The selected
    // record is expected to be 2 afterwards, the change label "1" and the clipboard empty.
    grid->QuorlRemoveColumns(2, 2);
    EXPECT_EQ(headers(), (QStringList{"A", "D", "E"}));
    EXPECT_EQ(grid->GetItem(1, 2), "1,4");
    EXPECT_EQ(grid->iSelected, 2);
    EXPECT_EQ(host.lblChangeStatus, "1");
    EXPECT_EQ(clipboard::text(), "");
}

TEST_F(ListTest, LetWidthColumnClampsAndCallsTheHostBeforeAndAfter)
{
    struct Case {
        int index, width;
        QStringList calls;
        int stored;
    };
    // Each case starts from width 100: 700 is clamped to 510 and 3 to 15, while index 40 leaves
    // column 1 at 100. The host hears 100 first and the stored width second, even for the
    // out-of-range index.
    const std::vector<Case> cases = {
        {1, 700, {"PamtiSirinuColone 100", "PamtiSirinuColone2 510"}, 510},
        {1, 3, {"PamtiSirinuColone 100", "PamtiSirinuColone2 15"}, 15},
        {40, 100, {"PamtiSirinuColone 100", "PamtiSirinuColone2 100"}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // The NoUndo setter resets the width without calling the host, so after clearing calls
        // only LetWidthColumn's two calls remain.
        grid->QuorlLetWidthColumnNoUndo(1, 100);
        host.calls.clear();
        grid->LetWidthColumn(c.index, c.width);
        EXPECT_EQ(host.calls, c.calls);
        EXPECT_EQ(grid->GetWidthColumn(1), c.stored);
    }
    host.calls.clear();
    // It clamps as well: 600 is stored as 510, and the host is not called.
    grid->QuorlLetWidthColumnNoUndo(1, 600);
    EXPECT_TRUE(host.calls.isEmpty());
    EXPECT_EQ(grid->GetWidthColumn(1), 510);
}

TEST_F(ListTest, ColumnumberCopiesTheActiveColumnToTheHost)
{
    fill(1, {"A", "B", "C"});
    grid->QuorlActivateColumn(3);
    grid->Columnumber();
    EXPECT_EQ(host.ActiveColumn, "3");
}

TEST_F(ListTest, EnabledStateTravelsWithItsColumn)
{
    fill(1, {"A", "B", "C"});
    grid->DisableEdit(2);
    // Inserting at position 1 pushes the disabled column from 2 to 3, so the flag follows the
    // column, not the index. Removing column 1 brings it back to 2.
    grid->AddColumn(1, 50, "X");
    EXPECT_FALSE(grid->isColumnEnabled(3));
    EXPECT_TRUE(grid->isColumnEnabled(2));
    grid->RemoveColumn(1);
    EXPECT_FALSE(grid->isColumnEnabled(2));
    grid->EnableEdit(2);
    EXPECT_TRUE(grid->isColumnEnabled(2));
    grid->DisableEdit(9); // outside the columns: nothing happens
    EXPECT_TRUE(grid->isColumnEnabled(1));
}
