/*
 * Tests how FunctionEngine runs a table of function rows against a main table. Each row names a
 * function (Plus, Minus, Divide, Multiply, Delete, Message) and gives positions as texts in its
 * later fields. The engine runs the rows in order, so a later row sees earlier results, and it
 * writes texts into existing cells only. Helpers build both tables from plain strings. run wraps
 * the main table in a StoreTable and records each shown message together with the text of cell
 * (1,1) at that moment, so tests can see when messages fire relative to results.
 */
#include "custombuttons/buttonfile.h"
#include "custombuttons/functionengine.h"
#include "table/cellstore.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

using namespace custombuttons;

namespace {

// Fields 1 to 9 of a function row: name, From Row, From Column, To Row, To Column,
// Result Row, Result Column, Subject Column, Subject Row.
using Row = std::array<std::string, 9>;

// One record per Row and FunctionColumns columns; addRows adds rows.size() - 1 because a store
// already has one record. Field c of the record is Row entry c - 1, so FunctionColumns must not
// exceed 9.
CellStore functionTable(const std::vector<Row>& rows)
{
    CellStore f;
    for (int c = 2; c <= FunctionColumns; ++c)
        f.appendColumn(75, "");
    f.addRows(static_cast<int>(rows.size()) - 1);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        for (int c = 1; c <= FunctionColumns; ++c)
            f.setCell(static_cast<int>(k) + 1, c, Cell{rows[k][static_cast<std::size_t>(c - 1)]});
    }
    return f;
}

// A table of the given records; every record has as many columns as the widest.
CellStore mainTable(const std::vector<std::vector<std::string>>& records)
{
    CellStore t;
    // Starts at 1 because the store already has one column; each extra column is appended. Records
    // shorter than the widest keep empty trailing cells, which the tests use as short records.
    std::size_t columns = 1;
    for (const auto& r : records)
        columns = std::max(columns, r.size());
    for (std::size_t c = 1; c < columns; ++c)
        t.appendColumn(100, "");
    t.addRows(static_cast<int>(records.size()) - 1);
    for (std::size_t r = 0; r < records.size(); ++r) {
        for (std::size_t c = 0; c < records[r].size(); ++c)
            t.setCell(static_cast<int>(r) + 1, static_cast<int>(c) + 1, Cell{records[r][c]});
    }
    return t;
}

// One scenario: the main table, the function rows, and the cell texts expected after the run;
// cells not listed are not checked.
struct EngineCase {
    const char* what;
    std::vector<std::vector<std::string>> table; // records of cell texts
    std::vector<Row> functions;
    std::vector<std::pair<std::pair<int, int>, std::string>> expected; // (record, column) -> text
};

std::vector<std::string> run(CellStore& table, const std::vector<Row>& rows)
{
    const CellStore functions = functionTable(rows);
    StoreTable t(table);
    std::vector<std::string> shown;
    FunctionEngine engine(functions, t, NumberSeparators{}, [&](const std::string& text, const std::string& title) {
        // Capturing cell (1,1) here shows whether results written before this message are already
        // in the table.
        shown.push_back(title + "|" + text + "|" + table.cell(1, 1).Text);
    });
    engine.run();
    return shown;
}

} // namespace

