// The editing commands met by a person: real clicks on the grid and typing in its
// cell editors, then Undo/Redo, formatting, the formatted clipboard and the record
// commands, with the focus still in a cell editor where a person would leave it.
#include "dbfile/dbformat.h"
#include "dbfile/dbwriter.h"
#include "grid/lbltxt.h"
#include "grid/list.h"
#include "mainwindow/filecommands.h"
#include "mainwindow/findbar.h"
#include "mainwindow/formatcommands.h"
#include "mainwindow/frmdeleteselection.h"
#include "mainwindow/frmitems.h"
#include "mainwindow/recordcommands.h"
#include "mainwindow/undocommands.h"
#include "platform/clipboard.h"
#include "platform/scriptedprompts.h"
#include "settings/settingsstore.h"
#include "support/shownwindow.h"
#include "support/tempfolder.h"
#include "table/cellstore.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

class EditingWorkflowTest : public ShownWindowTest {
  protected:
    void SetUp() override
    {
        clipboard::clear();
        ShownWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        grid->SetColumnHeader(1, "Name");
        grid->AddColumn(0, 100, "City");
        for (int r = 1; r <= 6; ++r) {
            grid->ChangeItem(r, 1, QString("n%1").arg(r));
            grid->ChangeItem(r, 2, QString("c%1").arg(r));
        }
        window->ClearUndoRedo();
    }

    // Clicks a cell and types over its text, leaving the focus in the cell editor.
    void typeInto(int record, int column, const QString& text)
    {
        clickCell(record, column);
        ASSERT_NE(focusedBox(), nullptr);
        QTest::keyClicks(focusedBox(), text);
        ASSERT_EQ(grid->GetItem(record, column), text);
    }

    // A menu shortcut pressed where the focus is.
    void press(const QKeySequence& keys)
    {
        QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : window.get();
        QTest::keySequence(target, keys);
    }
};

} // namespace

// An edit still being typed belongs to its cell: when an insertion moves the cell, Undo
// takes the edit back there and leaves the new empty cell alone.
TEST_F(EditingWorkflowTest, AnEditBeingTypedFollowsItsCellWhenRecordsOrColumnsAreInserted)
{
    typeInto(2, 2, "W");
    window->action("InserRow")->trigger();
    ASSERT_EQ(grid->GetItem(3, 2), "W");
    window->cmdUndo->click();
    EXPECT_EQ(grid->GetItem(3, 2), "c2");
    EXPECT_EQ(grid->GetItem(2, 2), "");
    window->cmdRedo->click();
    EXPECT_EQ(grid->GetItem(3, 2), "W");

    typeInto(5, 1, "X");
    QTest::keyClick(focusedBox(), Qt::Key_Insert, Qt::ControlModifier);
    ASSERT_EQ(grid->GetItem(6, 1), "X");
    window->cmdUndo->click();
    EXPECT_EQ(grid->GetItem(6, 1), "n4");
    EXPECT_EQ(grid->GetItem(5, 1), "");

    typeInto(1, 1, "Y");
    prompts.inputs = {QString("Mid")};
    window->action("insertcolumn")->trigger();
    ASSERT_EQ(grid->GetItem(1, 2), "Y");
    window->cmdUndo->click();
    EXPECT_EQ(grid->GetItem(1, 2), "n1");
    EXPECT_EQ(grid->GetItem(1, 1), "");
    EXPECT_EQ(prompts.unanswered, 0);
}

// The Insert keys record nothing: the cell editor refilled with the new empty record is
// not an edit, so Undo cannot write the old record's text into the new one.
TEST_F(EditingWorkflowTest, InsertKeysInACellEditorRecordNoEdit)
{
    clickCell(4, 1);
    QTest::keyClick(focusedBox(), Qt::Key_Insert, Qt::ControlModifier);
    ASSERT_EQ(grid->GetItem(5, 1), "n4");
    QTest::keyClick(focusedBox(), Qt::Key_Down);
    EXPECT_FALSE(window->cmdUndo->isEnabled());
    window->cmdUndo->click();
    EXPECT_EQ(grid->GetItem(4, 1), "");
    EXPECT_EQ(grid->GetItem(5, 1), "n4");
}

