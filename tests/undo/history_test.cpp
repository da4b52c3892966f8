#include "support/sametable.h"
#include "table/cellstore.h"
#include "table/recordorder.h"
#include "undo/history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

using undo::History;
using undo::Kind;

namespace {

// Plays a sequence of presses on a history: E records an entry (numbered e1, e2, ... in
// order), U presses Undo, R presses Redo, C clears. Spaces are ignored. Returns the
// entries replayed, e.g. "u3 u2 r2".
std::string play(History& h, const std::string& presses)
{
    std::string replayed;
    int entries = 0;
    const auto note = [&](char direction, std::optional<int> slot) {
        if (!slot)
            return;
        replayed += (replayed.empty() ? "" : " ") + std::string(1, direction) + h.slot(*slot).undoSetting.cell.Text;
    };
    for (const char press : presses) {
        switch (press) {
        case 'E':
            h.record(Kind::TextChange).undoSetting.cell.Text = std::to_string(++entries);
            break;
        case 'U':
            note('u', h.undo());
            break;
        case 'R':
            note('r', h.redo());
            break;
        case 'C':
            h.clear();
            break;
        default:
            break;
        }
    }
    return replayed;
}

struct PressCase {
    const char* presses;
    const char* replayed;
    int pointer;
    int undoCount;
    bool undoEnabled;
    bool redoEnabled;
};

class RingArithmetic : public ::testing::TestWithParam<PressCase> {};

} // namespace

TEST_P(RingArithmetic, ReplaysTheRightEntriesAndKeepsCounterPointerAndButtons)
{
    const PressCase& c = GetParam();
    History h;
    EXPECT_EQ(play(h, c.presses), c.replayed);
    EXPECT_EQ(h.pointer(), c.pointer);
    EXPECT_EQ(h.undoCount(), c.undoCount);
    EXPECT_EQ(h.undoEnabled(), c.undoEnabled);
    EXPECT_EQ(h.redoEnabled(), c.redoEnabled);
}

INSTANTIATE_TEST_SUITE_P(Presses, RingArithmetic,
                         ::testing::Values(
                             // Nothing recorded: both buttons off, the pointer at 0.
                             PressCase{"", "", 0, 0, false, false},
                             // One entry: Undo on, Redo untouched.
                             PressCase{"E", "", 1, 0, true, false},
                             // The sixth entry takes slot 1; five undos reach back to the second, then Undo is off.
                             PressCase{"EEEEEE UUUUU", "u6 u5 u4 u3 u2", 1, 5, false, true},
                             // A sixth press at the limit does nothing at all.
                             PressCase{"EEEEEE UUUUU U", "u6 u5 u4 u3 u2", 1, 5, false, true},
                             // Three entries, four undos: the fourth finds no entry, is not counted and turns Undo off.
                             PressCase{"EEE UUUU", "u3 u2 u1", 4, 3, false, true},
                             // ... then three redos replay them oldest first and put the pointer back.
                             PressCase{"EEE UUUU RRR", "u3 u2 u1 r1 r2 r3", 3, 0, true, false},
                             PressCase{"EEE UUUU RRRR", "u3 u2 u1 r1 r2 r3", 3, 0, true, false},
                             // Undo, a new entry, Redo: nothing to redo, and the button says so.
                             PressCase{"EE U E R", "u2", 2, 0, true, false},
                             // Five undos, five redos over a full ring.
                             PressCase{"EEEEE UUUUU RRRRR", "u5 u4 u3 u2 u1 r1 r2 r3 r4 r5", 5, 0, true, false},
                             // Entries undone before a new one are gone: the old fifth entry is never replayed again.
                             PressCase{"EEEEE UU E UUUUU", "u5 u4 u6 u3 u2 u1", 4, 4, false, true},
                             PressCase{"EEEEE UUUUU E UU", "u5 u4 u3 u2 u1 u6", 4, 1, false, true},
                             // Clearing empties the ring and turns both buttons off; it leaves the counter alone.
                             PressCase{"EE UU C", "u2 u1", 0, 2, false, false},
                             // ... after it, Undo finds no entry before the new one and is off.
                             PressCase{"EE UU C E U", "u2 u1 u3", 5, 1, false, true}));

