/*
 * Tests the SQLite exchange. They check round trips through writeTable and readTable, and the side
 * tables qel_columns and qel_formats that carry captions, widths and formats. They cover how other
 * programs' tables are read as text and which table a read picks. They also check that damaged,
 * locked, oversized or endless inputs are refused with the target store left as it was. runSql and
 * column open the database directly through the SQLite C API, acting as another program between
 * exports and reads. Each test gets a fresh temporary folder and a file named sales.sqlite, whose
 * stem is the name the written table is expected to take.
 */
#include "excel/openpyxl.h"
#include "exchange/csv.h"
#include "exchange/randomtable.h"
#include "exchange/sqlitetable.h"
#include "support/filesizelimit.h"
#include "support/sametable.h"
#include "support/tempfolder.h"
#include "table/cellstore.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs SQL on a database of our own making, as another program would.
void runSql(const fs::path& file, const std::string& sql)
{
    // sqlite3_open creates the file when it does not exist, so runSql also makes new databases.
    // sqlite3_exec runs each semicolon-separated statement in turn and stops at the first that
    // fails.
    sqlite3* db = nullptr;
    // A failed ASSERT here returns from runSql only, not from the calling test.
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(code, SQLITE_OK) << (error ? error : "");
    // sqlite3_free accepts null, so this line holds whether or not an error message was set.
    sqlite3_free(error);
    sqlite3_close(db);
}

// One text per record, in record order; unset cells give "".
std::vector<std::string> columnTexts(const CellStore& s, int column)
{
    std::vector<std::string> out;
    for (int r = 1; r <= s.listCount(); ++r)
        out.push_back(s.cell(r, column).Text);
    return out;
}

std::vector<std::string> captions(const CellStore& s)
{
    std::vector<std::string> out;
    for (int c = 1; c <= s.columnCount(); ++c)
        out.push_back(s.header(c));
    return out;
}

// temp is declared before db, and members are initialised in declaration order, so db can be built
// from temp.path().
class SqliteTableTest : public ::testing::Test {
  protected:
    TempFolder temp{"qel-sqlite-"};
    fs::path db = temp.path() / "sales.sqlite";
};

TEST_F(SqliteTableTest, RandomTablesComeBackExactlyThroughSqliteAndAsTextsThroughCsv)
{
    // Twelve seeds give twelve different tables, and SCOPED_TRACE tags any failure with its seed.
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const CellStore original = randomTable(seed);
        // writeTable returns an empty string on success and a message otherwise. The same file is
        // written again for each seed.
        ASSERT_EQ(sqlitetable::writeTable(db, original), "");
        CellStore back;
        // ok() reports success, error carries the message, and table the name that was read.
        const sqlitetable::ReadResult r = sqlitetable::readTable(db, back);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.table, "sales");
        EXPECT_EQ(tableDifference(original, back), "");

        // CSV keeps captions and texts; through it and into SQLite again, the texts survive.
        const fs::path csvFile = temp.path() / "sales.csv";
        // The CSV leg starts from what SQLite gave back, so a loss in either format shows in the
        // final comparison.
        ASSERT_EQ(csv::writeTable(csvFile, back), "");
        CellStore fromCsv;
        ASSERT_TRUE(csv::readTable(csvFile, fromCsv).ok());
        ASSERT_EQ(sqlitetable::writeTable(db, fromCsv), "");
        CellStore again;
        ASSERT_TRUE(sqlitetable::readTable(db, again).ok());
        CellStore expected = textsOnly(original);
        // CSV carries no widths, so every column is expected back at 100, the width that
        // ForeignTablesAreReadAsText also expects when no width is recorded.
        for (int c = 1; c <= expected.columnCount(); ++c)
            expected.setWidth(c, 100);
        EXPECT_EQ(tableDifference(expected, again), "");
    }
}

// Formats are read in blocks beside the records: a table with more of them than a block holds,
// and rows written several to a statement with some left over, comes back whole.
TEST_F(SqliteTableTest, ALargeFormattedTableComesBackExactly)
{
    CellStore big;
    big.appendColumn(60, "B");
    // A new store holds one record, so this makes 40007 records: 40000 and 7 more.
    big.addRows(40000 - 1 + 7);
    CellStore::RecordCells cells;
    for (int r = 1; r <= big.listCount(); ++r) {
        cells.clear();
        // Field order is text, colour, bold, italic, underline. Every first cell is underlined, so
        // all 40007 records get a format row. Record 6, for instance, is "6" with colour 6, bold
        // and italic.
        cells[1] = Cell{std::to_string(r), static_cast<Colour>(r), r % 2 == 0, r % 3 == 0, true};
        // Every fifth record adds a format with no text in column 2, 8001 of them, so formatted
        // empty cells round-trip too.
        if (r % 5 == 0)
            cells[2] = Cell{"", 0x00FF00, false, true, false};
        big.writeRecord(r, cells);
    }
    ASSERT_EQ(sqlitetable::writeTable(db, big), "");
    CellStore back;
    ASSERT_TRUE(sqlitetable::readTable(db, back).ok());
    EXPECT_EQ(tableDifference(big, back), "");
}

