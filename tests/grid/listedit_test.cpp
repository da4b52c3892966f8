/*
 * Drives a List grid through simulated mouse and key events, on a GridFixture of five records and
 * three columns, the first 100 pixels wide. A click selects a record and shows an editor per
 * column. Keys go to the focused editor, which writes its cell at once and feeds the host's change
 * and undo bookkeeping. Navigation keys move the selection and scroll, and some keys are reported
 * through the KeyDown signal. The pixel numbers follow from a 20-pixel header strip, 16-pixel
 * records and a data area 200 pixels tall.
 */
#include "gridfixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

namespace {

class ListEdit : public GridFixture {
  protected:
    void SetUp() override
    {
        GridFixture::SetUp();
        fill(5, {100, 60, 60});
    }

    void clickCell(int record, int column) { click(grid, cellPoint(record, column)); }
    // Both helpers send to whichever editor has the focus, so they follow it as navigation keys
    // move it.
    void type(const QString& text) { QTest::keyClicks(focusedBox(), text); }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(focusedBox(), k, m); }
    // The key codes the grid reported to its window.
    static QList<int> reportedKeys(const QSignalSpy& spy)
    {
        // Only the first argument of each KeyDown emission is kept.
        QList<int> out;
        for (const QList<QVariant>& args : spy)
            out << args.at(0).toInt();
        return out;
    }
    QStringList cells(int column) const
    {
        QStringList out;
        for (int r = 1; r <= grid->ListCount(); ++r)
            out << grid->GetItem(r, column);
        return out;
    }
};

} // namespace

TEST_F(ListEdit, ClickOnACellSelectsItsRecordAndFocusesThatCellWithItsTextSelected)
{
    grid->SetBold(3, 2, true);
    grid->SetColor(3, 2, 0x00112233);
    // Bold and colour are set before the click, so the checks prove the opened editor takes the
    // cell's formatting.
    clickCell(3, 2);
    EXPECT_EQ(grid->iSelected, 3);
    EXPECT_EQ(grid->currentColumn(), 2);
    ASSERT_EQ(focusedColumn(), 2);
    // The clicked editor selects its whole text; the record's other editors show their cells
    // unselected.
    EXPECT_EQ(box(2)->selectedText(), "3,2");
    EXPECT_EQ(box(1)->text(), "3,1");
    EXPECT_TRUE(grid->editor(3)->isVisible());
    EXPECT_EQ(grid->shadedColumn(), 2);
    EXPECT_TRUE(grid->editor(2)->isBold());
    EXPECT_EQ(grid->editor(2)->foreColor(), 0x00112233U);
    // The main window follows the current cell.
    EXPECT_EQ(host.ActiveColumn, "2");
    // cellBeforeChange keeps the text the cell had when entered, the old side of a later undo
    // entry.
    EXPECT_EQ(host.cellBeforeChange, "3,2");
    EXPECT_EQ(QString::fromStdString(host.shownCell.Text), "3,2");
    EXPECT_TRUE(host.shownCell.Bold);
    EXPECT_EQ(host.shownCell.Color, 0x00112233U);
}

TEST_F(ListEdit, ClicksInTheGutterBelowTheRecordsAndOnABorder)
{
    // x = 3 is in the gutter left of the data, yet the click still selects record 4 and focuses
    // its first column.
    click(grid, QPoint(3, cellPoint(4, 1).y()));
    EXPECT_EQ(grid->iSelected, 4);
    EXPECT_EQ(focusedColumn(), 1);

    // y = 20 + 16 * 5 + 5 = 105 is five pixels under the fifth record, so the selection stays on 4
    // and the editors stay shown.
    click(grid, QPoint(cellPoint(1, 2).x(), 20 + 16 * 5 + 5)); // below the last record
    EXPECT_EQ(grid->iSelected, 4);
    EXPECT_TRUE(grid->editorsShown());

    // Within one pixel of column 1's right edge the splitter starts instead of a selection.
    const int edge = grid->dataLeft() + 100;
    // The press shows PicSpl and leaves the selection alone; the release below hides it again.
    press(grid, QPoint(edge + 1, cellPoint(2, 1).y()));
    EXPECT_TRUE(child<QWidget>("PicSpl")->isVisible());
    EXPECT_EQ(grid->iSelected, 4);
    release(grid, QPoint(edge + 1, cellPoint(2, 1).y()));
    EXPECT_FALSE(child<QWidget>("PicSpl")->isVisible());
}

