// The history through commands that reshape the table: its entries follow records inserted or
// removed, across sorts too, and Undo and Redo (buttons and menu entries) are on only while a
// press has an entry to replay.
#include "mainwindow/editfixture.h"
#include "mainwindow/undocommands.h"

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using Answer = Prompts::Answer;

class HistoryFollowTest : public EditCommandsTest {
  protected:
    void SetUp() override
    {
        setenv("LC_ALL", "C.UTF-8", 1);
        EditCommandsTest::SetUp();
    }
    void TearDown() override { unsetenv("LC_ALL"); }

    // Records 1 to 4 of column 1 hold d, b, c, a; nothing to undo.
    void fourLetters()
    {
        for (int r = 1; r <= 4; ++r)
            grid->ChangeItem(r, 1, QString(QChar(u"dbca"[r - 1])));
        window->ClearUndoRedo();
    }

    QStringList firstSix() const
    {
        QStringList out;
        for (int r = 1; r <= 6; ++r)
            out << grid->GetItem(r, 1);
        return out;
    }

    // The buttons and the Edit menu's entries say the same.
    void expectButtons(bool undo, bool redo)
    {
        EXPECT_EQ(undoEnabled(), undo);
        EXPECT_EQ(window->action("undo")->isEnabled(), undo);
        EXPECT_EQ(redoEnabled(), redo);
        EXPECT_EQ(window->action("redo")->isEnabled(), redo);
    }
};

} // namespace

TEST_F(HistoryFollowTest, ASortIsUndoneAfterARecordIsInsertedAmongTheSortedOnes)
{
    fourLetters();
    focusCell(1, 1);
    trigger("sortatoz"); // a b c d
    focusCell(2, 1);
    trigger("InserRow"); // a _ b c d
    ASSERT_EQ(firstSix(), (QStringList{"a", "", "b", "c", "d", ""}));
    expectButtons(true, false);
    trigger("undo");
    EXPECT_EQ(firstSix(), (QStringList{"d", "", "b", "c", "a", ""})) << "the inserted record keeps its place";
    expectButtons(false, true);
    trigger("redo");
    EXPECT_EQ(firstSix(), (QStringList{"a", "", "b", "c", "d", ""}));
    expectButtons(true, false);
}

TEST_F(HistoryFollowTest, AnEditIsUndoneInItsCellAfterARecordIsInsertedAboveIt)
{
    fourLetters();
    typeIntoCell(3, 1, "typed");
    focusCell(1, 1);
    trigger("InserRow"); // the edited record is now record 4
    expectButtons(true, false);
    trigger("undo");
    EXPECT_EQ(firstSix(), (QStringList{"", "d", "b", "c", "a", ""}));
    trigger("redo");
    EXPECT_EQ(grid->GetItem(4, 1), "typed");
}

TEST_F(HistoryFollowTest, AnEditBeforeASortIsUndoneInItsCellAfterARecordIsInserted)
{
    fourLetters();
    typeIntoCell(2, 1, "bb"); // d bb c a
    focusCell(1, 1);
    trigger("sortatoz"); // a bb c d
    focusCell(3, 1);
    trigger("InserRow"); // a bb _ c d
    trigger("undo");
    EXPECT_EQ(firstSix(), (QStringList{"d", "bb", "", "c", "a", ""}));
    expectButtons(true, true);
    trigger("undo");
    EXPECT_EQ(firstSix(), (QStringList{"d", "b", "", "c", "a", ""}));
    expectButtons(false, true);
    trigger("redo");
    trigger("redo");
    EXPECT_EQ(firstSix(), (QStringList{"a", "bb", "", "c", "d", ""}));
}

TEST_F(HistoryFollowTest, AStepWhoseRecordIsGoneLeavesUndoOffWhenNothingElseIsLeft)
{
    fourLetters();
    typeIntoCell(3, 1, "typed");
    focusCell(3, 1);
    grid->RemoveItem(3); // as the grid's Ctrl+Delete does: not recorded, the history kept
    expectButtons(false, false);
    typeIntoCell(1, 1, "first");
    typeIntoCell(2, 1, "second");
    grid->RemoveItem(2);
    expectButtons(true, false); // the first edit is still there to undo
    trigger("undo");
    EXPECT_EQ(grid->GetItem(1, 1), "d");
    expectButtons(false, true);
    trigger("redo");
    EXPECT_EQ(grid->GetItem(1, 1), "first");
    expectButtons(true, false); // the lost edit is no step to redo
}