// A table filled for the record counts around the ranges our table is read in: texts in
// every column, formats on some cells, empty ones among them, and on the last record.
CellStore formattedTable(int records)
{
    CellStore t;
    t.appendColumn(70, "B");
    t.appendColumn(30, "C");
    t.addRows(records - 1);
    CellStore::RecordCells cells;
    for (int r = 1; r <= records; ++r) {
        cells.clear();
        // Record 22, for instance, gives a plain "r22", then "682" with colour 22 in column 2, and
        // leaves column 3 unset. Record 12 skips column 2 and puts an italic empty cell with
        // colour 0x0000FF in column 3. Only the last record is underlined.
        cells[1] = Cell{"r" + std::to_string(r), 0, r % 7 == 0, false, r == records};
        if (r % 3 != 0)
            cells[2] = Cell{std::to_string(r * 31), static_cast<Colour>(r % 11 == 0 ? r : 0)};
        if (r % 4 == 0)
            cells[3] = Cell{"", 0x0000FF, false, true, false};
        t.writeRecord(r, cells);
    }
    return t;
}

TEST_F(SqliteTableTest, OurTableComesBackExactlyForEveryRecordCountAroundItsRanges)
{
    // The counts sit at 4096 and one either side, and 12289 is 3 × 4096 + 1. The counts 1, 2 and 3
    // cover the smallest tables.
    for (const int records : {1, 2, 3, 4095, 4096, 4097, 12289}) {
        SCOPED_TRACE(std::to_string(records) + " records");
        const CellStore original = formattedTable(records);
        ASSERT_EQ(sqlitetable::writeTable(db, original), "");
        CellStore back;
        std::vector<int> told;
        // The empty name lets readTable choose. The callback collects each progress count, which
        // must never fall or pass the record count; getting no report at all also passes.
        const sqlitetable::ReadResult r = sqlitetable::readTable(db, back, {}, [&](int n) { told.push_back(n); });
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(tableDifference(original, back), "");
        EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
        EXPECT_LE(told.empty() ? 0 : told.back(), records);
    }
}

// One edit another program makes to formattedTable(9000), with what the read should show
// afterwards; an empty error means the read must succeed.
struct ChangedTable {
    std::string name;
    std::string sql;                     // run on our table of 9000 records
    std::vector<std::string> firstTexts; // of column 1, records 1..3
    int records = 0;
    std::string error;
};

// Rowids that no longer run 1..N are read in the order of the rows, as any table is; a BLOB
// in a later range is named by its record.
TEST_F(SqliteTableTest, OurTableChangedByAnotherProgramIsReadAsItsRowsStand)
{
    // Moving record 9000 to rowid 0 makes it the first row read, ahead of r1. With every row
    // deleted, the read still gives one empty record, so listCount is 1 and column 1 holds "". The
    // BLOB sits on the 8999th row, and the message names that position.
    const std::vector<ChangedTable> cases = {
        {"a row deleted", "DELETE FROM sales WHERE rowid = 2;", {"r1", "r3", "r4"}, 8999, ""},
        {"rowids from 0", "UPDATE sales SET rowid = 0 WHERE rowid = 9000;", {"r9000", "r1", "r2"}, 9000, ""},
        {"every row deleted", "DELETE FROM sales;", {""}, 1, ""},
        {"a blob",
         "UPDATE sales SET C = x'00' WHERE rowid = 8999;",
         {},
         0,
         "record 8999 holds binary data (a BLOB) in column C, which a table cannot hold"},
    };
    for (const ChangedTable& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a freshly written file, so the edits do not pile up.
        ASSERT_EQ(sqlitetable::writeTable(db, formattedTable(9000)), "");
        runSql(db, c.sql);
        CellStore back;
        const sqlitetable::ReadResult r = sqlitetable::readTable(db, back);
        EXPECT_EQ(r.error, c.error);
        if (!r.ok())
            continue;
        EXPECT_EQ(back.listCount(), c.records);
        std::vector<std::string> texts = columnTexts(back, 1);
        // resize cuts the texts to the number the case lists, so only the leading records are
        // compared.
        texts.resize(c.firstTexts.size());
        EXPECT_EQ(texts, c.firstTexts);
    }
}