TEST(FunctionEngine, FunctionsComputeAsWritten)
{
    // Worked numbers behind the less obvious expectations. Inner columns: 2+3 from record 1,
    // nothing from short record 2, 5+6 from record 3 gives 16. Locale forms: 1000.5 - 0.5 + 100 =
    // 1100. Half to even: 1.5→2, 2.5→2, 1.4→1, 3.5→4, 0.6→1, so record 2's "2" lands in (4,1).
    // Subject position: 9 at row 5, column 2, minus 1 gives 8. Far bounds are clipped to the
    // table, so 1+2+3+4 = 10. A row field past 32 bits or a column past 16 bits counts as no
    // number: Plus writes 0 and a result there writes nothing. For Divide, From Row and From
    // Column locate the divisor; for Multiply, To Row and To Column locate the factor.
    const EngineCase cases[] = {
        {"Plus passes over empty and non-numeric texts",
         {{"4"}, {""}, {"x"}, {"6"}, {""}},
         {{"Plus", "1", "1", "4", "1", "5", "1", "1", "1"}},
         {{{5, 1}, "10"}}},
        {"Plus over only empty cells writes 0",
         {{""}, {""}, {"keep"}},
         {{"Plus", "1", "1", "2", "1", "3", "1", "1", "1"}},
         {{{3, 1}, "0"}}},
        {"Plus goes column by column over a rectangle",
         {{"1", "10", "100"}, {"2", "20", "200"}, {"", "", ""}},
         {{"Plus", "1", "1", "2", "3", "3", "2", "1", "1"}},
         {{{3, 2}, "333"}}},
        {"Plus over inner columns skips the columns around them and short records",
         {{"1", "2", "3", "4"}, {"9"}, {"", "5", "6", "70"}, {"", "", "", ""}},
         {{"Plus", "1", "2", "3", "3", "4", "1", "1", "1"}},
         {{{4, 1}, "16"}}},
        {"Plus of numbers in locale forms",
         {{" 1,000.5 "}, {"-0.5"}, {"1e2"}, {""}},
         {{"Plus", "1", "1", "3", "1", "4", "1", "1", "1"}},
         {{{4, 1}, "1100"}}},
        {"Plus adds in the written order where the order shows",
         {{"1e16", "-1e16", ""}, {"1", "", ""}},
         {{"Plus", "1", "1", "2", "2", "1", "3", "1", "1"}},
         {{{1, 3}, "0"}}}, // record by record it would be 1
        {"Minus subtracts in the written order where the order shows",
         {{"1", "1e16", "", ""}, {"0.5", "-1e16", "", ""}},
         {{"Minus", "1", "2", "2", "2", "1", "4", "1", "1"}},
         {{{1, 4}, "0"}}}, // 1 - 1e16 rounds to -1e16; subtracting the sum first would give 1
        {"Minus subtracts the range from the subject",
         {{"100", "30"}, {"", "20"}, {"", ""}},
         {{"Minus", "1", "2", "2", "2", "3", "1", "1", "1"}},
         {{{3, 1}, "50"}}},
        {"Minus with a subject that is no number writes it back",
         {{"abc", "30"}, {"", ""}},
         {{"Minus", "1", "2", "1", "2", "2", "1", "1", "1"}},
         {{{2, 1}, "abc"}}},
        {"Minus without a number in the range writes the subject text exactly",
         {{" 7 ", "x"}, {"", ""}},
         {{"Minus", "1", "2", "1", "2", "2", "1", "1", "1"}},
         {{{2, 1}, " 7 "}}},
        {"Minus reads its subject at Subject Row and Subject Column",
         {{"", ""}, {"", ""}, {"", ""}, {"", "1"}, {"", "9"}, {"", ""}},
         {{"Minus", "4", "2", "4", "2", "6", "1", "2", "5"}},
         {{{6, 1}, "8"}}},
        {"Minus with a subject position that is no number writes the empty text",
         {{"5", "1"}, {"old", ""}},
         {{"Minus", "1", "2", "1", "2", "2", "1", "x", "1"}},
         {{{2, 1}, ""}}},
        {"Divide one by three",
         {{"1", "3", ""}},
         {{"Divide", "1", "2", "", "", "1", "3", "1", "1"}},
         {{{1, 3}, "0.333333333333333"}}},
        {"Divide by zero or by an empty cell writes the empty text",
         {{"1", "0", "old", "", "old"}},
         {{"Divide", "1", "2", "", "", "1", "3", "1", "1"}, {"Divide", "1", "4", "", "", "1", "5", "1", "1"}},
         {{{1, 3}, ""}, {{1, 5}, ""}}},
        {"Divide with a subject position that is no number divides 0",
         {{"4", "old"}},
         {{"Divide", "1", "1", "", "", "1", "2", "", ""}},
         {{{1, 2}, "0"}}},
        {"Divide by an operand whose position is no number writes the empty text",
         {{"4", "old"}},
         {{"Divide", "", "", "", "", "1", "2", "1", "1"}},
         {{{1, 2}, ""}}},
        {"Multiply", {{"2.5", "4", ""}}, {{"Multiply", "", "", "1", "2", "1", "3", "1", "1"}}, {{{1, 3}, "10"}}},
        {"Multiply with an empty subject writes the empty text",
         {{"", "4", "old"}},
         {{"Multiply", "", "", "1", "2", "1", "3", "1", "1"}},
         {{{1, 3}, ""}}},
        {"Multiply by a factor whose position is no number gives 0",
         {{"3", "old"}},
         {{"Multiply", "", "", "x", "2", "1", "2", "1", "1"}},
         {{{1, 2}, "0"}}},
        {"A Divide as the third function writes into its own result cell",
         {{"6", "2", "", "", ""}},
         {{"Plus", "1", "1", "1", "1", "1", "3", "1", "1"},
          {"Message", "hello", "me", "", "", "", "", "", ""},
          {"Divide", "1", "2", "", "", "1", "5", "1", "1"}},
         {{{1, 3}, "6"}, {{1, 5}, "3"}, {{1, 4}, ""}}},
        {"A later function sees an earlier one's result",
         {{"2", "3", ""}, {"", "", ""}},
         {{"Plus", "1", "1", "1", "2", "2", "1", "1", "1"}, {"Multiply", "", "", "2", "1", "2", "2", "1", "2"}},
         {{{2, 1}, "5"}, {{2, 2}, "25"}}},
        {"A result beyond the last record or column changes nothing",
         {{"1"}, {"2"}},
         {{"Plus", "1", "1", "2", "1", "3", "1", "1", "1"}, {"Plus", "1", "1", "2", "1", "1", "2", "1", "1"}},
         {{{1, 1}, "1"}, {{2, 1}, "2"}}},
        {"Range bounds that are no numbers: Plus writes 0, Minus the subject, Delete nothing",
         {{"5", "1", "", ""}},
         {{"Plus", "x", "1", "1", "1", "1", "3", "1", "1"},
          {"Minus", "1", "2", "1", "", "1", "4", "1", "1"},
          {"Delete", "1", "1", "abc", "2", "", "", "", ""}},
         {{{1, 1}, "5"}, {{1, 2}, "1"}, {{1, 3}, "0"}, {{1, 4}, "5"}}},
        {"A From bound greater than its To bound gives an empty range",
         {{"5", "7", ""}, {"5", "", ""}},
         {{"Plus", "2", "1", "1", "1", "1", "3", "1", "1"}, {"Plus", "1", "2", "2", "1", "2", "3", "1", "1"}},
         {{{1, 3}, "0"}, {{2, 3}, "0"}}},
        {"A result position that is no number receives nothing",
         {{"5", "old"}},
         {{"Plus", "1", "1", "1", "1", "1", "two", "1", "1"}},
         {{{1, 2}, "old"}}},
        {"Fields round half to even",
         {{"1"}, {"2"}, {"4"}, {""}},
         {{"Plus", "1.5", "1", "2.5", "1.4", "3.5", "0.6", "1", "1"}},
         {{{4, 1}, "2"}}},
        {"Bounds far beyond the table cover the table",
         {{"1", "2"}, {"3", "4"}, {"", ""}},
         {{"Plus", "-2147483648", "-32768", "2147483647", "32767", "3", "1", "1", "1"}},
         {{{3, 1}, "10"}}},
        {"Fields beyond 32 or 16 bits give no position",
         {{"1", "2"}, {"", ""}},
         {{"Plus", "1", "1", "4294967297", "2", "2", "1", "1", "1"},
          {"Plus", "1", "1", "1", "65538", "2", "2", "1", "1"},
          {"Plus", "1", "1", "1", "2", "2", "65537", "1", "1"}},
         {{{2, 1}, "0"}, {{2, 2}, "0"}, {{1, 1}, "1"}, {{1, 2}, "2"}}},
        {"A sum past the double range has no text",
         {{"1e308"}, {"1e308"}, {"old"}},
         {{"Plus", "1", "1", "2", "1", "3", "1", "1", "1"}},
         {{{3, 1}, ""}}},
        {"Unknown, empty and differently spelled names are skipped",
         {{"1", "2", "old"}},
         {{"plus", "1", "1", "1", "2", "1", "3", "1", "1"},
          {"", "1", "1", "1", "2", "1", "3", "1", "1"},
          {"Plus ", "1", "1", "1", "2", "1", "3", "1", "1"},
          {"Sum", "1", "1", "1", "2", "1", "3", "1", "1"}},
         {{{1, 3}, "old"}}},
    };
    // Besides the listed cells, every case must leave the record and column counts unchanged; the
    // engine never grows or shrinks the table.
    for (const EngineCase& c : cases) {
        CellStore table = mainTable(c.table);
        const int records = table.listCount();
        const int columns = table.columnCount();
        run(table, c.functions);
        for (const auto& [at, text] : c.expected)
            EXPECT_EQ(table.cell(at.first, at.second).Text, text) << c.what << " at " << at.first << "," << at.second;
        EXPECT_EQ(table.listCount(), records) << c.what;
        EXPECT_EQ(table.columnCount(), columns) << c.what;
    }
}

