// The grid inside the main window: what the window's commands do to the cell being edited,
// and what happens to keys when the focus moves, the window resizes or the table scrolls.
#include "grid/lbltxt.h"
#include "grid/list.h"
#include "mainwindow/frmitems.h"
#include "platform/scriptedprompts.h"
#include "settings/settingsstore.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class GridWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings.set("DatabasePassword", "Disabled");
        settings.set("frmItemsWidth", "9000");
        settings.set("frmItemsHeight", "7000");
        window = std::make_unique<frmItems>(prompts, settings);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        grid = window->List1;
    }

    QPoint cellPoint(int record, int column) const
    {
        const int x = grid->dataLeft() + grid->columnLeft(column) + grid->GetWidthColumn(column) / 2;
        const int y = 20 + 16 * (record - 1) + grid->topOffset() + 8;
        return {x, y};
    }
    void clickCell(int record, int column) { QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, cellPoint(record, column)); }
    QLineEdit* focusedBox() const { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }
    void type(const QString& text) { QTest::keyClicks(focusedBox(), text); }
    QString shown(int column) const { return grid->editor(column)->Text(); }

    ScriptedPrompts prompts;
    SettingsStore settings;
    std::unique_ptr<frmItems> window;
    List* grid = nullptr;
};

} // namespace

TEST_F(GridWindowTest, UndoRightAfterTypingTakesBackWhatWasTyped)
{
    // Pressing Undo ends the edit in the cell first, as leaving the cell would.
    clickCell(1, 1);
    type("earlier");
    clickCell(2, 1); // an entry to undo, so that Undo is enabled
    ASSERT_TRUE(window->cmdUndo->isEnabled());
    for (const bool byShortcut : {false, true}) {
        clickCell(3, 1);
        type("Hello");
        ASSERT_EQ(grid->GetItem(3, 1), "Hello");
        if (byShortcut)
            QTest::keyClick(focusedBox(), Qt::Key_Z, Qt::ControlModifier);
        else
            QTest::mouseClick(window->cmdUndo, Qt::LeftButton);
        EXPECT_EQ(grid->GetItem(3, 1), "") << "by shortcut: " << byShortcut;
        EXPECT_TRUE(!grid->editorsShown() || shown(1) == "") << "the editor must not show the undone text";
        window->cmdRedo->click();
        EXPECT_EQ(grid->GetItem(3, 1), "Hello");
        grid->ChangeItem(3, 1, QString());
    }
}

TEST_F(GridWindowTest, TheOpenEditorNeverWritesBackATextTheWindowReplaced)
{
    clickCell(2, 1);
    type("abc");
    QTest::keyClick(focusedBox(), Qt::Key_Down);
    clickCell(2, 1);
    // Undo of the edit while the edited record is selected again, then one more key in the cell.
    window->action("undo")->trigger();
    ASSERT_EQ(grid->GetItem(2, 1), "");
    ASSERT_TRUE(grid->editorsShown());
    ASSERT_NE(focusedBox(), nullptr);
    EXPECT_EQ(shown(1), "");
    type("x");
    EXPECT_EQ(grid->GetItem(2, 1), "x");
    // The new edit started from the empty cell, so its undo empties the cell again.
    QTest::keyClick(focusedBox(), Qt::Key_Down);
    window->cmdUndo->click();
    EXPECT_EQ(grid->GetItem(2, 1), "");
}

TEST_F(GridWindowTest, FormattingTheEditedCellShowsInItsEditor)
{
    clickCell(4, 1);
    type("bold");
    QTest::mouseClick(window->cmdBold, Qt::LeftButton);
    EXPECT_TRUE(grid->GetBold(4, 1));
    EXPECT_TRUE(!grid->editorsShown() || grid->editor(1)->isBold());
}
