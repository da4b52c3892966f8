/*
 * Tests of the main window's undo history, driven through the Undo and Redo buttons and the menu
 * after edits made by the edit fixture's helpers. After each step they check the grid, the
 * recorded history slots, the enabled state of both buttons, lblChangeStatus and lblUNDOCount.
 * Edits, formatting, column widths and names, added records and columns, and pastes are covered,
 * along with how entries follow cells that move and which commands clear the history. The last
 * test runs UndoCommands on a fake host with bare buttons and a count string.
 */
#include "mainwindow/editfixture.h"
#include "mainwindow/formatcommands.h"
#include "mainwindow/frmdeleteselection.h"
#include "mainwindow/recordcommands.h"
#include "mainwindow/undocommands.h"
#include "support/fakecommandhost.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

using Answer = Prompts::Answer;

// Undo and redo press the window's buttons rather than calling the history, so the button enabling
// is exercised too; history() exposes the record for inspection.
class UndoRedoTest : public EditCommandsTest {
  protected:
    void undo() { window->cmdUndo->click(); }
    void redo() { window->cmdRedo->click(); }
    const undo::History& history() const { return window->undoCommands().history(); }
};

} // namespace

TEST_F(UndoRedoTest, TextChangeRestoresTheOldTextOnlyAndMarksTheTableChanged)
{
    grid->ChangeItem(2, 1, "old");
    grid->SetBold(2, 1, true);
    typeIntoCell(2, 1, "new");
    EXPECT_TRUE(undoEnabled());
    EXPECT_FALSE(redoEnabled());
    // The entry just made sits at the history's pointer: kind "textchange", target record 2 column
    // 1, and redo text "new".
    const undo::Slot& slot = history().slot(history().pointer());
    EXPECT_EQ(undo::kindText(slot.kind), "textchange");
    EXPECT_EQ(slot.undoTarget, (undo::Target{2, 1}));
    EXPECT_EQ(slot.redoSetting.cell.Text, "new");

    grid->SetBold(2, 1, false); // formatting changed since is left alone
    // Reset to "0" so that the "1" read after undo can only come from the undo itself.
    window->lblChangeStatus = "0";
    undo();
    EXPECT_EQ(grid->GetItem(2, 1), "old");
    EXPECT_FALSE(grid->GetBold(2, 1));
    EXPECT_EQ(window->lblChangeStatus, "1");
    // lblUNDOCount counts undone steps: 1 after this undo, back to 0 after the redo.
    EXPECT_EQ(window->lblUNDOCount, "1");
    EXPECT_TRUE(redoEnabled());

    window->lblChangeStatus = "0";
    redo();
    EXPECT_EQ(grid->GetItem(2, 1), "new");
    EXPECT_EQ(window->lblChangeStatus, "1");
    EXPECT_EQ(window->lblUNDOCount, "0");
    EXPECT_FALSE(redoEnabled());
}

TEST_F(UndoRedoTest, AnEditStillBeingTypedIsWhatUndoTakesBack)
{
    typeIntoCell(1, 1, "first");
    focusCell(3, 1);
    window->setTxtCellBeforeChange("");
    grid->ChangeItem(3, 1, "typing");
    // txtCellChange holding "3" marks an unrecorded edit still open in record 3, so the first undo
    // takes that back and empties it, and only the second undo reaches the recorded "first".
    window->setTxtCellChange("3"); // the focus has not left the cell yet
    undo();
    EXPECT_EQ(grid->GetItem(3, 1), "");
    EXPECT_EQ(grid->GetItem(1, 1), "first");
    EXPECT_TRUE(window->txtCellChange().isEmpty());
    undo();
    EXPECT_EQ(grid->GetItem(1, 1), "");
}

// Six edits are made but only five undos succeed. Edit 1 stays, Undo turns disabled, and
// lblUNDOCount reads 5.
TEST_F(UndoRedoTest, SixEditsKeepTheLastFiveAndUndoStopsAfterThem)
{
    for (int i = 1; i <= 6; ++i)
        typeIntoCell(i, 1, QString("edit %1").arg(i));
    for (int i = 0; i < 5; ++i)
        undo();
    for (int i = 2; i <= 6; ++i)
        EXPECT_EQ(grid->GetItem(i, 1), "") << i;
    EXPECT_EQ(grid->GetItem(1, 1), "edit 1");
    EXPECT_FALSE(undoEnabled());
    EXPECT_TRUE(redoEnabled());
    EXPECT_EQ(window->lblUNDOCount, "5");
    // The menu entry presses the disabled button: nothing happens.
    trigger("undo");
    EXPECT_EQ(grid->GetItem(1, 1), "edit 1");
    // Redo gives back the oldest undone step first: edit 2.
    trigger("redo");
    EXPECT_EQ(grid->GetItem(2, 1), "edit 2");
}

