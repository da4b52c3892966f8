/*
 * Tests how a CellPatch, filled while a CellStore::Capture is open on a store, keeps the earlier
 * value of each cell a command replaced, and how swapCells trades those kept cells with the
 * store's current ones so that each swap flips the table between before and after the command. A
 * capture closes when it leaves its scope, and only then are the patch's completeness, cells and
 * memory checked. A shape change or passing the capture's limit leaves the patch incomplete and
 * empty, and only one capture records at a time. follow() lets a finished patch track later record
 * and column reshapes that the store's listeners report.
 */
#include "support/sametable.h"
#include "table/cellpatch.h"
#include "table/cellstore.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

namespace {

// A store of `records` records and `columns` columns; cell (r, c) holds "r,c", every
// third one bold and red.
CellStore makeTable(int records, int columns)
{
    CellStore s;
    // A new store already has one column and one record, so columns are appended from 2 and only
    // records - 1 records are added.
    for (int c = 2; c <= columns; ++c)
        s.appendColumn(100, "c" + std::to_string(c));
    s.addRows(records - 1);
    for (int r = 1; r <= records; ++r) {
        for (int c = 1; c <= columns; ++c) {
            // Marked cells get colour 0xFF and bold: (1,2) gives 3 % 3 == 0, so "1,2" is bold and
            // coloured, while (1,1) gives 2 and stays plain.
            const bool marked = (r + c) % 3 == 0;
            s.setCell(r, c, Cell{std::to_string(r) + "," + std::to_string(c), marked ? 0x000000FFU : 0, marked});
        }
    }
    return s;
}

// The ways a command writes cells: one at a time, a whole record, packed records.
struct Write {
    const char* what;
    std::function<void(CellStore&)> write;
};

// Each entry changes some cells of withEmptyRecord7's table and rewrites others unchanged, so the
// test can check that only cells that end up different are kept.
const Write writes[] = {
    {"cells one at a time",
     [](CellStore& s) {
         s.setCell(2, 1, Cell{"new"});
         // Cell (2,3) is unmarked, since 5 % 3 is 2, so only the fourth field differs; the patch
         // must keep it even though the text is equal.
         s.setCell(2, 3, Cell{"2,3", 0, false, true}); // the text stays, the format changes
         s.setCell(5, 2, Cell{});                      // emptied
         // The patch must keep "2,1", the value before the command, and not the intermediate
         // "new".
         s.setCell(2, 1, Cell{"newer"});               // a second change of one cell
         s.setCell(4, 1, s.cell(4, 1));                // no change at all
     }},
    {"whole records",
     [](CellStore& s) {
         CellStore::RecordCells row;
         // readRecord fills row by column number, so writing it back changes only columns 1 and 4;
         // (3,4) held "3,4" and is emptied.
         s.readRecord(3, row);
         row[1].Text = "x";
         row[4] = Cell{};
         s.writeRecord(3, row);
         s.readRecord(6, row);
         s.writeRecord(6, row); // written as it was
     }},
    {"packed records, on an empty record and over a filled one",
     [](CellStore& s) {
         CellStore::PackedRecords packed;
         CellStore::Packer packer;
         packer.add(2, CellView{"p", 0x00FF0000});
         packer.add(4, CellView{"q"});
         // take moves the cells added so far into packed and returns the index that place is then
         // given.
         const int index = packer.take(packed);
         // Bit k - 1 stands for column k, so 0b1010 names columns 2 and 4, the two that were
         // packed.
         s.place(7, packed, index, 0b1010); // record 7 is empty
         // All four bits are set, so columns 1 and 3 are named without being packed; their "1,1"
         // and "1,3" are emptied and must be kept too.
         s.place(1, packed, index, 0b1111); // columns 1 and 3 are emptied by it
     }},
};

// Eight records of four columns with record 7 emptied, so one packed write lands on an empty
// record.
CellStore withEmptyRecord7()
{
    CellStore s = makeTable(8, 4);
    for (int c = 1; c <= 4; ++c)
        s.setCell(7, c, Cell{});
    return s;
}

} // namespace