namespace {

using Table = std::vector<std::vector<std::string>>;

// The texts of the table without the records and columns that hold none: what the steps
// recorded in the history take back, whatever empty records and columns came in between.
Table textsOf(const List& grid)
{
    std::vector<bool> columnUsed(static_cast<std::size_t>(grid.ColumnCount()), false);
    for (int r = 1; r <= grid.ListCount(); ++r) {
        for (int c = 1; c <= grid.ColumnCount(); ++c)
            columnUsed[static_cast<std::size_t>(c - 1)] =
                columnUsed[static_cast<std::size_t>(c - 1)] || !grid.GetItem(r, c).isEmpty();
    }
    Table out;
    for (int r = 1; r <= grid.ListCount(); ++r) {
        std::vector<std::string> record;
        bool any = false;
        for (int c = 1; c <= grid.ColumnCount(); ++c) {
            if (!columnUsed[static_cast<std::size_t>(c - 1)])
                continue;
            record.push_back(grid.GetItem(r, c).toStdString());
            any = any || !record.back().empty();
        }
        if (any)
            out.push_back(record);
    }
    return out;
}

} // namespace

// Random commands, recorded or not, then every step undone and redone: the table comes back
// to where it started and to where it ended.
TEST_F(HistoryFollowTest, RandomCommandsAreUndoneToTheStartAndRedoneToTheEnd)
{
    fill({"A", "B", "C"});
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        const auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
        window->ClearUndoRedo();
        const Table start = textsOf(*grid);
        std::string steps;
        int recorded = 0;
        for (int step = 0; step < 12; ++step) {
            const int records = grid->ListCount();
            const int columns = grid->ColumnCount();
            // Five steps fill the history: after them only steps it does not record.
            int kind = recorded < undo::History::SlotCount ? pick(0, 9) : pick(0, 2);
            if (kind == 7 && recorded > undo::History::SlotCount - 2)
                kind = 0; // Add Record and the edit of its record are two steps
            switch (kind) {
            case 0:
                focusCell(pick(1, records), 1);
                trigger("InserRow");
                steps += " insert";
                break;
            case 1: {
                // An empty record goes, as the grid's Ctrl+Delete takes it.
                for (int r = records; r >= 1 && records > 1; --r) {
                    bool empty = true;
                    for (int c = 1; c <= columns && empty; ++c)
                        empty = grid->GetItem(r, c).isEmpty();
                    if (empty) {
                        grid->RemoveItem(r);
                        steps += " remove";
                        break;
                    }
                }
                break;
            }
            case 2:
                focusCell(pick(1, records), pick(1, columns));
                prompts.inputs = {QString("I%1").arg(step)};
                trigger("insertcolumn");
                steps += " insertcolumn";
                break;
            case 3:
            case 4:
                typeIntoCell(pick(1, records), pick(1, columns), QString("e%1").arg(step));
                steps += " edit";
                ++recorded;
                break;
            case 5:
                focusCell(pick(1, records), pick(1, columns));
                trigger(pick(0, 1) == 0 ? "sortatoz" : "sortztoa");
                steps += " sort";
                ++recorded; // at most: a sort that moves nothing is not recorded
                break;
            case 6:
                grid->FindAndReplaceText(QString::number(pick(1, 9)), QString("r%1").arg(step), true, false);
                steps += " replaceall";
                ++recorded;
                break;
            case 7:
                trigger("AddRow");
                typeIntoCell(grid->ListCount(), 1, QString("a%1").arg(step));
                steps += " addrecord";
                recorded += 2;
                break;
            case 8:
                focusCell(pick(1, records), pick(1, columns));
                trigger("Copy");
                focusCell(pick(1, records), pick(1, columns));
                trigger("paste");
                steps += " paste";
                ++recorded;
                break;
            default:
                prompts.inputs = {QString("N%1").arg(step)};
                trigger("AddColumn");
                steps += " addcolumn";
                ++recorded;
                break;
            }
        }
        SCOPED_TRACE("seed " + std::to_string(seed) + ":" + steps);
        const Table end = textsOf(*grid);
        for (int press = 0; press < 2 * undo::History::SlotCount && undoEnabled(); ++press)
            trigger("undo");
        ASSERT_EQ(textsOf(*grid), start);
        EXPECT_EQ(window->action("undo")->isEnabled(), undoEnabled());
        for (int press = 0; press < 2 * undo::History::SlotCount && redoEnabled(); ++press)
            trigger("redo");
        ASSERT_EQ(textsOf(*grid), end);
        EXPECT_EQ(window->action("redo")->isEnabled(), redoEnabled());
        EXPECT_FALSE(redoEnabled());
        // A deleted record cannot come back: the history is cleared, and the next round starts here.
        focusCell(pick(1, grid->ListCount()), 1);
        prompts.answers = {Answer::Yes};
        trigger("deleterow");
        EXPECT_FALSE(undoEnabled());
        EXPECT_FALSE(window->action("undo")->isEnabled());
    }
}