TEST_F(ListEdit, DraggingABorderResizesTheColumnWithinItsLimits)
{
    clickCell(2, 2);
    struct Case {
        int dx;
        int width;
    };
    // The splitter stops 510 pixels from the column's left edge; the width setter keeps 15 .. 510.
    for (const Case c : {Case{40, 140}, Case{600, 510}, Case{-700, 15}}) {
        // Drags trace as 100 + 40 = 140; 100 + 600 = 700 stops at 510; 100 - 700 is negative and
        // is raised to 15.
        SCOPED_TRACE(c.dx);
        grid->QuorlLetWidthColumnNoUndo(1, 100);
        host.calls.clear();
        const int edge = grid->dataLeft() + 100;
        const int y = 25;
        press(grid, QPoint(edge, y));
        drag(grid, QPoint(edge + c.dx, y));
        release(grid, QPoint(edge + c.dx, y));
        EXPECT_EQ(grid->GetWidthColumn(1), c.width);
        // Each drag ends in exactly the two host calls LetWidthColumn makes, the old width and
        // then the new one.
        EXPECT_EQ(host.calls.size(), 2);
        // Editors follow the border: column 2's editor plus gutterWidth sits one pixel past the
        // new edge, dataLeft + 141 in the 140 case.
        EXPECT_EQ(grid->editor(2)->x() + grid->gutterWidth(), grid->dataLeft() + c.width + 1);
    }
}

TEST_F(ListEdit, TypingReachesTheCellAtOnceAndNotesTheChangeForUndo)
{
    clickCell(2, 2);
    // Each keystroke writes the cell straight away; while the edit is open cellChange and
    // cellChangeToolTip hold "2" and pending is false.
    type("ab");
    EXPECT_EQ(grid->GetItem(2, 2), "ab");
    EXPECT_EQ(host.cellChange, "2");
    EXPECT_EQ(host.cellChangeToolTip, "2");
    EXPECT_FALSE(host.pending);
    key(Qt::Key_Backspace);
    EXPECT_EQ(grid->GetItem(2, 2), "a");
    // Leaving the cell records the change once and clears the position.
    key(Qt::Key_Tab);
    // An entry reads address, old text, '>' and new text. Cell 2,2 went from "2,2" to "a", and the
    // intermediate "ab" is not recorded.
    EXPECT_EQ(host.calls, QStringList{"PAMTITEXTCHANEUNDO 2,2 2,2>a"});
    EXPECT_EQ(host.cellChange, "");
}

TEST_F(ListEdit, ArrowKeysMarkNothingPendingAndOtherKeysDo)
{
    clickCell(2, 1);
    // Home only moves the caret, yet it marks pending; Right then clears pending and leaves
    // cellChange empty.
    key(Qt::Key_Home);
    EXPECT_TRUE(host.pending);
    key(Qt::Key_Right);
    EXPECT_FALSE(host.pending);
    EXPECT_EQ(host.cellChange, "");
    clickCell(3, 1); // no change happened: nothing to record
    EXPECT_TRUE(host.calls.isEmpty());
}

