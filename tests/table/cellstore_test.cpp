/*
 * Tests CellStore, a table of at most 32 columns and at least one record whose cells hold a text,
 * a colour and three flags. Reads outside the table come back empty and writes there are refused,
 * while records and columns move with insertion and removal and widths are clamped. Cells packed
 * by a Packer and laid over a record with place replace only the columns a bit mask names. A long
 * random run compares the packed cells with a plain table of vectors. The last tests check what
 * listeners are told: which changes form a transaction, the kind and place of each report, and one
 * TableReplaced per batch.
 */
#include "table/cellstore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// Writes one field of a cell through the store, as the grid does.
template <typename Change> void change(CellStore& s, int line, int column, Change&& f)
{
    // Reading the whole cell first keeps its other fields, so the caller changes just one.
    Cell c = s.cell(line, column);
    f(c);
    s.setCell(line, column, std::move(c));
}

// A store of `records` records and the given headers; cell (r, c) holds "r,c".
CellStore makeTable(int records, const std::vector<std::string>& headers)
{
    // A new store already has column 1 and one record, so the first header is set rather than
    // appended and only records - 1 records are added; appended columns get widths 101, 102 and so
    // on.
    CellStore s;
    s.setHeader(1, headers[0]);
    for (std::size_t i = 1; i < headers.size(); ++i)
        s.appendColumn(100 + static_cast<int>(i), headers[i]);
    s.addRows(records - 1);
    for (int r = 1; r <= records; ++r) {
        for (int c = 1; c <= s.columnCount(); ++c)
            change(s, r, c, [&](Cell& x) { x.Text = std::to_string(r) + "," + std::to_string(c); });
    }
    return s;
}

std::vector<std::string> headers(const CellStore& s)
{
    std::vector<std::string> out;
    for (int c = 1; c <= s.columnCount(); ++c)
        out.push_back(s.header(c));
    return out;
}

// Texts of column c from record 1 to the last, for comparing whole columns at once.
std::vector<std::string> column(const CellStore& s, int c)
{
    std::vector<std::string> out;
    for (int r = 1; r <= s.listCount(); ++r)
        out.push_back(s.cell(r, c).Text);
    return out;
}

} // namespace

TEST(BlendColors, InitialGridColoursComeOutExactly)
{
    const Colour border = 0x00E3C1AA;
    // Each byte is expected to come out as (a * w + b * (255 - w)) / 255 rounded to nearest: for
    // 0xFF and 0xE3 at 130, (33150 + 28375) / 255 = 241.3 gives 0xF1.
    const Colour selected = BlendColors(0x00FFFFFF, border, 130);
    EXPECT_EQ(selected, 0x00F1E1D5U);
    EXPECT_EQ(BlendColors(0x00FFFFFF, 0x00D4D4D4, 170), 0x00F1F1F1U);
    // Here (0 * 60 + 212 * 195) / 255 = 162.1, which gives 0xA2.
    EXPECT_EQ(BlendColors(0x00000000, 0x00D4D4D4, 60), 0x00A2A2A2U);
    EXPECT_EQ(BlendColors(0x00C9D7E7, selected, 190), 0x00D3DAE2U);
    EXPECT_EQ(BlendColors(0x003E280F, 0x00E3C1AA, 180), 0x006F553DU);
    // Weight 255 gives the first colour unchanged and 0 gives the second.
    EXPECT_EQ(BlendColors(0x00123456, 0x00ABCDEF, 255), 0x00123456U);
    EXPECT_EQ(BlendColors(0x00123456, 0x00ABCDEF, 0), 0x00ABCDEFU);
}

TEST(CellStore, NewStoreHoldsOneColumnAndOneEmptyRecord)
{
    // The default store has one column, 100 wide with an empty header, and one empty record.
    const CellStore s;
    EXPECT_EQ(s.listCount(), 1);
    EXPECT_EQ(s.columnCount(), 1);
    EXPECT_EQ(s.width(1), 100);
    EXPECT_EQ(s.header(1), "");
    EXPECT_TRUE(s.cell(1, 1).isEmpty());
}