// Undo and Redo pressed while the cell editor still has the focus: the editor shows the
// text the cell now holds, so typing on does not bring the undone text back.
TEST_F(EditingWorkflowTest, TheFocusedCellEditorShowsWhatUndoAndRedoPutBack)
{
    typeInto(6, 2, "e");
    typeInto(5, 1, "abc");
    press(QKeySequence::Undo);
    ASSERT_EQ(grid->GetItem(5, 1), "n5");
    ASSERT_NE(focusedBox(), nullptr);
    EXPECT_EQ(focusedBox()->text(), "n5");
    EXPECT_EQ(window->TextText->text(), "n5");
    press(QKeySequence::Redo);
    ASSERT_EQ(grid->GetItem(5, 1), "abc");
    EXPECT_EQ(focusedBox()->text(), "abc");

    QTest::keyClick(focusedBox(), Qt::Key_End);
    QTest::keyClicks(focusedBox(), "d");
    QTest::keyClick(focusedBox(), Qt::Key_Down);
    press(QKeySequence::Undo);
    EXPECT_EQ(grid->GetItem(5, 1), "abc");
    press(QKeySequence::Undo);
    EXPECT_EQ(grid->GetItem(5, 1), "n5");
}

// After Replace All the text bar shows what the current cell now holds, so typing in it goes
// on from the replacement instead of writing the old text back.
TEST_F(EditingWorkflowTest, TheTextBarShowsWhatReplaceAllPutInTheCurrentCell)
{
    grid->ChangeItem(2, 1, "bravo");
    grid->ChangeItem(4, 2, "a bravo");
    clickCell(2, 1);
    ASSERT_EQ(window->TextText->text(), "bravo");
    window->cmdFind->click();
    window->Find->txttoFind->setText("bravo");
    window->Find->txttoReplace->setText("BRAVISSIMO");
    window->Find->ReplaceAll->setChecked(true);
    QTest::mouseClick(window->Find->ReplaceInList, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    ASSERT_EQ(grid->GetItem(2, 1), "BRAVISSIMO");
    ASSERT_EQ(grid->GetItem(4, 2), "a BRAVISSIMO");
    EXPECT_EQ(window->TextText->text(), "BRAVISSIMO");

    QTest::mouseClick(window->TextText, Qt::LeftButton);
    QTest::keyClick(window->TextText, Qt::Key_End);
    QTest::keyClicks(window->TextText, "X");
    EXPECT_EQ(grid->GetItem(2, 1), "BRAVISSIMOX");
}

// After an open the arrow keys work at once, and the current cell shows the start of its
// text, whatever kind of file was opened.
TEST_F(EditingWorkflowTest, AfterAnOpenTheKeysWorkAndTheCurrentCellShowsItsStart)
{
    TempFolder folder("qel-open-focus");
    const std::string longText = "d \"hi\" second line" + std::string(300, '.') + "the end";
    CellStore table;
    table.setHeader(1, "Name");
    table.addRows(2);
    table.setCell(1, 1, Cell{longText, 0, false, false, false});
    table.setCell(2, 1, Cell{"two", 0, false, false, false});
    const fs::path qel = folder.path() / "t.QEL";
    dbfile::WriteOptions options;
    options.password = std::string(dbfile::NoPasswordSentinel);
    ASSERT_TRUE(dbfile::writeDatabase(qel, table, options).ok);
    const fs::path csv = folder.path() / "t.csv";
    std::ofstream(csv) << "Name\n\""
                       << "d \"\"hi\"\" second line" + std::string(300, '.') + "the end"
                       << "\"\ntwo\n";

    const std::pair<const char*, std::function<void()>> opens[] = {
        {"Open", [&] { window->fileCommands()->openGiven(QString::fromStdString(qel.string())); }},
        {"Open CSV, Excel or SQLite",
         [&] {
             prompts.files.push_back(Prompts::FileResult{{QString::fromStdString(csv.string())}, false, 0});
             window->action("opentable")->trigger();
         }},
    };
    for (const auto& [name, open] : opens) {
        SCOPED_TRACE(name);
        window->lblChangeStatus = "0";
        open();
        QApplication::processEvents();
        ASSERT_EQ(grid->GetItem(1, 1).toStdString(), longText);
        ASSERT_NE(focusedBox(), nullptr);
        EXPECT_EQ(focusedBox()->text().toStdString(), longText);
        EXPECT_EQ(focusedBox()->cursorPosition(), 0);
        QTest::keyClick(focusedBox(), Qt::Key_Down);
        EXPECT_EQ(grid->iSelected, 2);
        grid->SelectItem(1, 1);
    }
}

// B, I, U, the colour and a formatted paste on the cell whose editor has the focus show
// in that editor at once, as they do in the drawn cell.
TEST_F(EditingWorkflowTest, FormattingTheFocusedCellShowsInItsEditor)
{
    clickCell(3, 2);
    window->cmdBold->click();
    window->cmdItalic->click();
    ASSERT_TRUE(grid->GetBold(3, 2));
    ASSERT_NE(grid->editor(2), nullptr);
    EXPECT_TRUE(grid->editor(2)->isBold());
    EXPECT_TRUE(grid->editor(2)->isItallic());
    EXPECT_FALSE(grid->editor(2)->isUnderlined());

    press(QKeySequence::Copy);
    clickCell(4, 1);
    press(QKeySequence::Paste);
    ASSERT_EQ(grid->GetItem(4, 1), "c3");
    EXPECT_TRUE(grid->editor(1)->isBold());
    press(QKeySequence::Undo);
    ASSERT_EQ(grid->GetItem(4, 1), "n4");
    ASSERT_NE(focusedBox(), nullptr);
    EXPECT_EQ(focusedBox()->text(), "n4");
    EXPECT_FALSE(grid->editor(1)->isBold());
    EXPECT_FALSE(window->formatCommands().boldShown());
}

// The bounds of Delete Selection picked by real clicks on the grid, in either order.
TEST_F(EditingWorkflowTest, DeleteSelectionTakesItsBoundsFromClicksOnTheGrid)
{
    grid->AddColumn(0, 100, "Zip");
    window->action("deleteselection")->trigger();
    frmDeleteSelection* dialog = window->recordCommands().deleteSelectionDialog();
    ASSERT_NE(dialog, nullptr);
    const auto pick = [&](QLabel* field, int record, int column) {
        QTest::mouseClick(field, Qt::LeftButton);
        EXPECT_EQ(field->toolTip(), "Select");
        clickCell(record, column);
        EXPECT_EQ(field->toolTip(), "Click to Select");
        EXPECT_FALSE(dialog->isMinimized());
    };
    pick(dialog->lblFromColumn, 1, 3);
    pick(dialog->lblToColumn, 4, 2);
    pick(dialog->lblFromRow, 5, 1);
    pick(dialog->lblToRow, 3, 3);
    EXPECT_EQ(dialog->lblFromColumn->text(), "3");
    EXPECT_EQ(dialog->lblToColumn->text(), "2");
    EXPECT_EQ(dialog->lblFromRow->text(), "5");
    EXPECT_EQ(dialog->lblToRow->text(), "3");

    prompts.answers = {Prompts::Answer::Yes};
    QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);
    ASSERT_EQ(prompts.messageTexts(),
              QStringList{"Permanently delete selection and all of it's contents ( undo disabled )?"});
    EXPECT_EQ(prompts.lastMessage()->title, "QeL Desktop");
    EXPECT_EQ(prompts.lastMessage()->buttons, Prompts::Buttons::YesNo);
    EXPECT_EQ(grid->ColumnCount(), 1);
    EXPECT_EQ(grid->GetColumnHeader(1), "Name");
    EXPECT_EQ(grid->ListCount(), 27);
    EXPECT_EQ(grid->GetItem(2, 1), "n2");
    EXPECT_EQ(grid->GetItem(3, 1), "n6");
    EXPECT_FALSE(window->cmdUndo->isEnabled());
    EXPECT_EQ(window->lblChangeStatus, "1");

    // The grid is in working order after the deletion: a click and typing reach the cell.
    typeInto(3, 1, "ok");
    EXPECT_EQ(prompts.unanswered, 0);
}