TEST(FunctionEngine, DeleteClearsOnlyTextsOfTheRange)
{
    CellStore table = mainTable({{"a", "b", "c"}, {"d", "e", "f"}, {"g", "h", "i"}});
    Cell formatted = table.cell(2, 2);
    formatted.Bold = true;
    formatted.Underlined = true;
    formatted.Color = 255;
    table.setCell(2, 2, formatted);
    // Clears records 1 to 2 of columns 2 to 3 only; record 3 and column 1 stay.
    run(table, {{"Delete", "1", "2", "2", "3", "", "", "", ""}});
    const char* expected[3][3] = {{"a", "", ""}, {"d", "", ""}, {"g", "h", "i"}};
    for (int r = 1; r <= 3; ++r) {
        for (int c = 1; c <= 3; ++c)
            EXPECT_EQ(table.cell(r, c).Text, expected[r - 1][c - 1]) << r << "," << c;
    }
    // Delete empties the text alone; the bold, underline and colour set on (2,2) survive.
    EXPECT_TRUE(table.cell(2, 2).Bold);
    EXPECT_TRUE(table.cell(2, 2).Underlined);
    EXPECT_EQ(table.cell(2, 2).Color, 255U);
}

TEST(FunctionEngine, MessagesShowInOrderAndSeeEarlierResults)
{
    CellStore table = mainTable({{"old", "2", "3"}});
    const std::vector<std::string> shown = run(table, {{"Message", "first", "Accounts", "", "", "", "", "", ""},
                                                       {"Plus", "1", "2", "1", "3", "1", "1", "1", "1"},
                                                       {"Message", "Totals updated", "", "", "", "", "", "", ""}});
    // Plus shows nothing, so only the two Message rows appear.
    ASSERT_EQ(shown.size(), 2U);
    // The first message comes before Plus has written, so it still sees "old".
    EXPECT_EQ(shown[0], "Accounts|first|old");
    // An empty title field passes through as an empty title, and by now Plus has written 2 + 3 =
    // 5.
    EXPECT_EQ(shown[1], "|Totals updated|5");
}