TEST_F(UndoRedoTest, ColumnWidthIsRestoredWithoutRecordingAgain)
{
    fill({"A", "B"});
    focusCell(1, 1);
    grid->LetWidthColumn(1, 300);
    // The width change to 300 is slot 1, of kind "sirikolonu"; undo returns the earlier 220.
    EXPECT_EQ(undo::kindText(history().slot(1).kind), "sirikolonu");
    undo();
    EXPECT_EQ(grid->GetWidthColumn(1), 220);
    redo();
    EXPECT_EQ(grid->GetWidthColumn(1), 300);
    // Undoing and redoing a width leaves the pointer at 1 and slot 2 empty: applying a width adds
    // no new entry.
    EXPECT_EQ(history().pointer(), 1);
    EXPECT_TRUE(history().slot(2).isEmpty());

    // Dragging another column's border records the active column, before and after alike.
    grid->LetWidthColumn(2, 40);
    // The entry holds column 1's width twice, so undo leaves both widths as they are: 40 and 300.
    undo();
    EXPECT_EQ(grid->GetWidthColumn(2), 40);
    EXPECT_EQ(grid->GetWidthColumn(1), 300);
}

TEST_F(UndoRedoTest, ColumnNameComesBackAndTheScratchFieldIsEmptied)
{
    focusCell(1, 1);
    // The scripted input answers the rename prompt, so the header becomes "Renamed".
    prompts.inputs = {QString("Renamed")};
    trigger("columnname");
    ASSERT_EQ(grid->GetColumnHeader(1), "Renamed");
    window->txtNewColumnName = "left over";
    window->lblChangeStatus = "0";
    undo();
    EXPECT_EQ(grid->GetColumnHeader(1), "A");
    EXPECT_EQ(window->txtNewColumnName, "");
    EXPECT_EQ(window->lblChangeStatus, "1"); // the header the file holds changed back
    redo();
    EXPECT_EQ(grid->GetColumnHeader(1), "Renamed");
}

TEST_F(UndoRedoTest, AddRecordIsRemovedAndAppendedAgain)
{
    grid->ChangeItem(30, 1, "last");
    focusCell(3, 1);
    // With 30 records, AddRow appends record 31 even though the focus is on record 3.
    trigger("AddRow");
    ASSERT_EQ(grid->ListCount(), 31);
    grid->ChangeItem(31, 1, "typed later");
    window->lblChangeStatus = "0";
    undo();
    EXPECT_EQ(grid->ListCount(), 30);
    EXPECT_EQ(grid->GetItem(30, 1), "last");
    EXPECT_EQ(window->lblChangeStatus, "1");
    redo();
    EXPECT_EQ(grid->ListCount(), 31);
    // Redo appends an empty record; the text typed into it after the add is not restored.
    EXPECT_EQ(grid->GetItem(31, 1), "");
    EXPECT_EQ(grid->GetItem(30, 1), "last");
}

TEST_F(UndoRedoTest, AddColumnIsRemovedWithItsCellsAndComesBackEmpty)
{
    prompts.inputs = {QString("Extra")};
    trigger("AddColumn");
    ASSERT_EQ(headers(), (QStringList{"A", "Extra"}));
    grid->ChangeItem(1, 2, "in the new column");
    grid->LetWidthColumn(2, 250); // recorded against the active column 1, so a no-op entry
    // The first undo takes back the no-op width entry, the second removes the column.
    undo();
    undo();
    EXPECT_EQ(headers(), QStringList{"A"});
    redo();
    redo();
    EXPECT_EQ(headers(), (QStringList{"A", "Extra"}));
    EXPECT_EQ(grid->GetItem(1, 2), "");
    // The column comes back at 100, not the 250 set by hand, because the width entry was aimed at
    // column 1.
    EXPECT_EQ(grid->GetWidthColumn(2), 100);
}

