/*
 * Tests sorting whole records by the current column with Sort A to Z and Sort Z to A, started from
 * actions, from shortcuts and from the command-line tool. The tests compare case-blind, keep ties
 * in their order, put numbers in value order and leave empty cells last. They also check that
 * formats and the current cell move with their record, and that a sort is one undo entry in the
 * five-slot ring. Both fixtures set LC_ALL to C.UTF-8 before the base SetUp and clear the undo
 * history after filling, so each test starts in a known locale with no undo entries.
 */
#include "dbfile/dbformat.h"
#include "dbfile/dbwriter.h"
#include "grid/lbltxt.h"
#include "mainwindow/editfixture.h"
#include "mainwindow/undocommands.h"
#include "support/shownwindow.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Collects the texts of records 1 through records in one 1-based column; records past the filled
// ones come back as empty strings, which lets tests check that blank rows stay below the sorted
// ones.
QStringList columnTexts(const List& grid, int column, int records)
{
    QStringList out;
    for (int r = 1; r <= records; ++r)
        out << grid.GetItem(r, column);
    return out;
}

// A shown window on a table of fruit: Name and Qty, five records filled of thirty.
class SortCommandsTest : public ShownWindowTest {
  protected:
    void SetUp() override
    {
        // The order of texts depends on the locale; the tests read in the root collation.
        setenv("LC_ALL", "C.UTF-8", 1);
        // The base SetUp runs after setenv so the window is built while the C locale is in force.
        ShownWindowTest::SetUp();
        grid->SetColumnHeader(1, "Name");
        grid->AddColumn(0, 100, "Qty");
        // The names mix case and hold a pair that differs only in case, and the quantities mix a
        // negative, a decimal and an empty cell, so text order and value order give different
        // results.
        const QStringList names = {"pear", "Apple", "fig", "apple", "banana"};
        const QStringList quantities = {"10", "2", "-1", "2.5", ""};
        for (int r = 1; r <= 5; ++r) {
            grid->ChangeItem(r, 1, names[r - 1]);
            grid->ChangeItem(r, 2, quantities[r - 1]);
        }
        // Record 2 ("Apple") gets bold and a colour so that tests can follow its format through a
        // sort.
        grid->SetBold(2, 1, true);
        grid->SetColor(2, 1, 0x0000FF);
        // Clearing after the fills keeps them out of the history, so the newest entry after a
        // test's first sort is that sort.
        window->ClearUndoRedo();
        // Starting from "0" makes the sort's own change mark visible as "1".
        window->lblChangeStatus = "0";
    }
    void TearDown() override { unsetenv("LC_ALL"); }

    // Shows what the current record's edit box holds in a column, which follows the current cell
    // after it moves.
    QString editorText(int column) const { return grid->editor(column)->Text(); }
};

} // namespace

TEST_F(SortCommandsTest, SortAToZAndZToAMoveWholeRecordsByTheCurrentColumn)
{
    clickCell(3, 2); // fig, -1
    window->action("sortatoz")->trigger();
    // Value order puts -1 < 2 < 2.5 < 10; a text order would have put "10" before "2". Banana's
    // empty quantity goes after all of them, and the unfilled record 6 stays empty.
    EXPECT_EQ(columnTexts(*grid, 2, 6), (QStringList{"-1", "2", "2.5", "10", "", ""}));
    EXPECT_EQ(columnTexts(*grid, 1, 6), (QStringList{"fig", "Apple", "apple", "pear", "banana", ""}));
    EXPECT_TRUE(grid->GetBold(2, 1)) << "the format goes with its record";
    EXPECT_EQ(grid->GetColor(2, 1), 0x0000FFU);
    EXPECT_FALSE(grid->GetBold(3, 1));
    // Fig was record 3 and is now record 1, so the selection index moved with it.
    EXPECT_EQ(grid->iSelected, 1) << "the current cell follows its record";
    EXPECT_EQ(grid->currentColumn(), 2);
    EXPECT_EQ(editorText(1), "fig");
    EXPECT_EQ(window->lblChangeStatus, "1");
    const undo::History& h = window->undoCommands().history();
    // The newest slot, at the history pointer, has to be the sort's entry and not a cell edit.
    EXPECT_EQ(undo::kindText(h.slot(h.pointer()).kind), "sortrecords");
    EXPECT_TRUE(window->cmdUndo->isEnabled());

    // Case ignored, the tie "Apple", "apple" keeps its order; empty cells stay last.
    clickCell(1, 1);
    window->action("sortztoa")->trigger();
    // Descending and case-blind: pear, fig, banana, then the tied "Apple" and "apple" in the order
    // the first sort left them (records 2 and 3).
    EXPECT_EQ(columnTexts(*grid, 1, 6), (QStringList{"pear", "fig", "banana", "Apple", "apple", ""}));
    EXPECT_EQ(columnTexts(*grid, 2, 5), (QStringList{"10", "-1", "", "2", "2.5"}));
    // Fig, the current record before the sort, is now second.
    EXPECT_EQ(grid->iSelected, 2);
    EXPECT_EQ(editorText(1), "fig");
}