// While the dialog waits for a pick, a click on the record already selected (on its cell
// editors) picks too, and Escape brings the dialog back with the bound as it was.
TEST_F(EditingWorkflowTest, DeleteSelectionComesBackAfterAClickOnTheSelectedRecordOrEscape)
{
    window->lblChangeStatus = "0";
    window->action("deleteselection")->trigger();
    frmDeleteSelection* dialog = window->recordCommands().deleteSelectionDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->lblFromRow, Qt::LeftButton);
    clickCell(4, 1);
    ASSERT_TRUE(dialog->isVisible());
    ASSERT_EQ(dialog->lblFromRow->text(), "4");

    for (QLabel* field : {dialog->lblToColumn, dialog->lblToRow}) {
        QTest::mouseClick(field, Qt::LeftButton);
        ASSERT_FALSE(dialog->isVisible());
        QTest::mouseClick(grid->editor(2)->TXT(), Qt::LeftButton); // record 4 is still selected
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(field->toolTip(), "Click to Select");
    }
    EXPECT_EQ(dialog->lblToColumn->text(), "2");
    EXPECT_EQ(dialog->lblToRow->text(), "4");

    QTest::mouseClick(dialog->lblToRow, Qt::LeftButton);
    ASSERT_FALSE(dialog->isVisible());
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->lblToRow->text(), "4");
    EXPECT_EQ(dialog->lblToRow->toolTip(), "Click to Select");
    clickCell(6, 2); // no bound waits any more
    EXPECT_EQ(dialog->lblToRow->text(), "4");
    EXPECT_EQ(dialog->lblToColumn->text(), "2");
    EXPECT_EQ(window->lblChangeStatus, "0");
    EXPECT_EQ(prompts.unanswered, 0);
}