TEST_F(UndoRedoTest, PasteIsUndoneToTheCellsTextFlagsAndColour)
{
    grid->ChangeItem(2, 1, "before");
    grid->SetUnderlined(2, 1, true);
    grid->SetColor(2, 1, 0x00123456);
    grid->ChangeItem(5, 1, "source");
    grid->SetItallic(5, 1, true);
    // Each showCurrentCell call feeds the window the focused cell's text, colour and flags before
    // the focus moves there, so Copy and paste read matching values.
    window->showCurrentCell({"source", 0x000000FF, false, true, false});
    focusCell(5, 1);
    trigger("Copy");
    window->showCurrentCell({"before", 0x00123456, false, false, true});
    focusCell(2, 1);
    trigger("paste");
    ASSERT_EQ(grid->GetItem(2, 1), "source");
    ASSERT_TRUE(grid->GetItallic(2, 1));
    ASSERT_EQ(grid->GetColor(2, 1), 0x000000FFU);

    undo();
    EXPECT_EQ(grid->GetItem(2, 1), "before");
    EXPECT_FALSE(grid->GetItallic(2, 1));
    EXPECT_TRUE(grid->GetUnderlined(2, 1));
    EXPECT_FALSE(grid->GetBold(2, 1));
    // Undo restores every recorded attribute of record 2: its text, the three flags and the colour
    // 0x00123456.
    EXPECT_EQ(grid->GetColor(2, 1), 0x00123456U);
    redo();
    EXPECT_EQ(grid->GetItem(2, 1), "source");
    EXPECT_TRUE(grid->GetItallic(2, 1));
    EXPECT_FALSE(grid->GetUnderlined(2, 1));
    EXPECT_EQ(grid->GetColor(2, 1), 0x000000FFU);
}

TEST_F(UndoRedoTest, EntriesFollowTheirCellsWhenRecordsAndColumnsAreInserted)
{
    grid->ChangeItem(5, 1, "five");
    typeIntoCell(5, 1, "typed");
    focusCell(2, 1);
    // The recorded edit at (5,1) shifts to (6,1) after the insert above it, then to (6,2) after
    // the column insert, so undo writes "five" there and leaves (5,2) and the new column alone.
    trigger("InserRow"); // record 5 is now record 6
    prompts.inputs = {QString("Before")};
    trigger("insertcolumn"); // column 1 is now column 2
    ASSERT_EQ(grid->GetItem(6, 2), "typed");
    grid->ChangeItem(5, 2, "untouched");
    undo();
    EXPECT_EQ(grid->GetItem(6, 2), "five");
    EXPECT_EQ(grid->GetItem(5, 2), "untouched");
    EXPECT_EQ(grid->GetItem(6, 1), "");
    redo();
    EXPECT_EQ(grid->GetItem(6, 2), "typed");
}

TEST_F(UndoRedoTest, UndoOfAddRecordRemovesTheAppendedRecordAfterAnInsertAboveIt)
{
    grid->ChangeItem(30, 1, "thirty");
    trigger("AddRow");
    grid->ChangeItem(31, 1, "appended");
    focusCell(1, 1);
    trigger("InserRow");
    // One undo removes the appended record, which is record 32 after the insert at record 1. That
    // leaves 31 records with "thirty" last; redo appends it again.
    undo();
    EXPECT_EQ(grid->ListCount(), 31);
    EXPECT_EQ(grid->GetItem(31, 1), "thirty");
    redo();
    EXPECT_EQ(grid->ListCount(), 32);
    EXPECT_EQ(grid->GetItem(31, 1), "thirty");
}

TEST_F(UndoRedoTest, RedoOfAddRecordPutsTheRecordBackWhereItWas)
{
    trigger("AddRow");    // record 31
    grid->AddRow("", 32); // as the grid's Insert key on the last record does: record 32
    grid->ChangeItem(32, 1, "keep");
    typeIntoCell(32, 1, "typed");
    undo();
    // The first undo takes back "typed"; the second removes the recorded record 31.
    undo(); // removes record 31; "keep" moves up to 31
    ASSERT_EQ(grid->GetItem(31, 1), "keep");
    // Redo puts an empty record back at 31, pushing "keep" to 32, and then redoes "typed" on that
    // same record.
    redo();
    redo();
    EXPECT_EQ(grid->ListCount(), 32);
    EXPECT_EQ(grid->GetItem(31, 1), "");
    EXPECT_EQ(grid->GetItem(32, 1), "typed");
}