TEST_F(SqliteTableTest, PythonReadsOurDatabaseAsAPeer)
{
    CellStore s;
    s.setHeader(1, "Name");
    s.appendColumn(80, "name");
    s.appendColumn(80, "");
    s.appendColumn(80, "Say \"hi\"");
    s.addRows(2);
    // This is the only formatted cell, so qel_formats should hold one row: bold stored as 1 and
    // colour 0x0000FF stored as 255.
    s.setCell(1, 1, {"Anna, \"A\"; x", 0x0000FF, true});
    s.setCell(1, 2,
              {"Gr\xC3\xBC\xC3\x9F"
               "e \xE2\x82\xAC"});
    s.setCell(2, 3, {"42"});
    s.setCell(3, 4, {"last"});
    ASSERT_EQ(sqlitetable::writeTable(db, s), "");
    // The Python script is built around the database path, pasted between single quotes, and runs
    // in the temp folder.
    const std::string out = runPython(R"PY(
import sqlite3, json
)PY" + std::string("con = sqlite3.connect('") +
                                          db.string() + R"PY(')
cur = con.execute('SELECT * FROM sales ORDER BY rowid')
print(json.dumps([d[0] for d in cur.description], ensure_ascii=False))
for row in cur:
    print(json.dumps(row, ensure_ascii=False))
print(con.execute('SELECT record, col, bold, italic, underline, colour FROM qel_formats').fetchall())
print(con.execute('SELECT col, caption, width FROM qel_columns ORDER BY col').fetchall())
print(con.execute('PRAGMA integrity_check').fetchone()[0])
)PY",
                                      temp.path());
    // SQL column names are made distinct where the captions are not. "name" clashes with "Name"
    // regardless of case and becomes "name (2)", and the empty caption becomes "column 3".
    // qel_columns keeps the captions as typed and gives column 1, whose width was never set, 100.
    // "42" comes back as a JSON number and unset cells as null.
    EXPECT_EQ(out, "[\"Name\", \"name (2)\", \"column 3\", \"Say \\\"hi\\\"\"]\n"
                   "[\"Anna, \\\"A\\\"; x\", \"Gr\xC3\xBC\xC3\x9F"
                   "e \xE2\x82\xAC\", null, null]\n"
                   "[null, null, 42, null]\n"
                   "[null, null, null, \"last\"]\n"
                   "[(1, 1, 1, 0, 0, 255)]\n"
                   "[(1, 'Name', 100), (2, 'name', 80), (3, '', 80), (4, 'Say \"hi\"', 80)]\n"
                   "ok\n");
}