TEST_F(ListEdit, TypingStopsAtEightyCharactersButALongerStoredTextStaysWhole)
{
    grid->ChangeItem(1, 1, QString(79, QChar('x')));
    grid->ChangeItem(2, 1, QString(90, QChar('y')));
    clickCell(1, 1);
    // The cell holds 79 characters, so only "a" fits under the 80-character limit and "bc" is
    // dropped.
    key(Qt::Key_End);
    type("abc");
    EXPECT_EQ(grid->GetItem(1, 1), QString(79, QChar('x')) + "a");
    clickCell(2, 1);
    // The limit applies only to typing. A 90-character text is shown and kept whole, typing into
    // it adds nothing, and Backspace still works, leaving 89.
    EXPECT_EQ(box(1)->text().size(), 90);
    key(Qt::Key_End);
    type("z");
    EXPECT_EQ(grid->GetItem(2, 1), QString(90, QChar('y')));
    key(Qt::Key_Backspace);
    EXPECT_EQ(grid->GetItem(2, 1), QString(89, QChar('y')));
}

TEST_F(ListEdit, LineBreaksNeverReachTheCell)
{
    clickCell(1, 1);
    // Pasting "a\r\nb\r\n" strips both line breaks, and the caret is expected at position 0
    // afterwards.
    QGuiApplication::clipboard()->setText("a\r\nb\r\n");
    focusedBox()->paste();
    EXPECT_EQ(grid->GetItem(1, 1), "ab");
    EXPECT_EQ(focusedBox()->cursorPosition(), 0);
    // Setting an editor's text directly is filtered the same way and reaches column 2 of the
    // record.
    grid->editor(2)->setText("c\r\nd");
    EXPECT_EQ(grid->GetItem(1, 2), "cd");
    QGuiApplication::clipboard()->setText("e\nf");
    // With the whole text selected the paste replaces it, giving "ef" and not "abef".
    focusedBox()->selectAll();
    focusedBox()->paste();
    EXPECT_EQ(grid->GetItem(1, 1), "ef");
}

TEST_F(ListEdit, NoMainWindowBookkeepingWhileTheButtonDesignerIsShown)
{
    // While customizeVisible is set the grid still writes cells but leaves every host field alone:
    // ActiveColumn stays "1" and even Tab makes no undo entry.
    host.customizeVisible = true;
    clickCell(2, 2);
    type("q");
    key(Qt::Key_Tab);
    EXPECT_EQ(grid->GetItem(2, 2), "q"); // the cell is still written
    EXPECT_EQ(host.ActiveColumn, "1");
    EXPECT_EQ(host.cellBeforeChange, "");
    EXPECT_EQ(host.cellChange, "");
    EXPECT_FALSE(host.pending);
    EXPECT_TRUE(host.calls.isEmpty());
}

TEST_F(ListEdit, UpAndDownMoveTheSelectionAndStopAtTheEnds)
{
    QSignalSpy keys(grid, &List::KeyDown);
    clickCell(2, 3);
    // Down moves to record 3 in the same column and selects the new cell's whole text.
    key(Qt::Key_Down);
    EXPECT_EQ(grid->iSelected, 3);
    EXPECT_EQ(focusedColumn(), 3);
    EXPECT_EQ(box(3)->selectedText(), "3,3");
    key(Qt::Key_Up);
    key(Qt::Key_Up);
    EXPECT_EQ(grid->iSelected, 1);
    EXPECT_EQ(keys.count(), 0);
    key(Qt::Key_Up); // the first record: the grid reports the key instead
    EXPECT_EQ(grid->iSelected, 1);
    ASSERT_EQ(keys.count(), 1);
    // The arguments are the key code, 0, record 1 and column 3, the selection the key was pressed
    // in.
    EXPECT_EQ(keys.at(0), (QList<QVariant>{38, 0, 1, 3}));
    clickCell(5, 1);
    // Down on the last record likewise stays and is reported, taking the count to 2.
    key(Qt::Key_Down);
    EXPECT_EQ(grid->iSelected, 5);
    EXPECT_EQ(keys.count(), 2);
}