TEST(CellStore, AddressesOutsideTheTableReadEmptyAndIgnoreWrites)
{
    CellStore s = makeTable(3, {"A", "B"});
    change(s, 1, 1, [&](Cell& x) { x.Bold = true; });
    change(s, 1, 1, [&](Cell& x) { x.Color = 0xFF; });
    struct Case {
        int line, column;
    };
    // Column 3 is just past the two columns and 33 past the 32-column limit, record 4 just past
    // the three records, and 0 and negatives come before the first; setCell must return false for
    // each.
    for (const Case c : {Case{0, 1}, Case{4, 1}, Case{1, 0}, Case{1, 3}, Case{1, 33}, Case{-1, -1}}) {
        SCOPED_TRACE(std::to_string(c.line) + "," + std::to_string(c.column));
        EXPECT_TRUE(s.cell(c.line, c.column).isEmpty());
        EXPECT_FALSE(s.setCell(c.line, c.column, Cell{"x", 1, true, true, true}));
    }
    EXPECT_EQ(s.listCount(), 3);
    EXPECT_EQ(s.cell(3, 2).Text, "3,2");
}

TEST(CellStore, AddRowInsertsOrAppends)
{
    struct Case {
        int index;
        std::vector<std::string> column1;
        bool inserted;
    };
    // Index 0 and any index above the record count append and return false, while 1 to the count
    // insert before that record and return true; 4 here is count + 1 and still appends.
    const std::vector<Case> cases = {
        {0, {"1,1", "2,1", "3,1", "x"}, false},  {4, {"1,1", "2,1", "3,1", "x"}, false},
        {99, {"1,1", "2,1", "3,1", "x"}, false}, {3, {"1,1", "2,1", "x", "3,1"}, true},
        {1, {"x", "1,1", "2,1", "3,1"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        CellStore s = makeTable(3, {"A", "B"});
        change(s, 2, 2, [&](Cell& x) { x.Bold = true; });
        EXPECT_EQ(s.addRow("x", c.index), c.inserted);
        EXPECT_EQ(column(s, 1), c.column1);
        // The new record sits at the index when inserted, otherwise at 4, after the three.
        const int added = c.inserted ? c.index : 4;
        EXPECT_TRUE(s.cell(added, 2).isEmpty()) << "the new record is empty but for column 1";
    }
    // Formatting travels with its record.
    CellStore s = makeTable(3, {"A", "B"});
    change(s, 2, 2, [&](Cell& x) { x.Bold = true; });
    // Inserting before record 1 moves record 2 to 3, and the bold of (2,2) moves with it; the new
    // record's column 1 is empty because "" was given.
    s.addRow("", 1);
    EXPECT_TRUE(s.cell(3, 2).Bold);
    EXPECT_EQ(s.cell(3, 2).Text, "2,2");
    EXPECT_TRUE(s.cell(1, 1).isEmpty());
}

TEST(CellStore, RemoveRecordMovesLaterRecordsUp)
{
    CellStore s = makeTable(4, {"A"});
    s.removeRecord(2);
    EXPECT_EQ(column(s, 1), (std::vector<std::string>{"1,1", "3,1", "4,1"}));
    s.removeRecord(3);
    EXPECT_EQ(column(s, 1), (std::vector<std::string>{"1,1", "3,1"}));
    EXPECT_TRUE(s.cell(3, 1).isEmpty()) << "past the last record reads empty";
    // Indexes 0 and 5 name no record and are ignored.
    s.removeRecord(0);
    s.removeRecord(5);
    EXPECT_EQ(s.listCount(), 2);
}

TEST(CellStore, RemovingTheOnlyRecordLeavesOneEmptyRecord)
{
    CellStore s = makeTable(1, {"A", "B"});
    // Removing the only record leaves one empty record and keeps both columns.
    s.removeRecord(1);
    EXPECT_EQ(s.listCount(), 1);
    EXPECT_TRUE(s.cell(1, 1).isEmpty());
    EXPECT_EQ(s.columnCount(), 2);
}

TEST(CellStore, RemoveRecordsNeverReachesPastTheLastRecord)
{
    struct Case {
        int first, count;
        std::vector<std::string> left;
    };
    // Counts stop at the last of nine records: (8, 5) removes only 8 and 9, (1, 9) removes all and
    // leaves one empty record, (10, 1) starts past the end and removes none, and a count of the
    // int maximum still stops at record 9.
    const std::vector<Case> cases = {
        {5, 3, {"1,1", "2,1", "3,1", "4,1", "8,1", "9,1"}},
        {8, 5, {"1,1", "2,1", "3,1", "4,1", "5,1", "6,1", "7,1"}},
        {1, 9, {""}},
        {10, 1, {"1,1", "2,1", "3,1", "4,1", "5,1", "6,1", "7,1", "8,1", "9,1"}},
        {3, std::numeric_limits<int>::max(), {"1,1", "2,1"}}, // a damaged log's count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        CellStore s = makeTable(9, {"A"});
        s.removeRecords(c.first, c.count);
        EXPECT_EQ(column(s, 1), c.left);
    }
}

TEST(CellStore, ClearKeepsColumnsClearEntireListKeepsOnlyColumnOne)
{
    CellStore s = makeTable(5, {"A", "B", "C"});
    s.setWidth(1, 222);
    s.setEnabled(2, false);
    // clearRecords keeps every column's header, width and enabled state, while clearEntireList
    // keeps only column 1, still with its header and width.
    s.clearRecords();
    EXPECT_EQ(s.listCount(), 1);
    EXPECT_EQ(headers(s), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_FALSE(s.isEnabled(2));
    EXPECT_TRUE(s.cell(1, 1).isEmpty());

    s.clearEntireList();
    EXPECT_EQ(s.columnCount(), 1);
    EXPECT_EQ(s.header(1), "A");
    EXPECT_EQ(s.width(1), 222);
}

TEST(CellStore, InsertColumnMovesCellsWidthsHeadersAndEnabledStates)
{
    CellStore s = makeTable(3, {"A", "B", "C"});
    change(s, 2, 2, [&](Cell& x) { x.Itallic = true; });
    s.setEnabled(2, false);
    const int widthB = s.width(2);
    const int widthC = s.width(3);
    // Inserting at 2 shifts B and C right with their cells, formatting, widths, headers and
    // enabled states.
    ASSERT_TRUE(s.insertColumn(2, 80, "X"));
    EXPECT_EQ(headers(s), (std::vector<std::string>{"A", "X", "B", "C"}));
    EXPECT_EQ(column(s, 2), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(column(s, 3), (std::vector<std::string>{"1,2", "2,2", "3,2"}));
    EXPECT_EQ(column(s, 4), (std::vector<std::string>{"1,3", "2,3", "3,3"}));
    EXPECT_TRUE(s.cell(2, 3).Itallic);
    EXPECT_EQ(s.width(2), 80);
    EXPECT_EQ(s.width(3), widthB);
    EXPECT_EQ(s.width(4), widthC);
    EXPECT_TRUE(s.isEnabled(2)) << "takes the state of the column left of it";
    EXPECT_FALSE(s.isEnabled(3));
    // Inserting at count + 1 appends through the insert path.
    ASSERT_TRUE(s.insertColumn(5, 100, "Z"));
    EXPECT_EQ(s.header(5), "Z");
    // Position 7 lies beyond count + 1 = 6 and 0 before the first column, so both are refused.
    EXPECT_FALSE(s.insertColumn(7, 100, "bad"));
    EXPECT_FALSE(s.insertColumn(0, 100, "bad"));
}

TEST(CellStore, NewColumnWidthsAreAtLeastFive)
{
    CellStore s;
    s.appendColumn(3, "Y");
    // New columns are at least 5 wide: 3 and -4 become 5, while 900 stays, above the 510 that
    // setWidth allows.
    s.insertColumn(1, -4, "Z");
    EXPECT_EQ(s.width(3), 5);
    EXPECT_EQ(s.width(1), 5);
    s.appendColumn(900, "W");
    EXPECT_EQ(s.width(4), 900) << "adding takes any width from 5 up";
}

TEST(CellStore, ThirtyThirdColumnIsRefused)
{
    CellStore s = makeTable(2, {"A"});
    for (int i = 2; i <= 32; ++i)
        ASSERT_TRUE(s.appendColumn(50, std::to_string(i)));
    // At 32 columns both append and insert are refused, and the refused insert at 1 shifts
    // nothing: header A and cell (2,1) stay.
    EXPECT_FALSE(s.appendColumn(50, "33"));
    EXPECT_FALSE(s.insertColumn(1, 50, "33"));
    EXPECT_EQ(s.columnCount(), 32);
    EXPECT_EQ(s.header(1), "A");
    EXPECT_EQ(s.cell(2, 1).Text, "2,1");
}

TEST(CellStore, RemoveColumnMovesLaterColumnsLeft)
{
    CellStore s = makeTable(2, {"A", "B", "C", "D", "E"});
    const int widthC = s.width(3);
    ASSERT_TRUE(s.removeColumn(2));
    EXPECT_EQ(headers(s), (std::vector<std::string>{"A", "C", "D", "E"}));
    EXPECT_EQ(column(s, 2), (std::vector<std::string>{"1,3", "2,3"}));
    EXPECT_EQ(column(s, 4), (std::vector<std::string>{"1,5", "2,5"}));
    EXPECT_EQ(s.width(2), widthC);
    // Only four columns remain, so column 5 reads empty.
    EXPECT_TRUE(s.cell(1, 5).isEmpty());
    EXPECT_FALSE(s.removeColumn(9));
    // A column appended later starts empty even in records that had a fifth cell.
    s.appendColumn(100, "F");
    EXPECT_TRUE(s.cell(1, 5).isEmpty());
}

TEST(CellStore, WidthsClampToFifteenUpToFiveHundredTen)
{
    CellStore s;
    struct Case {
        int asked, stored;
    };
    // setWidth clamps to 15 up to 510: 700 becomes 510, 3 becomes 15, and the bounds themselves
    // are kept.
    for (const Case c : {Case{700, 510}, Case{3, 15}, Case{15, 15}, Case{510, 510}, Case{220, 220}}) {
        s.setWidth(1, c.asked);
        EXPECT_EQ(s.width(1), c.stored) << c.asked;
    }
    // Column 2 does not exist, so setWidth is refused and its width and header read 0 and "".
    EXPECT_FALSE(s.setWidth(2, 100));
    EXPECT_EQ(s.width(0), 0);
    EXPECT_EQ(s.width(2), 0);
    EXPECT_EQ(s.header(2), "");
}

TEST(CellStore, DataWidthIsSumOfWidthsPlusGaps)
{
    CellStore s;
    s.setWidth(1, 220);
    s.appendColumn(100, "B");
    // Each column counts its width plus one: (220 + 1) + (100 + 1) = 322.
    EXPECT_EQ(s.dataWidth(), 221 + 101);
}

TEST(CellStore, LongTextsAreStoredWhole)
{
    CellStore s;
    const std::string text(300, 'q');
    change(s, 1, 1, [&](Cell& x) { x.Text = text; });
    EXPECT_EQ(s.cell(1, 1).Text, text);
}

// Cells packed apart and placed over a record replace only the columns they name, even
// when every one of them is empty.
TEST(CellStore, PlacedCellsReplaceOnlyTheColumnsTheyName)
{
    CellStore s;
    s.appendColumn(50, "");
    s.appendColumn(50, "");
    s.setCell(1, 1, Cell{"one", 0xFF, true});
    s.setCell(1, 2, Cell{"two"});
    s.setCell(1, 3, Cell{"three"});
    CellStore::Packer packer;
    CellStore::PackedRecords packed;
    // take with nothing added still yields an index, of a record without cells; placed with column
    // 2's bit it empties column 2 and leaves 1 and 3.
    const int nothing = packer.take(packed);
    ASSERT_TRUE(packer.add(3, CellView{"new"}));
    const int third = packer.take(packed);
    s.place(1, packed, nothing, 1U << 1); // column 2 emptied
    EXPECT_EQ(s.cell(1, 1), (Cell{"one", 0xFF, true}));
    EXPECT_EQ(s.cell(1, 2), Cell{});
    EXPECT_EQ(s.cell(1, 3), Cell{"three"});
    // Bit 2 names column 3, so only "three" is replaced; column 1 keeps its text, colour and bold.
    s.place(1, packed, third, 1U << 2);
    EXPECT_EQ(s.cell(1, 1), (Cell{"one", 0xFF, true}));
    EXPECT_EQ(s.cell(1, 3), Cell{"new"});
}

namespace {

// The table as plain rows of cells, for comparing the packed store against.
struct PlainTable {
    // Rows always hold 32 cells, one for each possible column; cells past columns stay empty, so
    // columns can be inserted and removed within a fixed size.
    int columns = 1;
    // The default matches a new store: one column and one record.
    std::vector<std::vector<Cell>> rows{std::vector<Cell>(32)};
};

void expectSame(const CellStore& s, const PlainTable& t, const std::string& step)
{
    SCOPED_TRACE(step);
    ASSERT_EQ(s.listCount(), static_cast<int>(t.rows.size()));
    ASSERT_EQ(s.columnCount(), t.columns);
    for (int r = 1; r <= s.listCount(); ++r) {
        int visited = 0;
        // forEachCell must visit columns 1 to the column count in rising order, each once.
        s.forEachCell(r, [&](int c, const CellView& v) {
            EXPECT_EQ(c, ++visited);
            EXPECT_EQ(v.toCell(), t.rows[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)])
                << "record " << r << ", column " << c;
            return true;
        });
        EXPECT_EQ(visited, t.columns);
        const auto& row = t.rows[static_cast<std::size_t>(r - 1)];
        // textCount must equal the number of the record's cells, within the column count, whose
        // text is not empty.
        EXPECT_EQ(s.textCount(r),
                  std::count_if(row.begin(), row.begin() + t.columns, [](const Cell& x) { return !x.Text.empty(); }))
            << "record " << r;
        for (int c = 1; c <= t.columns; ++c)
            ASSERT_EQ(s.cell(r, c), t.rows[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)]);
        // Reading every second cell from the last column down checks reads that do not go in
        // rising order.
        for (int c = t.columns; c >= 1; c -= 2)
            ASSERT_EQ(s.cell(r, c), t.rows[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)]);
        // The column just past the last must read empty, even where a removed column once held a
        // cell.
        EXPECT_TRUE(s.cell(r, t.columns + 1).isEmpty());
    }
}

} // namespace

// Cells of every shape (texts around the lengths where their packing changes, colours,
// flags, empty cells between and after) survive writes and column and record changes.
TEST(CellStore, PackedCellsMatchAPlainTableThroughRandomChanges)
{
    std::mt19937 random(14);
    // pick(n) gives a number from 0 to n - 1.
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Lengths come in neighbouring pairs and triples, so each boundary is tried from both sides.
    const std::vector<std::size_t> lengths = {0, 1, 8, 14, 15, 16, 141, 142, 143, 300, 16526, 16527};
    const auto someCell = [&] {
        Cell c;
        // One cell in four has no text; other texts repeat a single letter.
        if (pick(4) != 0) {
            const std::size_t n = lengths[static_cast<std::size_t>(pick(static_cast<int>(lengths.size())))];
            c.Text.assign(n, static_cast<char>('a' + pick(26)));
            // The last byte then becomes 0xC3 or 0xC4, outside ASCII.
            if (!c.Text.empty())
                c.Text.back() = static_cast<char>(0xC3 + pick(2)); // bytes of any value are kept
        }
        // Colours include 0, all of the low 24 bits set, and values with the top bit set.
        const std::uint32_t colours[] = {0, 0xFF, 0x00FFFFFF, 0xFFFFFFFF, 0x80000000};
        if (pick(3) == 0)
            c.Color = colours[pick(5)];
        c.Bold = pick(5) == 0;
        c.Itallic = pick(5) == 0;
        c.Underlined = pick(5) == 0;
        return c;
    };
    CellStore s;
    PlainTable t;
    // staged is reused across steps; the check after readRecord shows each read replaces what an
    // earlier step left there.
    CellStore::RecordCells staged;
    for (int step = 0; step < 3000; ++step) {
        const int records = s.listCount();
        const int r = 1 + pick(records);
        const int c = 1 + pick(t.columns);
        auto& row = t.rows[static_cast<std::size_t>(r - 1)];
        // Eleven outcomes: 0 to 2 write one cell, 3 a record, 4 and 5 change a column, 6 to 8
        // change records, 9 places packed cells and 10 checks a copy.
        switch (pick(11)) {
        case 0:
        case 1:
        case 2: {
            const Cell value = pick(4) == 0 ? Cell{} : someCell();
            ASSERT_TRUE(s.setCell(r, c, value));
            row[static_cast<std::size_t>(c - 1)] = value;
            break;
        }
        case 3: {
            // A whole record at once, read first so that untouched cells stay.
            s.readRecord(r, staged);
            for (int k = 1; k <= t.columns; ++k)
                ASSERT_EQ(staged.at(k), row[static_cast<std::size_t>(k - 1)]);
            // Up to three columns change, in staged and in the plain row alike; a column drawn
            // twice keeps its last value.
            for (int n = pick(4); n > 0; --n) {
                const int k = 1 + pick(t.columns);
                staged[k] = someCell();
                row[static_cast<std::size_t>(k - 1)] = staged.at(k);
            }
            s.writeRecord(r, staged);
            break;
        }
        case 4:
            // A 33rd column would be refused, so the case is skipped at the limit.
            if (t.columns < CellStore::MaxColumns) {
                // at is c or c + 1, so with c at the last column it appends through insertColumn.
                const int at = c + pick(2);
                ASSERT_TRUE(s.insertColumn(at, 50, ""));
                for (auto& each : t.rows) {
                    each.insert(each.begin() + (at - 1), Cell{});
                    // Inserting an empty cell and dropping the last keeps each row at 32 cells.
                    each.pop_back();
                }
                ++t.columns;
            }
            break;
        case 5:
            // The plain table changes only when the store accepted the removal.
            if (s.removeColumn(c)) {
                for (auto& each : t.rows) {
                    each.erase(each.begin() + (c - 1));
                    each.emplace_back();
                }
                --t.columns;
            }
            break;
        case 6: {
            const bool withText = pick(2) == 0;
            s.addRow(withText ? "first" : "", r);
            t.rows.insert(t.rows.begin() + (r - 1), std::vector<Cell>(32));
            if (withText)
                t.rows[static_cast<std::size_t>(r - 1)][0].Text = "first";
            break;
        }
        case 7: {
            const int count = 1 + pick(3);
            s.removeRecords(r, count);
            // The erased range stops at the last record, as removeRecords does.
            t.rows.erase(t.rows.begin() + (r - 1), t.rows.begin() + std::min(records, r + count - 1));
            // Removing every record leaves the store one empty record, so the plain table gets one
            // too.
            if (t.rows.empty())
                t.rows.emplace_back(32);
            break;
        }
        case 9: {
            // Cells packed apart in rising columns, then laid over the record.
            CellStore::Packer packer;
            CellStore::PackedRecords packed;
            std::uint32_t columns = 0;
            for (int k = 1; k <= t.columns; ++k) {
                if (pick(3) != 0)
                    continue;
                const Cell value = pick(4) == 0 ? Cell{} : someCell();
                ASSERT_TRUE(
                    packer.add(k, CellView{value.Text, value.Color, value.Bold, value.Itallic, value.Underlined}));
                // A second add for the same column is refused, so columns must be added rising and
                // without repeats.
                ASSERT_FALSE(packer.add(k, CellView{})) << "a column again";
                // Bit k - 1 names column k for place.
                columns |= 1U << (k - 1);
                row[static_cast<std::size_t>(k - 1)] = value;
            }
            const int index = packer.take(packed);
            s.place(r, packed, index, columns);
            break;
        }
        case 8:
            s.addRows(1 + pick(3));
            // New records are empty, so the plain table grows to the store's count with empty
            // rows.
            t.rows.resize(static_cast<std::size_t>(s.listCount()), std::vector<Cell>(32));
            break;
        default: {
            // Changing s must leave the copy equal to the plain table; assigning the copy back
            // then undoes the change so s and t agree again.
            const CellStore copy = s; // a copy holds its own cells
            ASSERT_TRUE(s.setCell(r, c, Cell{"changed"}));
            expectSame(copy, t, "copy at step " + std::to_string(step));
            s = copy;
            break;
        }
        }
        expectSame(s, t, "step " + std::to_string(step));
        // A failed ASSERT inside expectSame returns only from it, so the loop is stopped here.
        if (HasFatalFailure())
            return;
    }
}

// A store change made of several (every record or column cleared, the last records removed
// and an empty one put in their place) is one transaction; the others stand alone.
TEST(CellStoreReports, ChangesMadeOfSeveralAreOneTransaction)
{
    struct Case {
        const char* what;
        std::function<void(CellStore&)> change;
        int transactions;
        int alone;
    };
    // Removing the last records counts as a transaction because an empty record is put in their
    // place; in the fourth case removing records 2 and 3 is one lone change, then removing record
    // 1, now the only one, is the transaction.
    const std::vector<Case> cases = {
        {"every record cleared", [](CellStore& s) { s.clearRecords(); }, 1, 0},
        {"the table emptied", [](CellStore& s) { s.clearEntireList(); }, 1, 0},
        {"the only records removed", [](CellStore& s) { s.removeRecords(1, 3); }, 1, 0},
        {"the only record removed",
         [](CellStore& s) {
             s.removeRecords(2, 2);
             s.removeRecord(1);
         },
         1, 1},
        {"some records removed", [](CellStore& s) { s.removeRecords(2, 1); }, 0, 1},
        {"a record inserted", [](CellStore& s) { s.addRow("t", 2); }, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CellStore store;
        store.appendColumn(100, "B");
        // Three records of two columns.
        store.addRows(2);
        int begun = 0;
        int ended = 0;
        int alone = 0;
        bool inside = false;
        ChangeListener listener;
        listener.begin = [&] {
            ++begun;
            inside = true;
        };
        // A change counts as alone only when no transaction is open around it.
        listener.change = [&](const TableChange&) { alone += inside ? 0 : 1; };
        listener.end = [&] {
            ++ended;
            inside = false;
        };
        store.listen(std::move(listener));
        c.change(store);
        EXPECT_EQ(begun, c.transactions);
        EXPECT_EQ(ended, c.transactions);
        EXPECT_EQ(alone, c.alone);
    }
}

// Every change reaches the listeners once, with where it happened; what changes nothing
// is not reported.
TEST(CellStoreReports, EachChangeIsReportedOnceWithItsPlace)
{
    using K = TableChange::Kind;
    struct Case {
        const char* what;
        std::function<void(CellStore&)> change;
        std::vector<TableChange> reports;
    };
    const std::vector<int> reordered = {3, 1, 2};
    // Each report gives kind, record, column, count and, for a reordering, the new order, with 0
    // where no record or column applies; removing 9 from record 2 reports 2, as only records 2 and
    // 3 exist, and clearing reports the removal of all three then the insert of one.
    const std::vector<Case> cases = {
        {"a cell's text", [](CellStore& s) { s.setCell(2, 3, Cell{"x"}); }, {{K::CellChanged, 2, 3, 0}}},
        {"a cell's format",
         [](CellStore& s) {
             s.setCell(1, 1, Cell{"a", 0, true});
         },
         {{K::CellChanged, 1, 1, 0}}},
        {"the same cell again", [](CellStore& s) { s.setCell(1, 1, Cell{"a"}); }, {}},
        {"an empty cell emptied", [](CellStore& s) { s.setCell(3, 3, Cell{}); }, {}},
        {"a cell outside", [](CellStore& s) { s.setCell(9, 1, Cell{"x"}); }, {}},
        {"a record inserted", [](CellStore& s) { s.addRow("t", 2); }, {{K::RecordsInserted, 2, 0, 1}}},
        {"records appended", [](CellStore& s) { s.addRows(4); }, {{K::RecordsInserted, 4, 0, 4}}},
        {"records removed", [](CellStore& s) { s.removeRecords(2, 9); }, {{K::RecordsRemoved, 2, 0, 2}}},
        {"every record cleared",
         [](CellStore& s) { s.clearRecords(); },
         {{K::RecordsRemoved, 1, 0, 3}, {K::RecordsInserted, 1, 0, 1}}},
        {"a column inserted", [](CellStore& s) { s.insertColumn(2, 50, "N"); }, {{K::ColumnsInserted, 0, 2, 1}}},
        {"a column removed", [](CellStore& s) { s.removeColumn(1); }, {{K::ColumnsRemoved, 0, 1, 1}}},
        {"a caption", [](CellStore& s) { s.setHeader(2, "B2"); }, {{K::ColumnChanged, 0, 2, 0}}},
        {"the same caption", [](CellStore& s) { s.setHeader(2, "B"); }, {}},
        {"a width", [](CellStore& s) { s.setWidth(3, 70); }, {{K::ColumnChanged, 0, 3, 0}}},
        {"a width clamped to what it was", [](CellStore& s) { s.setWidth(3, 600); }, {}},
        {"a record rewritten",
         [](CellStore& s) {
             CellStore::RecordCells cells;
             cells[2] = Cell{"r"};
             s.writeRecord(3, cells);
         },
         {{K::RecordChanged, 3, 0, 0}}},
        {"another table", [](CellStore& s) { s = CellStore(); }, {{K::TableReplaced, 0, 0, 0}}},
        {"records reordered",
         [](CellStore& s) {
             s.reorderRecords({3, 1, 2});
         },
         {{K::RecordsReordered, 1, 0, 3, &reordered}}},
        {"the order they have",
         [](CellStore& s) {
             s.reorderRecords({1, 2, 3});
         },
         {}},
        {"an order naming a record twice",
         [](CellStore& s) {
             s.reorderRecords({1, 1, 2});
         },
         {}},
        {"an order of another length",
         [](CellStore& s) {
             s.reorderRecords({2, 1});
         },
         {}},
        {"an order naming no record",
         [](CellStore& s) {
             s.reorderRecords({0, 1, 2});
         },
         {}},
    };
    for (const Case& c : cases) {
        CellStore store;
        store.setHeader(1, "A");
        store.appendColumn(100, "B");
        store.appendColumn(510, "C");
        store.addRows(2);
        // This setup runs before listen, so none of it is reported.
        store.setCell(1, 1, Cell{"a"});
        std::vector<TableChange> told;
        std::vector<std::optional<std::vector<int>>> orders; // as told: the pointer lasts only the report
        // Each change as it comes, also those a transaction brackets.
        store.listen(eachChange([&](const TableChange& t) {
            told.push_back(t);
            orders.push_back(t.order ? std::optional(*t.order) : std::nullopt);
        }));
        c.change(store);
        ASSERT_EQ(told.size(), c.reports.size()) << c.what;
        for (std::size_t i = 0; i < told.size(); ++i) {
            EXPECT_EQ(told[i].kind, c.reports[i].kind) << c.what;
            EXPECT_EQ(told[i].record, c.reports[i].record) << c.what;
            EXPECT_EQ(told[i].column, c.reports[i].column) << c.what;
            EXPECT_EQ(told[i].count, c.reports[i].count) << c.what;
            const auto expectedOrder = c.reports[i].order ? std::optional(*c.reports[i].order) : std::nullopt;
            EXPECT_EQ(orders[i], expectedOrder) << c.what;
        }
    }
}

TEST(CellStoreReports, ABatchIsReportedOnceAsTheWholeTableAndOnlyWhenSomethingChanged)
{
    CellStore store;
    std::vector<TableChange::Kind> told;
    // listen returns an id, which unlisten takes later.
    const int id = store.listen(onePerTransaction([&](const TableChange& t) { told.push_back(t.kind); }));
    {
        const CellStore::Batch outer(store);
        // The added records and the thousand cell writes inside the nested inner batch are
        // reported only when the outer batch closes.
        store.addRows(1000);
        {
            const CellStore::Batch inner(store);
            for (int r = 1; r <= 1000; ++r)
                store.setCell(r, 1, Cell{std::to_string(r)});
        }
        EXPECT_TRUE(told.empty()) << "nothing is told while a batch is open";
    }
    EXPECT_EQ(told, std::vector{TableChange::Kind::TableReplaced});

    told.clear();
    {
        const CellStore::Batch unchanged(store);
        // Cell (5,1) already holds "5", so the batch changes nothing and nothing is reported.
        store.setCell(5, 1, Cell{"5"});
    }
    EXPECT_TRUE(told.empty());

    // Two listeners are both told; one that left is not.
    int second = 0;
    store.listen(onePerTransaction([&](const TableChange&) { ++second; }));
    store.unlisten(id);
    // Outside a batch a single change is reported, here only to the listener still attached.
    store.setCell(1, 1, Cell{"changed"});
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(second, 1);
    // A copy of the store is another table: it tells no one.
    CellStore copy = store;
    // The copy does not carry the store's listeners, so changing it reports nothing.
    copy.setCell(1, 1, Cell{"copy"});
    EXPECT_EQ(second, 1);
}