TEST(CellPatch, KeepsTheReplacedCellsAndSwapsThemBackAndForth)
{
    for (const Write& w : writes) {
        SCOPED_TRACE(w.what);
        CellStore store = withEmptyRecord7();
        const CellStore before = store;
        CellPatch patch;
        {
            // The capture records from here until this block ends; the patch is inspected only
            // after it has closed.
            const CellStore::Capture capture(store, patch);
            w.write(store);
        }
        const CellStore after = store;
        ASSERT_TRUE(patch.complete());
        ASSERT_FALSE(patch.empty());
        // Only cells that differ are kept, each as it was before the command.
        int differing = 0;
        for (int r = 1; r <= store.listCount(); ++r) {
            for (int c = 1; c <= store.columnCount(); ++c) {
                // Cells are compared after the whole write, so a cell written twice counts once
                // and one rewritten with its own value counts not at all.
                const bool changed = !(before.cell(r, c) == after.cell(r, c));
                differing += changed ? 1 : 0;
                EXPECT_EQ(patch.cell(r, c).has_value(), changed) << r << "," << c;
                if (changed) {
                    EXPECT_EQ(*patch.cell(r, c), before.cell(r, c)) << r << "," << c;
                }
            }
        }
        EXPECT_EQ(patch.cellCount(), static_cast<std::size_t>(differing));

        // Each swap exchanges the kept cells with the store's, so the patch then holds the after
        // values; three swaps give before, after, before.
        store.swapCells(patch);
        EXPECT_EQ(tableDifference(before, store), "");
        store.swapCells(patch);
        EXPECT_EQ(tableDifference(after, store), "");
        store.swapCells(patch);
        EXPECT_EQ(tableDifference(before, store), "");
    }
}

TEST(CellPatch, ACellChangedBackIsNotKeptAndNothingChangedKeepsNothing)
{
    CellStore store = makeTable(3, 2);
    const Cell original = store.cell(1, 2);
    // Cell (1,2) is marked, so putting it back must restore colour and bold as well for the patch
    // to drop it.
    ASSERT_TRUE(original.Bold);
    CellPatch patch;
    {
        const CellStore::Capture capture(store, patch);
        store.setCell(1, 2, Cell{"other"});
        store.setCell(1, 2, original);    // back as it was
        // (3,2) is unmarked, as 5 % 3 is 2, so this equals the stored cell.
        store.setCell(3, 2, Cell{"3,2"}); // as it is
    }
    EXPECT_TRUE(patch.complete());
    EXPECT_TRUE(patch.empty());
    EXPECT_EQ(patch.cellCount(), 0U);
}

TEST(CellPatch, ASwapIsReportedOnceAsTheWholeTable)
{
    CellStore store = makeTable(4, 2);
    CellPatch patch;
    {
        const CellStore::Capture capture(store, patch);
        store.setCell(1, 1, Cell{"a"});
        store.setCell(4, 2, Cell{"b"});
    }
    std::vector<TableChange::Kind> told;
    // onePerTransaction gives one report per transaction, so the two swapped cells arrive as a
    // single TableReplaced.
    store.listen(onePerTransaction([&](const TableChange& t) { told.push_back(t.kind); }));
    store.swapCells(patch);
    EXPECT_EQ(told, std::vector<TableChange::Kind>{TableChange::Kind::TableReplaced});
    CellPatch nothing;
    // An empty patch changes nothing, so no second report comes.
    store.swapCells(nothing);
    EXPECT_EQ(told.size(), 1U);
}