// Dragging the active column's border is recorded; Undo and Redo set the widths again
// without recording anything new.
TEST_F(EditingWorkflowTest, ADraggedColumnBorderIsUndoneAndRedone)
{
    clickCell(2, 1);
    const int before = grid->GetWidthColumn(1);
    const int border = grid->dataLeft() + grid->columnLeft(1) + before;
    QTest::mousePress(grid, Qt::LeftButton, Qt::NoModifier, QPoint(border, 30));
    QMouseEvent move(QEvent::MouseMove, QPointF(border + 40, 30), grid->mapToGlobal(QPointF(border + 40, 30)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid, &move);
    QTest::mouseRelease(grid, Qt::LeftButton, Qt::NoModifier, QPoint(border + 40, 30));
    const int after = grid->GetWidthColumn(1);
    ASSERT_GT(after, before);
    ASSERT_TRUE(window->cmdUndo->isEnabled());

    window->cmdUndo->click();
    EXPECT_EQ(grid->GetWidthColumn(1), before);
    window->cmdRedo->click();
    EXPECT_EQ(grid->GetWidthColumn(1), after);
    window->cmdUndo->click();
    EXPECT_EQ(grid->GetWidthColumn(1), before);
    window->cmdUndo->click();
    EXPECT_EQ(grid->GetWidthColumn(1), before) << "nothing else was recorded";
    EXPECT_FALSE(window->cmdUndo->isEnabled());
}

// The menu shortcuts act from inside a cell editor, where the text box has keys of its own.
TEST_F(EditingWorkflowTest, MenuShortcutsWorkFromACellEditor)
{
    clickCell(3, 2);
    prompts.inputs = {QString("Town")};
    press(QKeySequence("Ctrl+N"));
    EXPECT_EQ(grid->GetColumnHeader(2), "Town");
    ASSERT_FALSE(prompts.asked.empty());
    EXPECT_EQ(prompts.asked.back().message.text, "Enter New Column Name ( up to 15 characters) for City column:");
    EXPECT_EQ(prompts.asked.back().message.title, "QeL Desktop");

    clickCell(3, 2);
    prompts.answers = {Prompts::Answer::Yes};
    press(QKeySequence("Ctrl+D"));
    EXPECT_EQ(prompts.lastMessage()->text, "Permanently delete record 3 and all of it's contents ( undo disabled )?");
    EXPECT_EQ(grid->ListCount(), 29);
    EXPECT_EQ(grid->GetItem(3, 1), "n4");
    EXPECT_EQ(grid->iSelected, 3);
    EXPECT_FALSE(window->cmdUndo->isEnabled());

    clickCell(3, 1);
    press(QKeySequence("Ctrl+A"));
    EXPECT_EQ(grid->ListCount(), 30);
    EXPECT_EQ(grid->GetItem(3, 1), "n4") << "the cell's text is not selected and typed over";
    EXPECT_TRUE(window->cmdUndo->isEnabled());
    EXPECT_EQ(prompts.unanswered, 0);
}

// Redo pressed while typing ends the edit there (and then finds nothing to redo, since a new
// edit was recorded): typing on in the same cell is a new edit from the text the first one left.
TEST_F(EditingWorkflowTest, TypingOnAfterRedoEndedTheEditIsUndoneStepByStep)
{
    typeInto(5, 1, "x");
    QTest::keyClick(focusedBox(), Qt::Key_Down);
    window->cmdUndo->click();
    ASSERT_TRUE(window->cmdRedo->isEnabled());
    typeInto(3, 1, "ab");
    press(QKeySequence::Redo);
    ASSERT_EQ(grid->GetItem(5, 1), "n5");
    ASSERT_NE(focusedBox(), nullptr);
    QTest::keyClick(focusedBox(), Qt::Key_End);
    QTest::keyClicks(focusedBox(), "c");
    ASSERT_EQ(grid->GetItem(3, 1), "abc");
    QTest::keyClick(focusedBox(), Qt::Key_Down);
    window->cmdUndo->click();
    EXPECT_EQ(grid->GetItem(3, 1), "ab");
    window->cmdUndo->click();
    EXPECT_EQ(grid->GetItem(3, 1), "n3");
}