// Texts a person computes with go in as numbers, the rest as text; each comes back as typed.
TEST_F(SqliteTableTest, NumbersAreStoredAsNumbersAndComeBackAsTyped)
{
    // Whole numbers go in as integers and the rest as reals, with thousands separators accepted:
    // "1,000" is stored as the integer 1000 and "1,234.50" as 1234.5.
    const std::vector<std::string> prices = {"12",    "-7.25",           "1.50",   "2.00", "1,234.50", "0.1", "9",
                                             "1,000", "123456789012345", "0.00001"};
    // A leading zero, a sign, an exponent, "-0", a bare point, a trailing space or a misplaced
    // comma keeps a note as text; the empty note is stored as NULL.
    const std::vector<std::string> notes = {"00123", "+5", "1e3", "-0", ".5", "abc", "1.", "", "12 ", "1,23"};
    CellStore s;
    s.setHeader(1, "price");
    s.appendColumn(80, "note");
    s.addRows(static_cast<int>(prices.size()) - 1);
    for (std::size_t i = 0; i < prices.size(); ++i) {
        // Row 3 ("1.50") gets colour 0x0000FF and row 5 ("1,234.50") is bold, so formats on
        // numeric cells are checked as well.
        s.setCell(static_cast<int>(i) + 1, 1, {prices[i], i == 2 ? 0x0000FFu : 0u, i == 4});
        s.setCell(static_cast<int>(i) + 1, 2, {notes[i]});
    }
    ASSERT_EQ(sqlitetable::writeTable(db, s), "");
    const std::string out = runPython(R"PY(
import sqlite3
)PY" + std::string("con = sqlite3.connect('") +
                                          db.string() + R"PY(')
print([r for r in con.execute('SELECT typeof(price), typeof(note) FROM sales ORDER BY rowid')])
print(con.execute('SELECT count(*), max(price) FROM sales WHERE price > 5').fetchone())
print(round(con.execute('SELECT sum(price) FROM sales WHERE rowid <= 8').fetchone()[0], 5))
)PY",
                                      temp.path());
    // The prices above 5 are 12, 1234.5, 9, 1000 and 123456789012345: five of them, with the
    // largest an integer. The first eight sum to 12 − 7.25 + 1.5 + 2 + 1234.5 + 0.1 + 9 + 1000 =
    // 2251.85, and round absorbs float noise.
    EXPECT_EQ(out, "[('integer', 'text'), ('real', 'text'), ('real', 'text'), ('real', 'text'), ('real', 'text'), "
                   "('real', 'text'), ('integer', 'text'), ('integer', 'null'), ('integer', 'text'), "
                   "('real', 'text')]\n"
                   "(5, 123456789012345)\n"
                   "2251.85\n");
    CellStore back;
    ASSERT_TRUE(sqlitetable::readTable(db, back).ok());
    // The read restores the texts as typed, "1.50" and "1,234.50" included, rather than the stored
    // numbers.
    EXPECT_EQ(tableDifference(s, back), "");

    // A number another program changed is read as it now stands, not as it was typed.
    runSql(db, "UPDATE sales SET price = 3 WHERE rowid = 3; UPDATE sales SET price = '1.5' WHERE rowid = 5;");
    // Row 3 now reads as the new value 3 yet keeps its colour, row 5 reads the new text, and the
    // untouched row 4 still reads as typed.
    ASSERT_TRUE(sqlitetable::readTable(db, back).ok());
    EXPECT_EQ(back.cell(3, 1).Text, "3");
    EXPECT_EQ(back.cell(3, 1).Color, 0x0000FFu);
    EXPECT_EQ(back.cell(5, 1).Text, "1.5");
    EXPECT_EQ(back.cell(4, 1).Text, "2.00");
}

// A database this program wrote before numbers were stored as numbers reads as it did.
TEST_F(SqliteTableTest, AnOldLayoutFileStillReads)
{
    // The old layout has TEXT columns holding texts as typed and a qel_formats with no table
    // column. The format on record 3, column 2 sits on a NULL, so that cell comes back italic with
    // empty text.
    runSql(db, "CREATE TABLE \"sales\" (\"A\" TEXT, \"B\" TEXT);"
               "CREATE TABLE qel_columns (tbl TEXT NOT NULL, col INTEGER NOT NULL, caption TEXT NOT NULL, width "
               "INTEGER NOT NULL, PRIMARY KEY (tbl, col));"
               "CREATE TABLE qel_formats (record INTEGER NOT NULL, col INTEGER NOT NULL, bold INTEGER NOT NULL, "
               "italic INTEGER NOT NULL, underline INTEGER NOT NULL, colour INTEGER NOT NULL, PRIMARY KEY (record, "
               "col)) WITHOUT ROWID;"
               "INSERT INTO sales VALUES ('1.50', 'x'), (NULL, '00123'), ('12', NULL);"
               "INSERT INTO qel_columns VALUES ('sales', 1, 'A', 70), ('sales', 2, 'b', 30);"
               "INSERT INTO qel_formats VALUES (1, 1, 1, 0, 0, 255), (3, 2, 0, 1, 0, 0);");
    CellStore expected;
    expected.setHeader(1, "A");
    expected.setWidth(1, 70);
    expected.appendColumn(30, "b");
    expected.addRows(2);
    expected.setCell(1, 1, {"1.50", 255, true});
    expected.setCell(1, 2, {"x"});
    expected.setCell(2, 2, {"00123"});
    expected.setCell(3, 1, {"12"});
    expected.setCell(3, 2, {"", 0, false, true});
    CellStore back;
    const sqlitetable::ReadResult r = sqlitetable::readTable(db, back);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(tableDifference(expected, back), "");
}

// A value as SQL writes it, paired with the text the reader should give for it.
struct ForeignValue {
    std::string sql; // a value as SQL writes it
    std::string text;
};