TEST_F(UndoRedoTest, AnEntryWhoseRecordWasRemovedChangesNothing)
{
    fill({"A"});
    typeIntoCell(5, 1, "typed");
    grid->RemoveItem(5); // as the grid's Ctrl+Delete does, without recording or clearing
    // fill writes each cell's record and column as its text, so after record 5 is removed, record
    // 6's "6,1" sits at 5.
    ASSERT_EQ(grid->GetItem(5, 1), "6,1");
    undo();
    EXPECT_EQ(grid->GetItem(5, 1), "6,1");
    EXPECT_EQ(grid->GetItem(4, 1), "4,1");
    redo();
    EXPECT_EQ(grid->GetItem(5, 1), "6,1");

    // An entry aimed beyond the table is ignored as well.
    typeIntoCell(29, 1, "x");
    grid->RemoveItem(29);
    undo();
    // After the two removals 28 records remain; undo neither restores record 29 nor appends one.
    EXPECT_EQ(grid->ListCount(), 28);
}

TEST_F(UndoRedoTest, HistoryIsClearedByNewAndTheDeletingCommands)
{
    fill({"A", "B", "C"});
    const auto expectCleared = [&](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(undoEnabled());
        EXPECT_FALSE(redoEnabled());
        EXPECT_EQ(history().pointer(), 0);
    };
    // Leaves one step to undo and one to redo, so a cleared history shows in both buttons.
    const auto someHistory = [&] {
        typeIntoCell(1, 1, "a");
        typeIntoCell(2, 1, "b");
        window->cmdUndo->click();
        ASSERT_TRUE(undoEnabled());
        ASSERT_TRUE(redoEnabled());
    };
    someHistory();
    focusCell(3, 1);
    prompts.answers = {Answer::Yes};
    trigger("deleterow");
    expectCleared("Delete Record");

    someHistory();
    focusCell(1, 2);
    prompts.answers = {Answer::Yes};
    trigger("deletecolumn");
    expectCleared("Delete Column");

    someHistory();
    // Delete Selection opens a dialog; the Yes is queued before its OK button is clicked.
    trigger("deleteselection");
    prompts.answers = {Answer::Yes};
    window->recordCommands().deleteSelectionDialog()->cmdOK->click();
    expectCleared("Delete Selection");

    someHistory();
    // Marks the table unchanged before New.
    window->lblChangeStatus = "0";
    trigger("new");
    expectCleared("New");

    // Saving leaves it alone.
    someHistory();
    window->Save();
    EXPECT_TRUE(undoEnabled());
}

TEST_F(UndoRedoTest, ControlZAndControlYWorkWhileTheTextBarHasTheFocus)
{
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    typeIntoCell(1, 1, "typed");
    // The shortcuts must reach undo and redo even though the focus is in the text bar, not the
    // grid.
    window->TextText->setFocus();
    QTest::keyClick(window->TextText, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(grid->GetItem(1, 1), "");
    QTest::keyClick(window->TextText, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(grid->GetItem(1, 1), "typed");
}

// The history needs of the window only its host and its buttons: a fake host will do.
TEST(UndoCommandsOnAFakeHost, ACellsStepIsTakenBackAndGivenAgain)
{
    FakeCommandHost host;
    QToolButton undoButton, redoButton;
    QString count = QStringLiteral("0");
    // The history writes the undone count into count, which the test reads back after each step.
    UndoCommands undo(host, HistoryControls{&undoButton, &redoButton, count});
    host.grid().AddMoreThanOneRow(2);
    host.grid().ChangeItem(2, 1, "before");
    // Everything changed between beginCellsStep and endCellsStep, here two cells including one
    // empty before, becomes a single step.
    undo.beginCellsStep();
    host.grid().ChangeItem(2, 1, "after");
    host.grid().ChangeItem(3, 1, "added");
    undo.endCellsStep();
    EXPECT_TRUE(undoButton.isEnabled());
    EXPECT_FALSE(redoButton.isEnabled());

    undo.undo();
    EXPECT_EQ(host.grid().GetItem(2, 1), "before");
    EXPECT_EQ(host.grid().GetItem(3, 1), "");
    EXPECT_EQ(count, "1");
    EXPECT_TRUE(redoButton.isEnabled());
    // recordsShownAgain counts the host calls made on undo and redo: one per step.
    EXPECT_EQ(host.recordsShownAgain, 1);

    undo.redo();
    EXPECT_EQ(host.grid().GetItem(2, 1), "after");
    EXPECT_EQ(host.grid().GetItem(3, 1), "added");
    EXPECT_EQ(count, "0");
    EXPECT_FALSE(redoButton.isEnabled());
    EXPECT_EQ(host.recordsShownAgain, 2);
}