TEST_F(ListEdit, InsertAddsARecordBeforeWithCtrlAndAfterWithout)
{
    clickCell(5, 2);
    // Ctrl+Insert adds a blank before the selected record: the blank takes number 5 and stays
    // selected, and the old record 5 moves to 6.
    key(Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(grid->ListCount(), 6);
    EXPECT_EQ(grid->iSelected, 5);
    EXPECT_EQ(cells(1), (QStringList{"1,1", "2,1", "3,1", "4,1", "", "5,1"}));
    // The focus keeps column 2, while column 1's editor now shows the blank record's empty text.
    EXPECT_EQ(focusedColumn(), 2);
    EXPECT_EQ(box(1)->text(), "");
    // Plain Insert adds after the selection, so the new blank is record 6, selected, and the old
    // record 5 moves on to 7.
    key(Qt::Key_Insert);
    EXPECT_EQ(grid->iSelected, 6);
    EXPECT_EQ(cells(1), (QStringList{"1,1", "2,1", "3,1", "4,1", "", "", "5,1"}));
    EXPECT_EQ(focusedColumn(), 2);
}

TEST_F(ListEdit, InsertAddsNothingWhenTheHostRefusesMoreRecords)
{
    // Each insert asks the host once through mayAddRecord and adds nothing when refused.
    host.recordsAllowed = false;
    clickCell(3, 1);
    key(Qt::Key_Insert, Qt::ControlModifier);
    key(Qt::Key_Insert);
    EXPECT_EQ(grid->ListCount(), 5);
    EXPECT_EQ(host.calls.count("mayAddRecord"), 2);
    EXPECT_EQ(cells(1), (QStringList{"1,1", "2,1", "3,1", "4,1", "5,1"}));
}

TEST_F(ListEdit, CtrlDeleteRemovesTheRecordAndHidesTheEditors)
{
    // Two removals leave three records, so the clicked record 3 is the last.
    grid->RemoveItem(5);
    grid->RemoveItem(4);
    clickCell(3, 2);
    // Ctrl+Delete removes record 3 and hides every editor instead of moving them to another
    // record.
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(grid->ListCount(), 2);
    EXPECT_FALSE(grid->editorsShown());
    EXPECT_FALSE(grid->editor(1)->isVisible());
    EXPECT_EQ(cells(2), (QStringList{"1,2", "2,2"}));
    // A key the hidden editor still sees must not write into the record now under that number.
    clickCell(2, 1);
    key(Qt::Key_Delete, Qt::ControlModifier);
    // Record 2 goes the same way, leaving only "1,1".
    EXPECT_EQ(cells(1), (QStringList{"1,1"}));
    clickCell(1, 1);
    // Deleting the only remaining record leaves one empty record, not an empty table.
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(grid->ListCount(), 1);
    EXPECT_EQ(grid->GetItem(1, 1), "");
}

TEST_F(ListEdit, RightAndLeftWalkAcrossCellsAndRecords)
{
    clickCell(1, 2);
    // The caret must be at the end of the text before Right leaves the cell; the next cell then
    // has its whole text selected.
    key(Qt::Key_End);
    key(Qt::Key_Right);
    EXPECT_EQ(focusedColumn(), 3);
    EXPECT_EQ(grid->currentColumn(), 3);
    EXPECT_EQ(box(3)->selectedText(), "1,3");
    key(Qt::Key_End);
    key(Qt::Key_Right); // end of the last cell: the next record's first cell
    EXPECT_EQ(grid->iSelected, 2);
    EXPECT_EQ(focusedColumn(), 1);
    key(Qt::Key_Home);
    key(Qt::Key_Left); // start of the first cell: the previous record's last cell
    EXPECT_EQ(grid->iSelected, 1);
    EXPECT_EQ(focusedColumn(), 3);
    // Within a text the arrows only move the caret.
    key(Qt::Key_Home);
    key(Qt::Key_Right);
    EXPECT_EQ(focusedColumn(), 3);
    clickCell(5, 3);
    key(Qt::Key_End);
    key(Qt::Key_Right); // the last cell of the last record: nothing moves
    EXPECT_EQ(grid->iSelected, 5);
    EXPECT_EQ(focusedColumn(), 3);
}

// The keys a spreadsheet user moves with; the data area shows 12 whole records of 40.
TEST_F(ListEdit, CtrlHomeCtrlEndAndThePageKeysMoveTheSelectionInItsColumn)
{
    // 35 more records make 40; rows 6 to 40 get column-2 text so each step can check the selected
    // text.
    grid->AddMoreThanOneRow(35);
    for (int r = 6; r <= 40; ++r)
        grid->ChangeItem(r, 2, QString("%1,2").arg(r));
    QSignalSpy reported(grid, &List::KeyDown);
    clickCell(2, 2);
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int record;
        int topOffset;
    };
    // PageDown moves 12 records and scrolls 12 * 16 = 192 pixels: from 2 to 14 at -192, then to 26
    // at -384. The next page would scroll to -576 but stops at 200 - 40 * 16 = -440, so 38 is
    // selected off its screen place. PageUp from 40 lands on 28 at -440 + 192 = -248.
    const Step steps[] = {
        {Qt::Key_PageDown, Qt::NoModifier, 14, -192}, // the selection keeps its place on screen
        {Qt::Key_PageDown, Qt::NoModifier, 26, -384},
        {Qt::Key_PageDown, Qt::NoModifier, 38, -440}, // the view stops at the end of the table
        {Qt::Key_PageDown, Qt::NoModifier, 40, -440},
        {Qt::Key_PageDown, Qt::NoModifier, 40, -440},
        {Qt::Key_PageUp, Qt::NoModifier, 28, -248},
        {Qt::Key_Home, Qt::ControlModifier, 1, 0},
        {Qt::Key_PageUp, Qt::NoModifier, 1, 0},
        {Qt::Key_End, Qt::ControlModifier, 40, 200 - 40 * 16}, // the last record is the last line
        {Qt::Key_PageUp, Qt::NoModifier, 28, -248},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(QKeySequence(s.key | s.modifiers).toString().toStdString());
        key(s.key, s.modifiers);
        EXPECT_EQ(grid->iSelected, s.record);
        EXPECT_EQ(grid->topOffset(), s.topOffset);
        EXPECT_EQ(focusedColumn(), 2);
        // An editor's y is its record's top within the data area plus one: for record 14 at -192
        // that is 16 * 13 - 192 + 1 = 17.
        EXPECT_EQ(grid->editor(2)->y(), 16 * (s.record - 1) + s.topOffset + 1);
        EXPECT_EQ(box(2)->selectedText(), QString("%1,2").arg(s.record));
    }
    // Only the Ctrl presses reach the window, which leaves the modifier keys alone.
    EXPECT_EQ(reportedKeys(reported), (QList<int>{17, 17}));
    // No move wrote into the cell it left.
    EXPECT_EQ(grid->GetItem(2, 2), "2,2");
}