TEST_F(SqliteTableTest, ForeignTablesAreReadAsText)
{
    // Integers keep every digit, down to the smallest 64-bit value. Reals drop trailing zeros: 1.0
    // gives "1", 1e20 gives "1e+20" and 2.0/3 gives sixteen digits. NULL gives "", and a newline
    // inside a value is read as a space.
    const std::vector<ForeignValue> values = {
        {"42", "42"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"0.1", "0.1"},
        {"1.0", "1"},
        {"3.14159265358979", "3.14159265358979"},
        {"1e20", "1e+20"},
        {"2.0/3", "0.6666666666666666"},
        {"3.168876517273149e-11", "3.168876517273149e-11"},
        {"NULL", ""},
        {"'00123'", "00123"},
        {"'two' || char(10) || 'lines'", "two lines"},
        {"'caf' || char(233)", "caf\xC3\xA9"},
    };
    // Column v has no declared type, so each value keeps the storage class it was inserted with.
    // Column w means captions are checked across two columns.
    std::string sql = "CREATE TABLE prices (v, w INTEGER); ";
    for (const ForeignValue& v : values)
        sql += "INSERT INTO prices VALUES (" + v.sql + ", 7); ";
    runSql(db, sql);
    CellStore s;
    const sqlitetable::ReadResult r = sqlitetable::readTable(db, s);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(captions(s), (std::vector<std::string>{"v", "w"}));
    std::vector<std::string> expected;
    for (const ForeignValue& v : values)
        expected.push_back(v.text);
    EXPECT_EQ(columnTexts(s, 1), expected);
    // A foreign table records no width, so its columns get 100.
    EXPECT_EQ(s.width(1), 100);
}

TEST_F(SqliteTableTest, TheTableIsChosenAsAPersonWouldExpect)
{
    // The tables are made in the order b, a, then the view v.
    runSql(db, "CREATE TABLE b (x); CREATE TABLE a (y); INSERT INTO a VALUES ('from a'); "
               "CREATE VIEW v AS SELECT y || '!' AS z FROM a;");
    std::string error;
    // Names come back sorted, with views included.
    EXPECT_EQ(sqlitetable::tableNames(db, error), (std::vector<std::string>{"a", "b", "v"}));
    CellStore s;
    sqlitetable::ReadResult r = sqlitetable::readTable(db, s);
    EXPECT_EQ(r.error, "the database holds several tables: a, b, v");
    EXPECT_EQ(r.choices, (std::vector<std::string>{"a", "b", "v"}));
    // "V" finds view v, so table names match regardless of case.
    r = sqlitetable::readTable(db, s, "V");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(s.cell(1, 1).Text, "from a!");
    EXPECT_EQ(sqlitetable::readTable(db, s, "missing").error, "the database has no table named missing");

    // Beside other tables our own is offered first, not taken unasked.
    CellStore ours;
    ours.setCell(1, 1, {"mine"});
    // writeTable replaces the whole file. Afterwards only sales and the later table other are
    // offered, with sales first even though other sorts before it.
    ASSERT_EQ(sqlitetable::writeTable(db, ours), "");
    runSql(db, "CREATE TABLE other (q);");
    CellStore back;
    r = sqlitetable::readTable(db, back);
    EXPECT_EQ(r.error, "the database holds several tables: sales, other");
    EXPECT_EQ(r.choices, (std::vector<std::string>{"sales", "other"}));
    r = sqlitetable::readTable(db, back, "sales");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(back.cell(1, 1).Text, "mine");
}