TEST(CellPatch, ACaptureLetsEverythingGoWhenTheShapeChangesOrTheLimitIsPassed)
{
    const struct {
        const char* what;
        std::function<void(CellStore&)> then;
    } cases[] = {{"a record inserted", [](CellStore& s) { s.addRow("", 2); }},
                 {"records appended", [](CellStore& s) { s.addRows(3); }},
                 {"a record removed", [](CellStore& s) { s.removeRecord(5); }},
                 {"a column inserted", [](CellStore& s) { s.insertColumn(1, 50, "i"); }},
                 {"a column removed", [](CellStore& s) { s.removeColumn(2); }},
                 {"another table", [](CellStore& s) { s = CellStore(); }},
                 {"records reordered",
                  [](CellStore& s) {
                      // Every one of the eight records moves, in reverse.
                      s.reorderRecords({8, 7, 6, 5, 4, 3, 2, 1});
                  }},
                 {"a reshape inside a batch",
                  [](CellStore& s) {
                      // A column appended inside a batch must end the capture just like one
                      // appended outside it.
                      const CellStore::Batch batch(s);
                      s.appendColumn(60, "e");
                  }},
                 {"more cells than the limit", [](CellStore& s) {
                      for (int r = 1; r <= 8; ++r) {
                          for (int c = 1; c <= 3; ++c)
                              s.setCell(r, c, Cell{"x"});
                      }
                  }}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CellStore store = makeTable(8, 3);
        CellPatch patch;
        {
            // The third argument is the capture's limit, which the last case, 24 writes over all
            // eight records and three columns, is meant to pass.
            const CellStore::Capture capture(store, patch, 200);
            store.setCell(1, 1, Cell{"changed"});
            // Each case sits between two plain cell changes, so the change before it is let go and
            // the one after it is not kept.
            c.then(store);
            store.setCell(1, 2, Cell{"after"});
        }
        // Once given up, the capture keeps nothing for the rest of its scope: the patch is
        // incomplete, empty and holds no memory.
        EXPECT_FALSE(patch.complete());
        EXPECT_TRUE(patch.empty());
        EXPECT_EQ(patch.memory(), 0U);
    }
}

TEST(CellPatch, ASwapDuringACaptureIsKeptLikeAnyChange)
{
    CellStore store = makeTable(4, 2);
    const CellStore before = store;
    CellPatch first;
    {
        const CellStore::Capture capture(store, first);
        store.setCell(1, 1, Cell{"a"});
        store.setCell(3, 2, Cell{"b"});
    }
    CellPatch second;
    {
        // The second capture sees the swap as ordinary changes: it keeps (1,1) as "a" and (3,2) as
        // "b", the values the swap replaced, and (4,1) as it was, so swapping it brings back
        // exactly those.
        const CellStore::Capture capture(store, second);
        store.swapCells(first);
        store.setCell(4, 1, Cell{"c"});
    }
    store.swapCells(second);
    EXPECT_EQ(store.cell(1, 1).Text, "a");
    EXPECT_EQ(store.cell(3, 2).Text, "b");
    EXPECT_EQ(store.cell(4, 1), before.cell(4, 1));
}

TEST(CellPatch, OneCaptureAtATime)
{
    CellStore store = makeTable(3, 2);
    CellPatch outer;
    CellPatch inner;
    {
        const CellStore::Capture first(store, outer);
        store.setCell(1, 1, Cell{"a"});
        {
            // While first is open this capture records nothing; the change made under it goes to
            // outer, which ends with three cells.
            const CellStore::Capture second(store, inner);
            store.setCell(2, 1, Cell{"b"});
        }
        store.setCell(3, 1, Cell{"c"});
    }
    EXPECT_EQ(outer.cellCount(), 3U);
    EXPECT_TRUE(inner.empty());
    // Once closed, the store keeps nothing more.
    store.setCell(3, 2, Cell{"d"});
    EXPECT_EQ(outer.cellCount(), 3U);
    EXPECT_FALSE(outer.cell(3, 2).has_value());
}

// What a replaced cell costs: its packed form (a tag byte, the text, the colour when not
// black) and a share of its record's twelve-byte run.
TEST(CellPatch, HoldsTheReplacedCellsCompactly)
{
    CellStore store = makeTable(1000, 10);
    CellPatch patch;
    {
        const CellStore::Capture capture(store, patch);
        for (int r = 1; r <= 1000; ++r) {
            for (int c = 1; c <= 10; ++c)
                store.setCell(r, c, Cell{"y"});
        }
    }
    // The middle 1 counts the comma: cell (1,2) packs as a tag byte, the three bytes of "1,2" and,
    // being marked, four colour bytes, 8 in all, while (1,1) takes 4.
    std::size_t packed = 0;
    for (int r = 1; r <= 1000; ++r) {
        for (int c = 1; c <= 10; ++c)
            packed += 1 + std::to_string(r).size() + 1 + std::to_string(c).size() + ((r + c) % 3 == 0 ? 4 : 0);
    }
    EXPECT_EQ(patch.cellCount(), 10000U);
    // Beyond the packed cells, 12 bytes for each of the 1000 records and at most 64 bytes more are
    // allowed.
    EXPECT_GE(patch.memory(), packed + 1000 * 12);
    EXPECT_LE(patch.memory(), packed + 1000 * 12 + 64);
}