TEST_F(ListEdit, TabAndShiftTabWalkTheCellsAndStayInTheGrid)
{
    QSignalSpy reported(grid, &List::KeyDown);
    clickCell(4, 2);
    struct Step {
        Qt::KeyboardModifiers modifiers;
        int record;
        int column;
    };
    // From 4,2, Tab goes to 4,3 then wraps to 5,1. Shift+Tab wraps back to 4,3 and on to 4,2. Tab
    // at 5,3 has no next cell and stays.
    const Step steps[] = {
        {Qt::NoModifier, 4, 3},    {Qt::NoModifier, 5, 1}, // on into the next record
        {Qt::ShiftModifier, 4, 3}, {Qt::ShiftModifier, 4, 2}, {Qt::NoModifier, 4, 3}, {Qt::NoModifier, 5, 1},
        {Qt::NoModifier, 5, 2},    {Qt::NoModifier, 5, 3},    {Qt::NoModifier, 5, 3}, // the last cell of the table:
                                                                                      // nothing moves
    };
    for (const Step& s : steps) {
        key(Qt::Key_Tab, s.modifiers);
        EXPECT_EQ(grid->iSelected, s.record);
        EXPECT_EQ(focusedColumn(), s.column);
        EXPECT_EQ(grid->currentColumn(), s.column);
    }
    clickCell(1, 1);
    key(Qt::Key_Tab, Qt::ShiftModifier); // the first cell of the table
    EXPECT_EQ(grid->iSelected, 1);
    EXPECT_EQ(focusedColumn(), 1);
    // Three reports match the three Shift+Tab presses, including the one at the first cell, so
    // plain Tab is not reported. Column 3's texts survive the walk.
    EXPECT_EQ(reportedKeys(reported), (QList<int>{16, 16, 16}));
    EXPECT_EQ(cells(3), (QStringList{"1,3", "2,3", "3,3", "4,3", "5,3"}));
}

