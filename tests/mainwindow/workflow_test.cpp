// A person's session from end to end: type into the grid, undo and redo, format,
// save, start a new table and open the saved one again.
#include "grid/lbltxt.h"
#include "grid/list.h"
#include "mainwindow/frmitems.h"
#include "platform/scriptedprompts.h"
#include "settings/settingsstore.h"
#include "support/shownwindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class WorkflowTest : public ShownWindowTest {
  protected:
    // Each test gets its own temporary directory for the files it saves.
    QString file(const char* name) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

} // namespace

TEST_F(WorkflowTest, TypedAndFormattedCellsSurviveUndoRedoSaveAndOpen)
{
    // A new table starts with 30 records.
    ASSERT_EQ(grid->ListCount(), 30);
    clickCell(2, 1);
    ASSERT_NE(focusedBox(), nullptr);
    QTest::keyClicks(focusedBox(), "Hello");
    EXPECT_EQ(grid->GetItem(2, 1), "Hello") << "every keystroke reaches the cell";
    QTest::keyClick(focusedBox(), Qt::Key_Down);
    // Down moves the selection to record 3, ending the edit so it is recorded for undo.
    EXPECT_EQ(grid->iSelected, 3);
    EXPECT_EQ(window->lblChangeStatus, "1");
    EXPECT_TRUE(window->cmdUndo->isEnabled());

    window->cmdUndo->click();
    EXPECT_EQ(grid->GetItem(2, 1), "");
    EXPECT_TRUE(window->cmdRedo->isEnabled());
    window->cmdRedo->click();
    EXPECT_EQ(grid->GetItem(2, 1), "Hello");

    clickCell(2, 1);
    window->cmdBold->click();
    EXPECT_TRUE(grid->GetBold(2, 1));

    // Save As gets a name without a suffix and adds ".QEL", then shows "Saved", which the queued
    // Ok answers.
    prompts.files = {Prompts::FileResult{{file("people")}, false, 0}};
    prompts.answers = {Prompts::Answer::Ok};
    window->action("saveas")->trigger();
    EXPECT_EQ(prompts.messageTexts(), QStringList{"Saved"});
    EXPECT_TRUE(QFile::exists(file("people.QEL")));
    // Right after Save As the title has no spaces inside the brackets, whereas after Open it reads
    // "[ people.QEL ]".
    EXPECT_EQ(window->windowTitle(), "Database [people.QEL]");
    EXPECT_EQ(window->lblChangeStatus, "0");

    window->cmdNew->click();
    EXPECT_EQ(grid->GetItem(2, 1), "");
    EXPECT_EQ(window->windowTitle(), "Database [ Unsaved ]");

    prompts.files = {Prompts::FileResult{{file("people.QEL")}, false, 0}};
    window->cmdOpen->click();
    EXPECT_EQ(grid->GetItem(2, 1), "Hello");
    EXPECT_TRUE(grid->GetBold(2, 1));
    EXPECT_EQ(grid->ListCount(), 30);
    EXPECT_EQ(grid->GetColumnHeader(1), "A");
    EXPECT_EQ(window->windowTitle(), "Database [ people.QEL ]");
    EXPECT_EQ(window->lblChangeStatus, "0");
    // Opening the file puts it first among the recent files.
    EXPECT_EQ(settings.recentFile(1).path, file("people.QEL").toStdString());
    // Every scripted answer must have been used; the failure message lists what was shown.
    EXPECT_EQ(prompts.unanswered, 0) << prompts.messageTexts().join(" | ").toStdString();
}

TEST_F(WorkflowTest, AnOpenedTableOfSeveralColumnsCanBeEditedInEveryColumn)
{
    grid->SetColumnHeader(1, "Name");
    // AddColumn(0, width, name) adds columns after "Name" with widths 90 and 60, so "34" lands in
    // column 3.
    grid->AddColumn(0, 90, "City");
    grid->AddColumn(0, 60, "Age");
    grid->ChangeItem(1, 3, "34");
    grid->ChangeItem(2, 2, "Zagreb");
    prompts.files = {Prompts::FileResult{{file("people")}, false, 0}};
    prompts.answers = {Prompts::Answer::Ok};
    window->action("saveas")->trigger();
    window->cmdNew->click();
    ASSERT_EQ(grid->ColumnCount(), 1);

    // file1 opens the most recent file, which is the one just saved.
    window->action("file1")->trigger();
    ASSERT_EQ(grid->ColumnCount(), 3);
    // Column widths are stored with the table, so column 2 reopens at 90.
    EXPECT_EQ(grid->GetWidthColumn(2), 90);
    clickCell(1, 3);
    ASSERT_NE(focusedBox(), nullptr);
    EXPECT_EQ(focusedBox()->text(), "34");
    QTest::keyClicks(focusedBox(), "35");
    EXPECT_EQ(grid->GetItem(1, 3), "35");
    EXPECT_EQ(grid->GetItem(2, 2), "Zagreb");
    EXPECT_EQ(prompts.unanswered, 0) << prompts.messageTexts().join(" | ").toStdString();
}