TEST_F(SortCommandsTest, TheShortcutsSortFromACellAndClashWithNoOtherKey)
{
    // The focus is in the cell editor of record 4 ("apple"), so the shortcut has to reach the
    // window from a focused text box.
    clickCell(4, 1); // apple
    QTest::keySequence(QApplication::focusWidget(), QKeySequence("Alt+Shift+A"));
    EXPECT_EQ(columnTexts(*grid, 1, 5), (QStringList{"Apple", "apple", "banana", "fig", "pear"}));
    // After the ascending sort "apple" follows its tie partner "Apple" to record 2; the Z-to-A
    // sort below moves it to record 5.
    EXPECT_EQ(grid->iSelected, 2);
    QTest::keySequence(QApplication::focusWidget(), QKeySequence("Alt+Shift+Z"));
    EXPECT_EQ(columnTexts(*grid, 1, 5), (QStringList{"pear", "fig", "banana", "Apple", "apple"}));
    EXPECT_EQ(grid->iSelected, 5);

    // No other entry has the keys, and a text box has no editing key of its own on them.
    QList<QKeySequence> keys;
    // Gathers the shortcut of every action under the window; a count of 1 below means only the
    // sort action itself carries its key.
    for (const QAction* a : window->findChildren<QAction*>()) {
        if (!a->shortcut().isEmpty())
            keys << a->shortcut();
    }
    for (const char* entry : {"sortatoz", "sortztoa"}) {
        SCOPED_TRACE(entry);
        const QKeySequence key = window->action(entry)->shortcut();
        EXPECT_EQ(keys.count(key), 1);
        // Walks the StandardKey enum as integers from HelpContents to Cancel, asking the
        // platform's bindings for each one.
        for (int standard = QKeySequence::HelpContents; standard <= QKeySequence::Cancel; ++standard)
            EXPECT_FALSE(QKeySequence::keyBindings(QKeySequence::StandardKey(standard)).contains(key)) << standard;
    }
}