// Runs a query read-only and returns its first column as text, one entry per row. The query must
// give no NULL in that column. A file that fails to open gives an empty list, and the handle is
// still closed because SQLite may allocate one on failure.
std::vector<std::string> column(const fs::path& file, const std::string& sql)
{
    sqlite3* handle = nullptr;
    std::vector<std::string> out;
    if (sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(handle, sql.c_str(), -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
    }
    sqlite3_close(handle);
    return out;
}

// An export onto a database adds its table and touches nothing else; one of the same name is
// replaced only when asked to; an older file's formats keep their table.
TEST_F(SqliteTableTest, AnExportOntoADatabaseAddsOrReplacesOnlyItsTable)
{
    // An old-layout file: table old with one format in a qel_formats that lacks a table column,
    // plus a foreign table items.
    runSql(db, "CREATE TABLE \"old\" (\"A\" TEXT);"
               "CREATE TABLE qel_columns (tbl TEXT NOT NULL, col INTEGER NOT NULL, caption TEXT NOT NULL, width "
               "INTEGER NOT NULL, PRIMARY KEY (tbl, col));"
               "CREATE TABLE qel_formats (record INTEGER NOT NULL, col INTEGER NOT NULL, bold INTEGER NOT NULL, "
               "italic INTEGER NOT NULL, underline INTEGER NOT NULL, colour INTEGER NOT NULL, PRIMARY KEY (record, "
               "col)) WITHOUT ROWID;"
               "INSERT INTO old VALUES ('kept');"
               "INSERT INTO qel_columns VALUES ('old', 1, 'A', 70);"
               "INSERT INTO qel_formats VALUES (1, 1, 1, 0, 0, 255);"
               "CREATE TABLE items (name); INSERT INTO items VALUES ('tea');");
    const CellStore first = formattedTable(5);
    CellStore second = formattedTable(3);
    second.setCell(2, 2, {"1.50", 0x00FF00});
    // tableTaken gives "" for an existing file without the table, the table's name once it exists,
    // and nullopt for a missing file.
    EXPECT_EQ(sqlitetable::tableTaken(db), std::optional<std::string>(""));
    ASSERT_EQ(sqlitetable::addTable(db, first, {}, false), "");
    EXPECT_EQ(sqlitetable::tableTaken(db), std::optional<std::string>("sales"));
    // Without the replace flag, a second export under the same name is refused; with it, second
    // replaces first.
    EXPECT_EQ(sqlitetable::addTable(db, second, {}, false), "the database already holds a table named sales");
    ASSERT_EQ(sqlitetable::addTable(db, second, {}, true), "");

    std::string error;
    // The tables of our layout come before the foreign items, and sales is listed once after the
    // replacement.
    EXPECT_EQ(sqlitetable::tableNames(db, error), (std::vector<std::string>{"old", "sales", "items"}));
    CellStore back;
    ASSERT_TRUE(sqlitetable::readTable(db, back, "sales").ok());
    EXPECT_EQ(tableDifference(second, back), "");
    CellStore old;
    ASSERT_TRUE(sqlitetable::readTable(db, old, "old").ok());
    EXPECT_EQ(old.cell(1, 1), (Cell{"kept", 255, true}));
    EXPECT_EQ(old.width(1), 70);
    EXPECT_EQ(column(db, "SELECT name FROM items"), std::vector<std::string>{"tea"});
    // Each row of the formats table now names its table, with the old file's format filed under
    // old.
    EXPECT_EQ(column(db, "SELECT DISTINCT tbl FROM qel_formats ORDER BY tbl"),
              (std::vector<std::string>{"old", "sales"}));
    EXPECT_EQ(column(db, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    EXPECT_EQ(sqlitetable::tableTaken(temp.path() / "none.sqlite"), std::nullopt);
}

// Any table or view is reached by its name, SQLite's own included.
TEST_F(SqliteTableTest, ANamedTableMayBeAnyTableOrView)
{
    // ANALYZE fills sqlite_stat1 with a row for index ta.
    runSql(db, "CREATE TABLE t (a); CREATE INDEX ta ON t (a); INSERT INTO t VALUES (1), (1), (2); ANALYZE;");
    CellStore s;
    sqlitetable::ReadResult r = sqlitetable::readTable(db, s, "sqlite_stat1");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(captions(s), (std::vector<std::string>{"tbl", "idx", "stat"}));
    EXPECT_EQ(s.cell(1, 3).Text, "3 2");
    r = sqlitetable::readTable(db, s, "sqlite_schema");
    ASSERT_TRUE(r.ok()) << r.error;
    // sqlite_schema lists t, ta and sqlite_stat1 in its name column, yet tableNames offers only t:
    // SQLite's own tables and indexes are not offered but can be read when named.
    EXPECT_EQ(columnTexts(s, 2), (std::vector<std::string>{"t", "ta", "sqlite_stat1"}));
    std::string error;
    EXPECT_EQ(sqlitetable::tableNames(db, error), std::vector<std::string>{"t"});
}

// A database is read without a file made beside it: a WAL database leaves no -wal or -shm.
TEST_F(SqliteTableTest, ReadingWritesNothingBesideTheDatabase)
{
    // A WAL database keeps -wal and -shm files while a connection is open and removes them when
    // the last one closes. The folder check before the read therefore starts from the database
    // file alone.
    runSql(db, "PRAGMA journal_mode = WAL; CREATE TABLE t (a); INSERT INTO t VALUES ('wal');");
    std::ifstream header(db, std::ios::binary);
    char head[20] = {};
    header.read(head, sizeof head);
    ASSERT_EQ(head[18], 2); // a WAL database
    for (const fs::directory_entry& e : fs::directory_iterator(temp.path()))
        ASSERT_EQ(e.path(), db);
    CellStore s;
    ASSERT_TRUE(sqlitetable::readTable(db, s).ok());
    EXPECT_EQ(s.cell(1, 1).Text, "wal");
    std::vector<std::string> files;
    for (const fs::directory_entry& e : fs::directory_iterator(temp.path()))
        files.push_back(e.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"sales.sqlite"});
}

// Another program's write is waited for a moment, then refused; what it commits stays.
TEST_F(SqliteTableTest, AnExportOntoADatabaseAnotherProgramHoldsIsRefused)
{
    runSql(db, "CREATE TABLE items (name);");
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &holder), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, and the insert stays uncommitted while
    // addTable runs.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE; INSERT INTO items VALUES ('theirs');", nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(sqlitetable::addTable(db, formattedTable(2), {}, false),
              "the database is locked by another program; try again when it has finished");
    EXPECT_EQ(sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(holder);
    // The other program's commit went through after the refusal, and the refused export left no
    // sales table.
    EXPECT_EQ(column(db, "SELECT name FROM items"), std::vector<std::string>{"theirs"});
    EXPECT_EQ(column(db, "SELECT name FROM sqlite_master WHERE name = 'sales'"), std::vector<std::string>{});
}

// Any file name gives a table name SQLite takes.
TEST_F(SqliteTableTest, AnyFileNameGivesALegalTableName)
{
    // Names beginning sqlite_ in any case are reserved by SQLite, the qel_ names clash with the
    // side tables, and the quotes and the lone space exercise quoting. Each read without a name
    // must still find a single table to take.
    for (const std::string name : {"sqlite_x", "SQLITE_stat1", "qel_formats", "qel_columns", "a\"b'c", " "}) {
        SCOPED_TRACE(name);
        const fs::path file = temp.path() / (name + ".sqlite");
        const CellStore t = formattedTable(2);
        // On each file, both a fresh write and a replacing add must succeed.
        ASSERT_EQ(sqlitetable::writeTable(file, t), "");
        ASSERT_EQ(sqlitetable::addTable(file, t, {}, true), "");
        CellStore back;
        const sqlitetable::ReadResult r = sqlitetable::readTable(file, back);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(tableDifference(t, back), "");
    }
}

struct Refusal {
    std::string name;
    std::string sql; // run on a new database; empty: `bytes` is the file
    std::string bytes;
    std::string error;
};

TEST_F(SqliteTableTest, DamagedAndForeignDatabasesAreRefusedAndTheTableKept)
{
    // Thirty-three columns named c1..c33, one more than the limit the error names.
    std::string wide = "CREATE TABLE wide (";
    for (int c = 1; c <= 33; ++c)
        wide += (c > 1 ? ", c" : "c") + std::to_string(c);
    wide += "); INSERT INTO wide (c1) VALUES (1);";
    // The length is given explicitly so the string keeps the NUL as its 16th byte. With 4080 bytes
    // after it, the damaged file is 4096 bytes long.
    const std::string header("SQLite format 3\0", 16);
    const std::vector<Refusal> cases = {
        {"text file", "", "Name,Town\r\n", "it is not an SQLite database"},
        {"empty file", "", "", "the database holds no table"}, // SQLite takes it for an empty database
        {"damaged", "", header + std::string(4080, '\x7F'), "it is not an SQLite database"},
        {"33 columns", wide, "", "the table has 33 columns; a table holds at most 32"},
        {"blob", "CREATE TABLE pics (name, data); INSERT INTO pics VALUES ('a', 'x'), ('b', x'00FF');", "",
         "record 2 holds binary data (a BLOB) in column data, which a table cannot hold"},
        {"nul", "CREATE TABLE notes (name, note); INSERT INTO notes VALUES ('a', 'x'), ('b', 'y' || char(0) || 'z');",
         "", "record 2 holds a NUL character in column note, which a table cannot hold"},
        {"no table", "PRAGMA user_version = 1;", "", "the database holds no table"},
        {"too many records",
         "CREATE TABLE big (n); WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 500001) "
         "INSERT INTO big SELECT i FROM k;",
         "", "the table has more than 500000 records"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = temp.path() / (c.name + ".db");
        // An empty sql means the case's bytes are written as the whole file.
        if (c.sql.empty())
            std::ofstream(file, std::ios::binary) << c.bytes;
        else
            runSql(file, c.sql);
        CellStore s;
        // A refused read must leave whatever the store already held.
        s.setCell(1, 1, {"kept"});
        const sqlitetable::ReadResult r = sqlitetable::readTable(file, s);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(s.cell(1, 1).Text, "kept");
    }
}

TEST_F(SqliteTableTest, ALockedDatabaseIsRefusedCleanly)
{
    runSql(db, "CREATE TABLE t (x); INSERT INTO t VALUES (1);");
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &holder), SQLITE_OK);
    // With exclusive locking mode, BEGIN EXCLUSIVE holds a lock that keeps readers out too until
    // commit.
    ASSERT_EQ(sqlite3_exec(holder, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    CellStore s;
    EXPECT_EQ(sqlitetable::readTable(db, s).error,
              "the database is locked by another program; try again when it has finished");
    sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
}

// A view that recurses forever without a row, as a hostile file would hold.
const std::string kEndlessView = "CREATE VIEW v AS WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x FROM r) "
                                 "SELECT x FROM r WHERE x=2;";

TEST_F(SqliteTableTest, AnEndlessViewIsStoppedAfterItsBoundAndTheTableKept)
{
    // The recursion yields 1 forever and x never equals 2, so the view runs without ever giving a
    // row.
    runSql(db, kEndlessView);
    CellStore s;
    s.setCell(1, 1, {"kept"});
    // The bound given here is the number the message quotes. cancelled stays false, which tells a
    // reached bound apart from a cancel.
    const sqlitetable::ReadResult r = sqlitetable::readTable(db, s, "v", {}, {.stepLimit = 2'000'000});
    EXPECT_EQ(r.error, "the database worked 2000000 steps without giving a row, so reading stopped: the table or "
                       "view may never end");
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(s.cell(1, 1).Text, "kept");
}

TEST_F(SqliteTableTest, AnEndlessReadIsCancelledByThePerson)
{
    // Our own layout whose side tables are made endless views: every thread of the read is reached.
    CellStore ours;
    ours.setCell(1, 1, {"mine"});
    ASSERT_EQ(sqlitetable::writeTable(db, ours), "");
    // x * 2 = 1 holds for no integer, so the replacement qel_formats never gives a row either.
    runSql(db, "DROP TABLE qel_formats; CREATE VIEW qel_formats AS WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL "
               "SELECT x FROM r) SELECT x AS record, 1 AS col, 0 AS bold, 0 AS italic, 0 AS underline, 0 AS colour "
               "FROM r WHERE x * 2 = 1;" +
                   kEndlessView);
    for (const std::string table : {"sales", "v"}) {
        SCOPED_TRACE(table);
        int asked = 0;
        CellStore s;
        s.setCell(1, 1, {"kept"});
        // keepGoing answers yes four times and no on the fifth call. asked == 5 then checks that
        // the read asks no more after the first no.
        const auto keepGoing = [&] { return ++asked < 5; };
        const sqlitetable::ReadResult r =
            sqlitetable::readTable(db, s, table, {}, {.stepLimit = 0, .keepGoing = keepGoing});
        EXPECT_TRUE(r.cancelled);
        EXPECT_EQ(r.error, "cancelled");
        EXPECT_EQ(asked, 5);
        EXPECT_EQ(s.cell(1, 1).Text, "kept");
    }
}

TEST_F(SqliteTableTest, AFailedWriteLeavesNoFileBehindAndTheOldOneIntact)
{
    // The threadsafe style runs the child as a fresh process of the test binary rather than a
    // plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CellStore big;
    // A new store holds one record, so this makes 10000 records.
    big.addRows(9999);
    for (int r = 1; r <= big.listCount(); ++r)
        big.setCell(r, 1, {"record " + std::to_string(r) + " Z\xC3\xBCrich"});
    std::ofstream(db) << "old bytes";
    // The child ignores SIGXFSZ, so writing past the 16 KiB limit fails with an error instead of
    // killing the process. Exit code 0 means writeTable reported a failure, 3 means it claimed
    // success, and "^$" requires nothing on stderr.
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_IGN);
            limitFileSize(16 << 10);
            std::exit(sqlitetable::writeTable(db, big).empty() ? 3 : 0);
        },
        ::testing::ExitedWithCode(0), "^$");
    // Back in the parent, the old bytes must have survived and the folder must hold one entry, so
    // no temporary file was left behind.
    std::ifstream in(db);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old bytes");
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1);

    // A write into a folder that does not exist fails and does not create the folder.
    EXPECT_NE(sqlitetable::writeTable(temp.path() / "missing" / "x.db", big), "");
    EXPECT_FALSE(fs::exists(temp.path() / "missing"));
}

} // namespace
