#include "table/cellstore.h"
#include "table/tablechange.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What a listener was told, one line each: "begin", "end", or the change's kind and place.
struct Transcript {
    std::vector<std::string> lines;

    ChangeListener listener()
    {
        ChangeListener l;
        l.begin = [this] { lines.push_back("begin"); };
        l.change = [this](const TableChange& c) {
            lines.push_back(std::to_string(static_cast<int>(c.kind)) + " " + std::to_string(c.record) + " " +
                            std::to_string(c.column) + " " + std::to_string(c.count));
        };
        l.end = [this] { lines.push_back("end"); };
        return l;
    }
};

std::string cellChanged(int record, int column)
{
    return std::to_string(static_cast<int>(TableChange::Kind::CellChanged)) + " " + std::to_string(record) + " " +
           std::to_string(column) + " 0";
}

std::string recordsInserted(int record, int count)
{
    return std::to_string(static_cast<int>(TableChange::Kind::RecordsInserted)) + " " + std::to_string(record) + " 0 " +
           std::to_string(count);
}

} // namespace

TEST(ChangeStream, ATransactionBracketsItsChangesAndAChangeAloneComesWithoutBrackets)
{
    CellStore store;
    Transcript heard;
    store.listen(heard.listener());
    store.setCell(1, 1, Cell{"alone"});
    {
        const CellStore::Batch outer(store);
        store.addRows(2);
        {
            const CellStore::Batch inner(store);
            store.setCell(3, 1, Cell{"inner"});
        }
        store.setCell(2, 1, Cell{"outer"});
        EXPECT_TRUE(store.batchOpen());
    }
    EXPECT_FALSE(store.batchOpen());
    EXPECT_EQ(heard.lines, (std::vector<std::string>{cellChanged(1, 1), "begin", recordsInserted(2, 2),
                                                     cellChanged(3, 1), cellChanged(2, 1), "end"}));
}

TEST(ChangeStream, ATransactionWithoutChangesIsNotTold)
{
    CellStore store;
    store.setCell(1, 1, Cell{"same"});
    Transcript heard;
    store.listen(heard.listener());
    {
        const CellStore::Batch batch(store);
        store.setCell(1, 1, Cell{"same"});
        store.addRows(0);
    }
    EXPECT_TRUE(heard.lines.empty());
}

TEST(ChangeStream, AListenerThatJoinsDuringATransactionIsToldItsBeginFirst)
{
    CellStore store;
    Transcript early;
    Transcript late;
    Transcript beforeAnyChange;
    store.listen(early.listener());
    {
        const CellStore::Batch batch(store);
        store.listen(beforeAnyChange.listener());
        store.setCell(1, 1, Cell{"a"});
        store.listen(late.listener());
        store.setCell(1, 1, Cell{"b"});
    }
    EXPECT_EQ(early.lines, (std::vector<std::string>{"begin", cellChanged(1, 1), cellChanged(1, 1), "end"}));
    EXPECT_EQ(beforeAnyChange.lines, early.lines);
    EXPECT_EQ(late.lines, (std::vector<std::string>{"begin", cellChanged(1, 1), "end"}));
}

TEST(ChangeStream, OnePerTransactionAndEachChangeReadTheSameStream)
{
    CellStore store;
    std::vector<TableChange::Kind> once;
    std::vector<TableChange::Kind> each;
    store.listen(onePerTransaction([&](const TableChange& c) { once.push_back(c.kind); }));
    store.listen(eachChange([&](const TableChange& c) { each.push_back(c.kind); }));
    store.setCell(1, 1, Cell{"x"});
    {
        const CellStore::Batch batch(store);
        store.addRows(1);
        store.setCell(2, 1, Cell{"y"});
    }
    using K = TableChange::Kind;
    EXPECT_EQ(once, (std::vector{K::CellChanged, K::TableReplaced}));
    EXPECT_EQ(each, (std::vector{K::CellChanged, K::RecordsInserted, K::CellChanged}));
}

// The cells before they change go to one listener, told before each change with the cell as it was.
TEST(ChangeStream, OneListenerAtATimeTakesTheCellsBeforeTheyChange)
{
    CellStore store;
    store.appendColumn(100, "B");
    store.setCell(1, 1, Cell{"old", 0x0000FF, true});
    std::vector<std::string> taken;
    ChangeListener taker;
    taker.cellChanging = [&](int record, int column, const CellView& before) {
        taken.push_back(std::to_string(record) + "," + std::to_string(column) + " " + std::string(before.Text) +
                        (before.Bold ? " bold" : ""));
    };
    taker.change = [&](const TableChange&) { taken.push_back("changed"); };
    const int id = store.listen(taker);
    ASSERT_NE(id, 0);
    EXPECT_EQ(store.listen(taker), 0) << "a second taker is refused";

    store.setCell(1, 1, Cell{"new"});
    CellStore::RecordCells cells;
    cells[2] = Cell{"two"};
    store.writeRecord(1, cells);
    EXPECT_EQ(taken, (std::vector<std::string>{"1,1 old bold", "changed", "1,1 new", "1,2 ", "changed"}));

    store.unlisten(id);
    taken.clear();
    store.setCell(1, 1, Cell{"unheard"});
    EXPECT_TRUE(taken.empty());
    EXPECT_NE(store.listen(taker), 0) << "once the first left, another may take the cells";
}