TEST_F(SortCommandsTest, TheToolSortsAFileAsTheProgramSortsAndSavesIt)
{
    QTemporaryDir dir;
    // The fixture's table is written to in.QEL and copied byte for byte to saved.QEL. The window
    // then sorts and saves the copy while the tool sorts in.QEL, so both start from identical
    // bytes.
    const std::string in = dir.filePath("in.QEL").toStdString();
    const std::string saved = dir.filePath("saved.QEL").toStdString();
    const std::string out = dir.filePath("out.QEL").toStdString();
    dbfile::WriteOptions options;
    options.password = std::string(dbfile::NoPasswordSentinel);
    ASSERT_TRUE(dbfile::writeDatabase(in, grid->store(), options).ok);
    std::filesystem::copy_file(in, saved);
    // Queues one file result for the Open dialog's prompt, so cmdOpen loads saved.QEL without a
    // real dialog.
    prompts.files = {Prompts::FileResult{{QString::fromStdString(saved)}, false, 0}};
    window->cmdOpen->click();
    clickCell(2, 2);
    window->action("sortztoa")->trigger();
    window->Save();
    // Confirms that the window sorted descending by quantity: pear's 10 is the largest value.
    ASSERT_EQ(grid->GetItem(1, 1), "pear");

    // The paths are quoted for the shell, and the tool is given the same column (2) and direction
    // as the window's sort.
    const std::string command = std::string(QEL_TOOL) + " sort \"" + in + "\" \"" + out + "\" --column 2 --descending";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // Reads a whole file into a string so the two outputs can be compared byte for byte.
    const auto bytes = [](const std::string& file) {
        std::ifstream f(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    // Equal bytes show that the tool and the window produce the same order and the same file
    // format.
    EXPECT_EQ(bytes(out), bytes(saved));
}

// A large sort reports on the progress panel, which goes down again at the end with its
// caption as it was.
TEST_F(SortCommandsTest, ALargeSortShowsItsProgress)
{
    // Grows the table to 40000 records and fills column 2 from 39999 down to 0 straight in the
    // store, so an ascending sort has to reverse every record.
    grid->AddMoreThanOneRow(40000 - grid->ListCount());
    for (int r = 1; r <= 40000; ++r)
        grid->store().setCell(r, 2, Cell{std::to_string(40000 - r)});
    clickCell(1, 2);
    window->workPanelDelayMs = 0; // the panel shows from the first report on
    const QString restingCaption = window->PleaseWaitCaption->text();
    QStringList seen;
    // Each progress report records the caption, the value and whether the panel is visible at that
    // moment, so the panel's state at each step is checked and not only at the end.
    QObject::connect(window->ProgressBar1, &QProgressBar::valueChanged, [&](int value) {
        seen << QString("%1 %2 %3")
                    .arg(window->PleaseWaitCaption->text())
                    .arg(value)
                    .arg(window->PleaseWait->isVisible() ? "shown" : "hidden");
    });
    window->action("sortatoz")->trigger();
    EXPECT_EQ(grid->GetItem(1, 2), "0");
    // The ascending sort compares these texts by value; in text order "9999" would land after
    // "39999".
    EXPECT_EQ(grid->GetItem(40000, 2), "39999");
    // The start; the first half of the records, read on this thread, at 16,384 of them; the end.
    EXPECT_EQ(seen, (QStringList{"Sorting records... 0 shown", "Sorting records... 81 shown",
                                 "Sorting records... 100 shown"}));
    EXPECT_TRUE(window->PleaseWait->isHidden());
    EXPECT_EQ(window->PleaseWaitCaption->text(), restingCaption);
    // The current cell started on record 1, which held "39999", and ends with that record at
    // 40000.
    EXPECT_EQ(grid->iSelected, 40000);
    // The view went with it: the current record's editors show inside the grid.
    ASSERT_TRUE(grid->editorsShown());
    // The editor's top edge in grid coordinates falls between 0 and the grid's height only if the
    // grid scrolled to the moved record.
    const int top = grid->editor(2)->mapTo(grid, QPoint(0, 0)).y();
    EXPECT_GT(top, 0);
    EXPECT_LT(top, grid->height());
    EXPECT_EQ(grid->editor(2)->Text(), "39999");
}

namespace {

// Fills records 1 to 4 of the base fixture's first column with d, b, c, a, one letter each, and
// leaves the rest empty, for undo and redo checks.
class SortUndoTest : public EditCommandsTest {
  protected:
    void SetUp() override
    {
        setenv("LC_ALL", "C.UTF-8", 1);
        EditCommandsTest::SetUp();
        for (int r = 1; r <= 4; ++r)
            grid->ChangeItem(r, 1, QString(QChar(u"dbca"[r - 1])));
        window->ClearUndoRedo();
    }
    void TearDown() override { unsetenv("LC_ALL"); }

    QStringList firstFive() const { return columnTexts(*grid, 1, 5); }
};

} // namespace

TEST_F(SortUndoTest, UndoPutsTheOrderBackInOneStepAndRedoSortsAgain)
{
    // Replaces "a" with "e" as an undo entry of its own before the sort, so two steps can be taken
    // back in turn.
    typeIntoCell(4, 1, "e");
    focusCell(4, 1);
    trigger("sortatoz");
    EXPECT_EQ(firstFive(), (QStringList{"b", "c", "d", "e", ""}));
    EXPECT_EQ(grid->iSelected, 4);

    // One undo takes back the whole sort. The typed "e" remains, so the table still counts as
    // changed.
    window->cmdUndo->click();
    EXPECT_EQ(firstFive(), (QStringList{"d", "b", "c", "e", ""}));
    EXPECT_EQ(grid->iSelected, 4) << "the current cell goes back with its record";
    EXPECT_EQ(window->lblChangeStatus, "1");
    window->cmdUndo->click();
    EXPECT_EQ(firstFive(), (QStringList{"d", "b", "c", "a", ""})) << "the edit before the sort, at its own cell";

    // Redo replays the typing first and then the sort, and the second step empties the redo side.
    window->cmdRedo->click();
    EXPECT_EQ(firstFive(), (QStringList{"d", "b", "c", "e", ""}));
    window->cmdRedo->click();
    EXPECT_EQ(firstFive(), (QStringList{"b", "c", "d", "e", ""}));
    EXPECT_FALSE(window->cmdRedo->isEnabled());
}

TEST_F(SortUndoTest, RecordsAddedAfterASortStayAtTheEndWhenItIsUndone)
{
    focusCell(1, 1);
    trigger("sortatoz");
    // The base table has 30 records, so the appended record is number 31.
    grid->AddRow(QString(), 0); // appended, as the grid's Insert key does on the last record
    grid->ChangeItem(31, 1, "added");
    window->cmdUndo->click();
    // The undo puts only the sorted records 1 to 4 back in their old order, leaving record 31 and
    // its text in place; redo does the same the other way.
    EXPECT_EQ(firstFive(), (QStringList{"d", "b", "c", "a", ""}));
    EXPECT_EQ(grid->GetItem(31, 1), "added");
    window->cmdRedo->click();
    EXPECT_EQ(firstFive(), (QStringList{"a", "b", "c", "d", ""}));
    EXPECT_EQ(grid->GetItem(31, 1), "added");

    // A record inserted among the sorted ones keeps its place when the sort is taken back.
    focusCell(2, 1);
    // Inserts an empty record at position 2. The undo that follows takes back the sort, not the
    // insert: the sorted records return to their old order d, b, c, a in the slots they now hold
    // (1, 3, 4 and 5), and the inserted record keeps slot 2.
    trigger("InserRow");
    window->cmdUndo->click();
    EXPECT_EQ(firstFive(), (QStringList{"d", "", "b", "c", "a"}));
}

TEST_F(SortUndoTest, TheRingOfFiveHoldsSortsLikeAnyEntry)
{
    focusCell(1, 1);
    trigger("sortztoa"); // d c b a
    for (int i = 1; i <= 5; ++i)
        typeIntoCell(6, 1, QString::number(i));
    for (int i = 1; i <= 5; ++i)
        window->cmdUndo->click();
    EXPECT_EQ(firstFive(), (QStringList{"d", "c", "b", "a", ""})) << "the sort fell out of the ring";
    EXPECT_EQ(grid->GetItem(6, 1), "");

    // Sorting an ordered table moves nothing: nothing to record or to mark.
    window->lblChangeStatus = "0";
    window->ClearUndoRedo();
    // The column already reads d c b a, so this sort moves no record.
    trigger("sortztoa");
    EXPECT_EQ(window->lblChangeStatus, "0");
    EXPECT_FALSE(window->cmdUndo->isEnabled());
}