TEST_F(ListEdit, RightOntoADisabledColumnMakesItActiveWhileTheFocusStays)
{
    grid->DisableEdit(3);
    clickCell(2, 2);
    key(Qt::Key_End);
    // Right past the end of column 2 makes column 3 current and gives it SelectedColor and column
    // 2 SelectedRowColor. The disabled column takes no focus, so typing still goes to column 2.
    key(Qt::Key_Right);
    EXPECT_EQ(grid->currentColumn(), 3);
    EXPECT_EQ(grid->editor(3)->backColor(), grid->SelectedColor);
    EXPECT_EQ(grid->editor(2)->backColor(), grid->SelectedRowColor);
    EXPECT_EQ(focusedColumn(), 2);
}

TEST_F(ListEdit, EnterIsReportedOnceFromAnEditorAndFromTheGrid)
{
    QSignalSpy keys(grid, &List::KeyDown);
    clickCell(4, 2);
    key(Qt::Key_Return);
    ASSERT_EQ(keys.count(), 1);
    EXPECT_EQ(keys.at(0), (QList<QVariant>{13, 0, 4, 2}));
    child<QWidget>("PicScrV")->setFocus(); // the grid itself has the focus
    // A Return on the grid's own PicScrV child is reported with the same record and column, 4 and
    // 2, as the one from the editor.
    QTest::keyClick(child<QWidget>("PicScrV"), Qt::Key_Return);
    ASSERT_EQ(keys.count(), 2);
    EXPECT_EQ(keys.at(1), (QList<QVariant>{13, 0, 4, 2}));
}

TEST_F(ListEdit, KeysBringTheSelectedRecordIntoView)
{
    grid->AddMoreThanOneRow(20); // 25 records, 12.5 fit
    clickCell(12, 1);
    // Record 13 spans pixels 192 to 208 of the 200-pixel data area, so the view scrolls just
    // enough to show its bottom: 200 - 13 * 16 = -8.
    key(Qt::Key_Down);
    EXPECT_EQ(grid->iSelected, 13);
    EXPECT_EQ(grid->topOffset(), 200 - 13 * 16);
    EXPECT_EQ(grid->editor(1)->y(), 16 * 12 + grid->topOffset() + 1);
    EXPECT_EQ(focusedColumn(), 1);
}

TEST_F(ListEdit, ReleaseWhileDeleteSelectionIsShownTellsTheMainWindow)
{
    host.deleteSelectionVisible = true;
    clickCell(3, 1);
    // While deleteSelectionVisible is set, each release sends SELECTIONS; once cleared, a further
    // click adds nothing.
    EXPECT_EQ(host.calls, QStringList{"SELECTIONS"});
    // A click on a cell of the selected record lands on its editor, and counts as well.
    click(box(2), QPoint(5, 5));
    EXPECT_EQ(host.calls, (QStringList{"SELECTIONS", "SELECTIONS"}));
    host.deleteSelectionVisible = false;
    click(box(3), QPoint(5, 5));
    EXPECT_EQ(host.calls.size(), 2);
}