TEST(CellPatch, SwappingSkipsCellsOutsideTheTable)
{
    CellStore store = makeTable(6, 4);
    const Cell kept = store.cell(1, 1);
    CellPatch patch;
    {
        const CellStore::Capture capture(store, patch);
        store.setCell(1, 1, Cell{"a"});
        store.setCell(5, 1, Cell{"b"});
        store.setCell(2, 4, Cell{"c"});
    }
    // Records and a column go without the patch following them.
    store.removeRecords(5, 2);
    // No listener feeds follow() here, so the patch still holds (5,1) and (2,4), which now lie
    // past the four records and three columns left.
    store.removeColumn(4);
    CellStore shrunk = store;
    shrunk.setCell(1, 1, kept);
    // Only (1,1) is still inside: swapping restores it and passes over the other two, and the
    // patch is expected to hold just that one cell afterwards.
    store.swapCells(patch);
    EXPECT_EQ(tableDifference(shrunk, store), "");
    EXPECT_EQ(patch.cellCount(), 1U);
}

// The kept cells follow records and columns inserted and removed after the capture, as the
// table's own cells do: swapping then gives the table before the command, reshaped alike.
TEST(CellPatch, FollowsTheTableThroughRandomReshapes)
{
    // A fixed seed makes every run draw the same tables and changes.
    std::mt19937 random(20240611);
    const auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        CellStore after = makeTable(pick(3, 12), pick(1, 6));
        CellStore before = after;
        CellPatch patch;
        {
            const CellStore::Capture capture(after, patch);
            for (int n = pick(1, 30); n > 0; --n) {
                // Texts are empty a third of the time, otherwise one of four; colour, bold and
                // italic are drawn too.
                const Cell c{pick(0, 2) == 0 ? "" : "t" + std::to_string(pick(0, 3)), pick(0, 1) == 0 ? 0U : 0x00FF00U,
                             pick(0, 1) == 1, pick(0, 3) == 1};
                after.setCell(pick(1, after.listCount()), pick(1, after.columnCount()), c);
            }
        }
        ASSERT_TRUE(patch.complete());
        // Each change in turn: a store change made of several comes as one transaction.
        after.listen(eachChange([&patch](const TableChange& t) { patch.follow(t); }));
        for (int step = pick(0, 8); step > 0; --step) {
            const int records = after.listCount();
            const int columns = after.columnCount();
            // Positions are drawn once per step and captured, so after and before get the same
            // reshape; records + 1 and columns + 1 append.
            const std::function<void(CellStore&)> reshapes[] = {
                [&, at = pick(1, records + 1)](CellStore& s) { s.addRow("", at); },
                [&, n = pick(1, 3)](CellStore& s) { s.addRows(n); },
                [&, at = pick(1, records), n = pick(1, 3)](CellStore& s) { s.removeRecords(at, n); },
                [&, at = pick(1, columns + 1)](CellStore& s) { s.insertColumn(at, 60, "i"); },
                [&, at = pick(1, columns)](CellStore& s) { s.removeColumn(at); },
            };
            const auto& reshape = reshapes[pick(0, 4)];
            reshape(after);
            // Reshaping before alike gives what undoing the captured command on the reshaped table
            // must produce.
            reshape(before);
        }
        const CellStore reshapedAfter = after;
        // The first swap must give before reshaped, the second the reshaped table after the
        // command.
        after.swapCells(patch);
        ASSERT_EQ(tableDifference(before, after), "");
        after.swapCells(patch);
        ASSERT_EQ(tableDifference(reshapedAfter, after), "");
    }
}