TEST(History, KindsAreNamedAsTheHistoryShowsThem)
{
    EXPECT_EQ(undo::kindText(Kind::TextChange), "textchange");
    EXPECT_EQ(undo::kindText(Kind::ColumnWidth), "sirikolonu");
    EXPECT_EQ(undo::kindText(Kind::ColumnName), "columnname");
    EXPECT_EQ(undo::kindText(Kind::AddRecord), "dodared");
    EXPECT_EQ(undo::kindText(Kind::AddColumn), "dodacolumn");
    EXPECT_EQ(undo::kindText(Kind::PasteText), "pastetext");
    EXPECT_EQ(undo::kindText(Kind::SortRecords), "sortrecords");
    EXPECT_EQ(undo::kindText(Kind::None), "");
}

TEST(History, RecordingOverwritesTheWholeSlot)
{
    History h;
    for (int i = 0; i < History::SlotCount; ++i) {
        undo::Slot& s = h.record(Kind::PasteText);
        s.redoSetting.cell.Bold = true;
        s.redoTarget = {4, 2};
    }
    const undo::Slot& reused = h.record(Kind::AddRecord);
    EXPECT_EQ(h.pointer(), 1);
    EXPECT_EQ(reused.kind, Kind::AddRecord);
    EXPECT_EQ(reused.redoTarget, undo::Target{});
    EXPECT_FALSE(reused.redoSetting.cell.Bold);
}

namespace {

// One entry of each positional shape: a cell, a column, a record.
struct ShiftFixture {
    History h;
    undo::Slot* cell;
    undo::Slot* column;
    undo::Slot* record;

    ShiftFixture()
    {
        cell = &h.record(Kind::TextChange);
        cell->undoTarget = cell->redoTarget = {5, 3};
        column = &h.record(Kind::ColumnWidth);
        column->undoTarget.column = column->redoTarget.column = 3;
        record = &h.record(Kind::AddRecord);
        record->undoTarget.record = 31;
    }
};

} // namespace