TEST_F(ListEdit, LosingTheFocusToAnotherControlHidesTheEditors)
{
    clickCell(2, 1);
    type("x");
    // Focus moving to another widget hides the editors, keeps record 2 selected and records the
    // open edit's undo entry, as Tab does.
    outside->setFocus();
    EXPECT_FALSE(grid->editorsShown());
    EXPECT_EQ(grid->iSelected, 2);
    EXPECT_EQ(host.calls, QStringList{"PAMTITEXTCHANEUNDO 2,1 2,1>x"});
}

TEST_F(ListEdit, EditorsAlwaysShowTheCellsTheyWriteTo)
{
    clickCell(3, 2);
    grid->AddColumn(1, 50, "new"); // the cells move right under the open editors
    // Column 3 is the old column 2, so its editor still shows "3,2", and the new column 1 is
    // empty.
    EXPECT_EQ(box(3)->text(), "3,2");
    EXPECT_EQ(box(1)->text(), "");
    grid->RemoveItem(1); // the records move up
    // The selection number stays 3 and now names the former record 4, whose text "4,1" is in
    // column 2's editor.
    EXPECT_EQ(grid->iSelected, 3);
    EXPECT_EQ(box(2)->text(), "4,1");
    // A replace under an open editor shows up in that editor at once.
    grid->FindAndReplaceText("4,1", "changed", true, true);
    EXPECT_EQ(box(2)->text(), "changed");
}

TEST_F(ListEdit, EditsWithoutATypedKeyStillMarkTheTableChanged)
{
    clickCell(2, 1);
    QGuiApplication::clipboard()->setText("pasted");
    focusedBox()->paste(); // as the editor's own menu does
    EXPECT_EQ(grid->GetItem(2, 1), "pasted");
    EXPECT_EQ(host.lblChangeStatus, "1");
    host.lblChangeStatus = "0";
    clickCell(3, 1); // selecting changes nothing
    EXPECT_EQ(host.lblChangeStatus, "0");
    // Insert and Ctrl+Delete change the table without typing, and each sets the change label
    // again.
    key(Qt::Key_Insert);
    EXPECT_EQ(host.lblChangeStatus, "1");
    host.lblChangeStatus = "0";
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(host.lblChangeStatus, "1");
}

TEST_F(ListEdit, ResizingWhileTypingKeepsTheCaretAndTheText)
{
    clickCell(2, 2);
    key(Qt::Key_End);
    type("ab");
    // The resize comes while typing is uncommitted; the caret must stay at the end, so "c" follows
    // "ab".
    grid->resize(380, 230);
    type("c");
    EXPECT_EQ(grid->GetItem(2, 2), "2,2abc");
    EXPECT_EQ(focusedColumn(), 2);
}