// changed() reports whether any cell text actually differs after the run, not whether the engine
// attempted a write.
TEST(FunctionEngine, TableCountsAsChangedOnlyWhenATextChanged)
{
    const struct {
        std::vector<Row> functions;
        bool changed;
    } cases[] = {
        {{{"Plus", "1", "1", "1", "1", "1", "2", "1", "1"}}, false}, // writes the 7 already there
        {{{"Plus", "1", "1", "1", "1", "5", "2", "1", "1"}}, false}, // outside the table
        {{{"Message", "hi", "", "", "", "", "", "", ""}}, false},    // shows only
        {{{"Delete", "2", "1", "2", "2", "", "", "", ""}}, false},   // clears empty cells
        {{{"Plus", "1", "1", "1", "1", "2", "2", "1", "1"}}, true},
        {{{"Delete", "1", "1", "1", "1", "", "", "", ""}}, true},
    };
    for (const auto& c : cases) {
        CellStore table = mainTable({{"7", "7"}, {"", ""}});
        const CellStore functions = functionTable(c.functions);
        StoreTable t(table);
        FunctionEngine(functions, t, NumberSeparators{}, [](const std::string&, const std::string&) {}).run();
        // The function name and its Result Row identify the failing case.
        EXPECT_EQ(t.changed(), c.changed) << c.functions[0][0] << " " << c.functions[0][5];
    }
}

// A run tells its progress after each function, unknown names included, once the function's
// result is in the table.
TEST(FunctionEngine, ProgressIsToldAfterEachFunction)
{
    CellStore table = mainTable({{"", "2", "3"}});
    const CellStore functions = functionTable({{"Plus", "1", "2", "1", "3", "1", "1", "1", "1"},
                                               {"Nothing", "", "", "", "", "", "", "", ""},
                                               {"Delete", "1", "2", "1", "2", "", "", "", ""}});
    StoreTable t(table);
    FunctionEngine engine(functions, t, NumberSeparators{}, [](const std::string&, const std::string&) {});
    std::vector<std::string> told;
    // Progress is reported as (done, total) and is read here alongside the cells, so each report
    // shows the table as it is after that function.
    engine.setProgress([&](int done, int total) {
        told.push_back(std::to_string(done) + "/" + std::to_string(total) + " " + table.cell(1, 1).Text + "," +
                       table.cell(1, 2).Text);
    });
    engine.run();
    // The unknown "Nothing" still counts as a step (2/3), and the final Delete empties (1,2),
    // giving "5,".
    EXPECT_EQ(told, (std::vector<std::string>{"1/3 5,2", "2/3 5,2", "3/3 5,"}));
}