TEST(History, InsertingRecordsOrColumnsMovesTheEntriesWithTheirCells)
{
    struct Case {
        const char* what;
        void (History::*change)(int, int);
        int at, count;
        undo::Target cell;
        int column, record;
    };
    const Case cases[] = {
        {"records before the cell", &History::recordsInserted, 2, 3, {8, 3}, 3, 34},
        {"a record at the cell", &History::recordsInserted, 5, 1, {6, 3}, 3, 32},
        {"a record after the cell", &History::recordsInserted, 6, 1, {5, 3}, 3, 32},
        {"a column before", &History::columnsInserted, 1, 1, {5, 4}, 4, 31},
        {"a column after", &History::columnsInserted, 4, 1, {5, 3}, 3, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShiftFixture f;
        (f.h.*c.change)(c.at, c.count);
        EXPECT_EQ(f.cell->undoTarget, c.cell);
        EXPECT_EQ(f.cell->redoTarget, c.cell);
        EXPECT_EQ(f.column->undoTarget, (undo::Target{0, c.column}));
        EXPECT_EQ(f.column->redoTarget, (undo::Target{0, c.column}));
        EXPECT_EQ(f.record->undoTarget, (undo::Target{c.record, 0}));
        EXPECT_FALSE(f.cell->lost || f.column->lost || f.record->lost);
    }
}

TEST(History, RemovingTheCellOfAnEntryMarksItLostAndMovesTheOthers)
{
    ShiftFixture f;
    f.h.recordsRemoved(4, 2); // records 4 and 5
    EXPECT_TRUE(f.cell->lost);
    EXPECT_FALSE(f.column->lost);
    EXPECT_EQ(f.record->undoTarget.record, 29);

    ShiftFixture g;
    g.h.recordsRemoved(6, 10);
    EXPECT_FALSE(g.cell->lost);
    EXPECT_EQ(g.cell->undoTarget, (undo::Target{5, 3}));
    EXPECT_EQ(g.record->undoTarget.record, 21);

    ShiftFixture k;
    k.h.columnsRemoved(1, 1);
    EXPECT_EQ(k.cell->undoTarget, (undo::Target{5, 2}));
    EXPECT_EQ(k.column->redoTarget.column, 2);
    k.h.columnsRemoved(2, 1);
    EXPECT_TRUE(k.cell->lost);
    EXPECT_TRUE(k.column->lost);
    EXPECT_FALSE(k.record->lost);
}

TEST(History, FollowsTheCellStoreThroughItsChangeReports)
{
    CellStore store;
    History h;
    store.listen(eachChange([&h](const TableChange& c) { h.follow(c); }));
    store.appendColumn(100, "B");
    store.addRows(9);
    undo::Slot& s = h.record(Kind::TextChange);
    s.undoTarget = s.redoTarget = {4, 2};

    store.addRow("", 1);           // insert before it
    store.addRow("", 0);           // append after it
    store.insertColumn(1, 50, ""); // a column before it
    EXPECT_EQ(s.undoTarget, (undo::Target{5, 3}));
    store.removeRecords(1, 2);
    EXPECT_EQ(s.undoTarget, (undo::Target{3, 3}));

    store.removeRecord(3);
    EXPECT_TRUE(s.lost);

    // Another table assigned to the store keeps the listener.
    undo::Slot& t = h.record(Kind::TextChange);
    t.undoTarget = {2, 1};
    store = CellStore();
    store.addRow("", 1);
    EXPECT_EQ(t.undoTarget.record, 3);
}

// Entries address records by position: a held sort's order follows records inserted or removed,
// and the entries on its other side follow them as that side numbers them; a reorder that is not
// recorded cannot be followed.
TEST(History, EntriesAcrossASortAreLostOnlyByAReorderNotRecorded)
{
    struct Case {
        const char* what;
        bool sortHeld;
        std::function<void(CellStore&)> change;
        bool lost;
    };
    const std::vector<Case> cases = {
        {"a record inserted among the sorted ones", true, [](CellStore& s) { s.addRow("", 10); }, false},
        {"a record removed among the sorted ones", true, [](CellStore& s) { s.removeRecord(10); }, false},
        {"records appended after the sorted ones", true, [](CellStore& s) { s.addRows(2); }, false},
        {"a record appended, then removed", true,
         [](CellStore& s) {
             s.addRow("", 0);
             s.removeRecord(11);
         },
         false},
        {"a column inserted while a sort is held", true, [](CellStore& s) { s.insertColumn(1, 50, ""); }, false},
        {"a record inserted without a sort", false, [](CellStore& s) { s.addRow("", 9); }, false},
        {"records reordered by an edit not recorded", false,
         [](CellStore& s) {
             s.reorderRecords({2, 1, 3, 4, 5, 6, 7, 8, 9, 10});
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CellStore store;
        History h;
        store.listen(eachChange([&h](const TableChange& t) { h.follow(t); }));
        store.addRows(9);
        undo::Slot& before = h.record(Kind::TextChange);
        before.undoTarget = before.redoTarget = {3, 1};
        if (c.sortHeld)
            h.record(Kind::SortRecords).order = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
        undo::Slot& after = h.record(Kind::TextChange);
        after.undoTarget = after.redoTarget = {1, 1};
        c.change(store);
        EXPECT_EQ(before.lost, c.lost);
        EXPECT_EQ(after.lost, c.lost);
        if (c.sortHeld) {
            EXPECT_EQ(h.slot(2).lost, c.lost);
        }
    }
}

namespace {

bool holdsText(const CellStore& s, const std::string& text)
{
    for (int r = 1; r <= s.listCount(); ++r) {
        for (int c = 1; c <= s.columnCount(); ++c) {
            if (s.cell(r, c).Text == text)
                return true;
        }
    }
    return false;
}

} // namespace

// Random edits of a table, told through the store's reports: a cell followed by the
// history's rule (or, through a sort, by the order the sort gave) is always found where the
// store keeps it, nothing changes unreported, and a reported cell, column or order did change.
TEST(History, ACellFollowedThroughRandomEditsIsWhereTheStoreKeepsIt)
{
    std::mt19937 random(20261213);
    const auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    for (int round = 0; round < 40; ++round) {
        CellStore store;
        for (int c = 2; c <= 5; ++c)
            store.appendColumn(100, "c" + std::to_string(c));
        store.addRows(11);
        std::optional<undo::Target> marker = undo::Target{pick(1, 12), pick(1, 5)};
        store.setCell(marker->record, marker->column, Cell{"MARK"});
        std::vector<TableChange> told;
        store.listen(onePerTransaction([&](const TableChange& t) {
            told.push_back(t);
            if (marker)
                marker = undo::followShape(*marker, t);
        }));
        for (int step = 0; step < 60; ++step) {
            const CellStore before = store;
            told.clear();
            const int records = store.listCount();
            const int columns = store.columnCount();
            std::vector<int> order;
            switch (pick(0, 10)) {
            case 0:
                store.addRow("new", pick(0, records + 1));
                break;
            case 1:
                store.addRows(pick(0, 3));
                break;
            case 2:
                store.removeRecord(pick(1, records));
                break;
            case 3:
                store.removeRecords(pick(1, records), pick(1, 4));
                break;
            case 4:
                store.insertColumn(pick(1, columns + 1), 60, "i");
                break;
            case 5:
                store.removeColumn(pick(1, columns));
                break;
            case 6:
                store.setHeader(pick(1, columns), pick(0, 1) == 0 ? "h" : "c2");
                break;
            case 7:
                store.setWidth(pick(1, columns), pick(0, 1) == 0 ? 100 : 60);
                break;
            case 8:
                order = recordorder::RecordSorter("", "").sort(store, pick(1, columns), pick(0, 1) == 1);
                if (marker)
                    marker->record = recordorder::inverseOrder(order)[static_cast<std::size_t>(marker->record - 1)];
                break;
            default: {
                const undo::Target at{pick(1, records), pick(1, columns)};
                if (!marker || !(at == *marker))
                    store.setCell(at.record, at.column, Cell{pick(0, 1) == 0 ? "" : "t", 0, pick(0, 1) == 1});
            }
            }
            SCOPED_TRACE("round " + std::to_string(round) + " step " + std::to_string(step));
            if (told.empty()) {
                ASSERT_EQ(tableDifference(before, store), "") << "a change went unreported";
            }
            if (told.size() == 1 && told[0].kind == TableChange::Kind::CellChanged) {
                ASSERT_FALSE(before.cell(told[0].record, told[0].column) == store.cell(told[0].record, told[0].column));
            }
            if (!order.empty()) {
                // Record r now holds what record order[r - 1] held; reported once, when any moved.
                bool moved = false;
                for (int r = 1; r <= store.listCount(); ++r) {
                    const int from = order[static_cast<std::size_t>(r - 1)];
                    moved = moved || from != r;
                    for (int c = 1; c <= store.columnCount(); ++c)
                        ASSERT_EQ(store.cell(r, c), before.cell(from, c));
                }
                ASSERT_EQ(told.size(), moved ? 1U : 0U);
            }
            if (told.size() == 1 && told[0].kind == TableChange::Kind::ColumnChanged) {
                ASSERT_TRUE(before.header(told[0].column) != store.header(told[0].column) ||
                            before.width(told[0].column) != store.width(told[0].column));
            }
            if (marker) {
                ASSERT_EQ(store.cell(marker->record, marker->column).Text, "MARK");
            } else {
                ASSERT_FALSE(holdsText(store, "MARK")) << "the followed cell was lost but is still there";
            }
        }
    }
}

namespace {

// The cells that `change` replaces in `store`, as a command's capture keeps them.
CellPatch replacedBy(CellStore& store, const std::function<void()>& change, std::size_t limit = CellPatch::NoLimit)
{
    CellPatch patch;
    const CellStore::Capture capture(store, patch, limit);
    change();
    return patch;
}

// A store of ten records and three columns; cell (r, c) holds "r,c".
CellStore smallTable()
{
    CellStore s;
    s.appendColumn(100, "B");
    s.appendColumn(100, "C");
    s.addRows(9);
    for (int r = 1; r <= 10; ++r) {
        for (int c = 1; c <= 3; ++c)
            s.setCell(r, c, Cell{std::to_string(r) + "," + std::to_string(c)});
    }
    return s;
}

// Replays a slot on a store as the main window does for the two kinds used here.
void replay(History& h, int slot, CellStore& store, bool undoing)
{
    undo::Slot& s = h.slot(slot);
    if (s.kind == Kind::ReplaceCells) {
        store.swapCells(s.cells);
        return;
    }
    const undo::Target& at = undoing ? s.undoTarget : s.redoTarget;
    Cell c = store.cell(at.record, at.column);
    c.Text = (undoing ? s.undoSetting : s.redoSetting).cell.Text;
    store.setCell(at.record, at.column, c);
}

// Types a text into a cell and records it as the cell editor does.
void typeInto(History& h, CellStore& store, int record, int column, const std::string& text)
{
    undo::Slot& s = h.record(Kind::TextChange);
    s.undoTarget = s.redoTarget = {record, column};
    s.undoSetting.cell.Text = store.cell(record, column).Text;
    s.redoSetting.cell.Text = text;
    store.setCell(record, column, Cell{text});
}

// Every cell of the table whose text holds `from` gets `to` instead, as Replace All does.
void replaceAll(CellStore& store, char from, char to)
{
    for (int r = 1; r <= store.listCount(); ++r) {
        for (int c = 1; c <= store.columnCount(); ++c) {
            Cell cell = store.cell(r, c);
            std::replace(cell.Text.begin(), cell.Text.end(), from, to);
            store.setCell(r, c, cell);
        }
    }
}

} // namespace

TEST(HistoryCells, AReplaceCellsStepIsUndoneAndRedoneAmongTheEditsAroundIt)
{
    CellStore store = smallTable();
    History h;
    const CellStore start = store;
    typeInto(h, store, 1, 1, "1");
    const CellStore typed = store;
    std::size_t holdingOne = 0;
    for (int r = 1; r <= store.listCount(); ++r) {
        for (int c = 1; c <= store.columnCount(); ++c)
            holdingOne += store.cell(r, c).Text.find('1') != std::string::npos ? 1 : 0;
    }
    ASSERT_TRUE(h.recordCells(replacedBy(store, [&] { replaceAll(store, '1', 'x'); })));
    const CellStore replaced = store;
    EXPECT_EQ(undo::kindText(h.slot(h.pointer()).kind), "replacecells");
    EXPECT_EQ(h.slot(h.pointer()).cells.cellCount(), holdingOne);
    typeInto(h, store, 2, 2, "later");
    const CellStore end = store;

    const CellStore* expected[] = {&replaced, &typed, &start};
    for (const CellStore* e : expected) {
        replay(h, *h.undo(), store, true);
        ASSERT_EQ(tableDifference(*e, store), "");
    }
    EXPECT_FALSE(h.undo());
    const CellStore* again[] = {&typed, &replaced, &end};
    for (const CellStore* e : again) {
        replay(h, *h.redo(), store, false);
        ASSERT_EQ(tableDifference(*e, store), "");
    }
    EXPECT_FALSE(h.redoEnabled());
}

TEST(HistoryCells, ACommandThatChangedNothingRecordsNothing)
{
    CellStore store = smallTable();
    History h;
    typeInto(h, store, 1, 1, "a");
    EXPECT_FALSE(h.recordCells(replacedBy(store, [&] { replaceAll(store, '#', 'x'); })));
    EXPECT_EQ(h.pointer(), 1);
    EXPECT_TRUE(h.undoEnabled());
    EXPECT_TRUE(h.slot(2).isEmpty());
}

TEST(HistoryCells, AStepUndoneBeforeANewOneIsDropped)
{
    CellStore store = smallTable();
    History h;
    h.recordCells(replacedBy(store, [&] { replaceAll(store, '1', 'x'); }));
    replay(h, *h.undo(), store, true);
    h.recordCells(replacedBy(store, [&] { replaceAll(store, '2', 'y'); }));
    EXPECT_EQ(store.cell(1, 2).Text, "1,y");
    for (int n = 1; n <= History::SlotCount; ++n)
        EXPECT_EQ(h.slot(n).isEmpty(), n != h.pointer()) << n;
    EXPECT_FALSE(h.redo());
    replay(h, *h.undo(), store, true);
    EXPECT_EQ(tableDifference(smallTable(), store), "");
    EXPECT_FALSE(h.undo());
}

// The entries hold at most the limit in cells: the oldest entries go first, a step that
// alone passes it clears the history, and so does one whose cells could not all be kept.
TEST(HistoryCells, TheCellsTheEntriesHoldStayWithinTheLimit)
{
    CellStore store = smallTable();
    const std::size_t oneStep =
        replacedBy(store, [&] { replaceAll(store, '1', 'x'); }).memory(); // the same cells as each step below
    store = smallTable();
    History h(2 * oneStep + oneStep / 2);
    typeInto(h, store, 5, 3, "typed");
    ASSERT_TRUE(h.recordCells(replacedBy(store, [&] { replaceAll(store, '1', 'x'); })));
    ASSERT_TRUE(h.recordCells(replacedBy(store, [&] { replaceAll(store, 'x', '1'); })));
    EXPECT_FALSE(h.slot(1).isEmpty()); // two steps fit, and the typed edit is kept
    ASSERT_TRUE(h.recordCells(replacedBy(store, [&] { replaceAll(store, '1', 'x'); })));
    // Three do not: the oldest step went, and with it the edit before it.
    EXPECT_TRUE(h.slot(1).isEmpty());
    EXPECT_TRUE(h.slot(2).isEmpty());
    EXPECT_FALSE(h.slot(3).isEmpty());
    EXPECT_FALSE(h.slot(4).isEmpty());
    replay(h, *h.undo(), store, true);
    replay(h, *h.undo(), store, true);
    EXPECT_FALSE(h.undo());
    EXPECT_FALSE(h.undoEnabled());
    EXPECT_EQ(store.cell(1, 1).Text, "x,x"); // as the oldest step kept left it

    // Long texts, changed without being recorded, make a step's cells pass the limit.
    for (int r = 1; r <= 10; ++r)
        store.setCell(r, 3, Cell{std::string(100, 'L')});
    const struct {
        const char* what;
        std::size_t captureLimit;
        std::function<void()> change;
    } refused[] = {
        {"a step above the limit", CellPatch::NoLimit, [&] { replaceAll(store, 'L', 'M'); }},
        {"a step whose capture passed its limit", 10, [&] { replaceAll(store, ',', ';'); }},
        {"a step during which the shape changed", CellPatch::NoLimit,
         [&] {
             store.setCell(1, 1, Cell{"q"});
             store.addRow("", 1);
         }},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        typeInto(h, store, 2, 1, "typed");
        ASSERT_TRUE(h.undoEnabled());
        EXPECT_FALSE(h.recordCells(replacedBy(store, r.change, r.captureLimit)));
        EXPECT_EQ(h.pointer(), 0);
        EXPECT_FALSE(h.undoEnabled());
        EXPECT_FALSE(h.redoEnabled());
        for (int n = 1; n <= History::SlotCount; ++n)
            EXPECT_TRUE(h.slot(n).isEmpty()) << n;
    }
}

TEST(HistoryCells, TheStepsCellsFollowTheTableThroughItsReports)
{
    CellStore store = smallTable();
    History h;
    store.listen(eachChange([&h](const TableChange& c) { h.follow(c); }));
    h.recordCells(replacedBy(store, [&] { replaceAll(store, '3', 'z'); }));
    store.addRow("new", 2);        // records 2.. move down
    store.insertColumn(1, 40, ""); // columns move right
    store.removeRecords(5, 1);     // record 4 of before, whose cells are dropped
    store.removeColumn(3);         // column 2 of before
    replay(h, *h.undo(), store, true);
    EXPECT_EQ(store.cell(4, 2).Text, "3,1");
    EXPECT_EQ(store.cell(4, 3).Text, "3,3");
    EXPECT_EQ(store.cell(1, 3).Text, "1,3");
    EXPECT_EQ(store.cell(2, 2).Text, "new");
    EXPECT_EQ(store.cell(10, 3).Text, "10,3");
    // Twelve cells held a 3; "4,3" went with its record and "3,2" with its column.
    EXPECT_EQ(h.slot(1).cells.cellCount(), 10U);
}

// An entry whose record was removed replays nothing: Undo and Redo pass over it, and are off
// when nothing but such entries is left to them.
TEST(History, UndoAndRedoPassOverLostEntriesAndAreOffWhenOnlyTheyAreLeft)
{
    History h;
    undo::Slot& kept = h.record(Kind::TextChange);
    kept.undoTarget = kept.redoTarget = {2, 1};
    undo::Slot& gone = h.record(Kind::TextChange);
    gone.undoTarget = gone.redoTarget = {5, 1};
    h.recordsRemoved(5, 1);
    ASSERT_TRUE(gone.lost);
    EXPECT_TRUE(h.undoEnabled());
    EXPECT_EQ(h.undo(), std::optional<int>(1));
    EXPECT_FALSE(h.undoEnabled());
    EXPECT_TRUE(h.redoEnabled());
    EXPECT_EQ(h.redo(), std::optional<int>(1));
    EXPECT_FALSE(h.redoEnabled()) << "only the lost entry is left to redo";
    EXPECT_EQ(h.redo(), std::nullopt);

    History alone;
    alone.record(Kind::TextChange).undoTarget = {5, 1};
    alone.recordsRemoved(4, 3);
    EXPECT_FALSE(alone.undoEnabled());
    EXPECT_EQ(alone.undo(), std::nullopt);
}

// A sort held in the history, then a record inserted among the sorted ones and an edit in it:
// each entry is replayed on the records it was made on.
TEST(History, ASortAndTheEditsAroundItFollowARecordInsertedAfterIt)
{
    CellStore store;
    store.addRows(4);
    for (int r = 1; r <= 5; ++r)
        store.setCell(r, 1, Cell{std::string(1, "dbcae"[r - 1])});
    History h;
    // As the window does, neither the sort being recorded nor a replay is followed: the one is
    // recorded as it ends, the other puts cells where the entries expect them.
    bool notFollowed = false;
    store.listen(eachChange([&](const TableChange& c) {
        if (!notFollowed)
            h.follow(c);
    }));
    typeInto(h, store, 2, 1, "bb"); // d bb c a e
    notFollowed = true;
    const std::vector<int> order = recordorder::RecordSorter("", "").sort(store, 1, false);
    h.record(Kind::SortRecords).order = order; // a bb c d e
    notFollowed = false;
    store.addRow("new", 2);         // a new bb c d e
    typeInto(h, store, 4, 1, "cc"); // a new bb cc d e
    const auto texts = [&] {
        std::string out;
        for (int r = 1; r <= store.listCount(); ++r)
            out += store.cell(r, 1).Text + " ";
        return out;
    };
    ASSERT_EQ(texts(), "a new bb cc d e ");
    replay(h, *h.undo(), store, true);
    EXPECT_EQ(texts(), "a new bb c d e ");
    const undo::Slot& sort = h.slot(*h.undo());
    ASSERT_EQ(sort.kind, Kind::SortRecords);
    notFollowed = true;
    store.reorderRecords(recordorder::inverseOrder(sort.order));
    EXPECT_EQ(texts(), "d new bb c a e ") << "the inserted record keeps its place";
    replay(h, *h.undo(), store, true);
    EXPECT_EQ(texts(), "d new b c a e ");
    replay(h, *h.redo(), store, false);
    store.reorderRecords(h.slot(*h.redo()).order);
    notFollowed = false;
    EXPECT_EQ(texts(), "a new bb c d e ");
    replay(h, *h.redo(), store, false);
    EXPECT_EQ(texts(), "a new bb cc d e ");
}