TEST_F(ListEdit, TheCursorShowsWhereABorderCanBeDragged)
{
    const int edge = grid->dataLeft() + 100;
    struct Case {
        QPoint at;
        Qt::CursorShape shape;
    };
    // Within one pixel either side of column 1's border the cursor is the resize shape, in the
    // data area or the header strip. Two pixels right it is not, nor on the border below the last
    // record at y = 20 + 80 + 3 = 103.
    const Case cases[] = {
        {{edge - 1, 30}, Qt::SizeHorCursor},
        {{edge + 1, 10}, Qt::SizeHorCursor}, // in the header strip too
        {{edge + 2, 30}, Qt::ArrowCursor},
        {{edge, 20 + 16 * 5 + 3}, Qt::ArrowCursor}, // below the last record
    };
    for (const Case& c : cases) {
        send(grid, QEvent::MouseMove, c.at, Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(grid->cursor().shape(), c.shape) << c.at.x() << "," << c.at.y();
    }
}

TEST_F(ListEdit, CharactersThatShareALowByteWithTheGridsKeysAreTyped)
{
    // '%', '&', '\'', '(' , '-' and '.' are Qt keys 0x25..0x2E, Cyrillic Ц, Ш and Э are
    // 0x426, 0x428 and 0x42D: none of them is an arrow, Insert or Delete.
    QSignalSpy keys(grid, &List::KeyDown);
    clickCell(3, 2);
    type("%&'(-.");
    for (const QChar c : QString::fromUtf8("ЦШЭ")) {
        // These raw events carry the character's own code as the key value, the case the comment
        // above describes.
        QKeyEvent press(QEvent::KeyPress, c.unicode(), Qt::NoModifier, QString(c));
        QApplication::sendEvent(focusedBox(), &press);
    }
    // Ctrl+. and Ctrl+- type nothing and act as no grid key, so the text ends with the Cyrillic
    // letters.
    QTest::keyClick(focusedBox(), Qt::Key_Period, Qt::ControlModifier, '.');
    QTest::keyClick(focusedBox(), Qt::Key_Minus, Qt::ControlModifier, '-');
    EXPECT_EQ(grid->iSelected, 3);
    EXPECT_EQ(grid->ListCount(), 5);
    EXPECT_EQ(grid->GetItem(3, 2), QString::fromUtf8("%&'(-.ЦШЭ"));
    EXPECT_EQ(focusedColumn(), 2);
    // Every one reaches the main window as a key (the Ctrl presses come as keys of their own).
    const auto typed = std::count_if(keys.begin(), keys.end(), [](const QList<QVariant>& k) { return k.at(0) != 17; });
    // 6 typed characters, 3 Cyrillic keys and 2 Ctrl-combined keys make 11 reports besides the
    // Ctrl presses.
    EXPECT_EQ(typed, 11);
    // The typing is either still pending or already noted by position; either satisfies the check.
    EXPECT_TRUE(host.pending || !host.cellChange.isEmpty());
}

TEST_F(ListEdit, ACommandTakesTheEditBeingTypedAndTypingOnStartsANewOne)
{
    clickCell(2, 2);
    key(Qt::Key_End);
    type("ab");
    ASSERT_TRUE(grid->pendingEdit().has_value());
    // commitEdit writes the entry from "2,2" to "2,2ab", closes the pending edit and makes "2,2ab"
    // the new before-text.
    grid->commitEdit();
    EXPECT_EQ(host.calls, QStringList{"PAMTITEXTCHANEUNDO 2,2 2,2>2,2ab"});
    EXPECT_FALSE(grid->pendingEdit().has_value());
    EXPECT_EQ(host.cellBeforeChange, "2,2ab");
    grid->commitEdit(); // nothing typed since: nothing more to record
    EXPECT_EQ(host.calls.size(), 1);
    type("c");
    key(Qt::Key_Tab);
    // The next edit starts from the committed text, so its entry runs from "2,2ab" to "2,2abc".
    EXPECT_EQ(host.calls.last(), "PAMTITEXTCHANEUNDO 2,2 2,2ab>2,2abc");
}

TEST_F(ListEdit, AGridSwitchedOffKeepsNoEditSession)
{
    // With record edits off, typing still writes the cell but no session holds a change, so
    // neither commitEdit nor Tab makes a host call.
    grid->setRecordsEdits(false);
    clickCell(3, 1);
    type("z");
    EXPECT_EQ(grid->GetItem(3, 1), "z");
    EXPECT_FALSE(grid->editSession().hasChange());
    EXPECT_FALSE(grid->pendingEdit().has_value());
    grid->commitEdit();
    key(Qt::Key_Tab);
    EXPECT_TRUE(host.calls.isEmpty());
}
