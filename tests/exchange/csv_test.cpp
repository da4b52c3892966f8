/*
 * Checks the CSV reader against a shared list of cases: each case's bytes are read once from a
 * file and once from memory, and the grid that collect builds from the cell sink must equal the
 * case's rows. The same cases then go through the program's spreadsheet import and the tool's
 * csv::readTable, which must agree cell for cell, record r of the table matching row r + 1 of the
 * sheet. Cases marked asPython are also read by Python's csv module and must come out alike. One
 * table is written with csv::writeTable and read back, and every input is written into the
 * fixture's temporary folder.
 */
#include "excel/openpyxl.h"
#include "excel/sheetimport.h"
#include "exchange/csv.h"
#include "support/tempfolder.h"
#include "table/cellstore.h"
#include "table/textrules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Rows of texts, each row as wide as the widest.
using Grid = std::vector<std::vector<std::string>>;

// One input with what the readers must make of it; a case with an error expects only that error,
// and one with a tableError expects the cell reader to succeed while readTable refuses.
struct Case {
    std::string name;
    std::string bytes;
    Grid cells;             // what the reader finds; empty when the file is refused
    int shortened = 0;      // texts cut to textrules::MaxCellTextBytes
    std::string error;      // why the reader refuses the file
    std::string tableError; // why a new table is refused although the reader is content
    int unclosedQuoteRow = 0;
    bool asPython = false; // Python's csv module reads the same fields (line breaks aside)
};

// Joins `times` copies of text; a count of zero or less gives an empty string.
std::string repeated(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// The aggregate leaves unclosedQuoteRow at 0 and asPython false.
Case read(std::string name, std::string bytes, Grid cells, int shortened = 0)
{
    return Case{std::move(name), std::move(bytes), std::move(cells), shortened, "", ""};
}

// Fields as Python's csv.reader gives them, a run of line breaks inside a field as one space.
Case asPython(std::string name, std::string bytes, Grid cells, int unclosedQuoteRow = 0)
{
    Case c = read(std::move(name), std::move(bytes), std::move(cells));
    c.unclosedQuoteRow = unclosedQuoteRow;
    c.asPython = true;
    return c;
}

// No cells are expected, so a case whose error is empty must also report zero rows and zero texts.
Case refused(std::string name, std::string bytes, std::string error, std::string tableError = "")
{
    return Case{std::move(name), std::move(bytes), {}, 0, std::move(error), std::move(tableError)};
}

// A row of 32 fields, the first holding `first`.
std::vector<std::string> widestRow(const std::string& first)
{
    // Fields 2 to 32 stay empty; they are expected because the reader reports 32 columns and
    // collect pads every row to that width.
    std::vector<std::string> row(32);
    row[0] = first;
    return row;
}

const std::string kEuro = "\xE2\x82\xAC";
// The reader's error for a file holding a NUL byte, whether the byte lies in the first block or a
// later one.
const std::string kBinary = "It is not a text file: it holds binary data.";

// The reader takes a file in blocks of 1 MiB: here the first block ends between the CR and
// the LF of a line end, which must stay one line end.
Case splitLineEnd()
{
    Case c = read("a CR LF split between blocks", repeated("a", 1023) + "\r\n", {{repeated("a", 1023)}});
    // 1100 lines make the file 1025 + 1100 × 1024 = 1127425 bytes, so a second block has to be
    // read.
    for (int row = 0; row < 1100; ++row) {
        c.bytes += repeated("x", 1022) + "\r\n";
        c.cells.push_back({repeated("x", 1022)});
    }
    // The CR of data row 1023 is the block's last byte.
    EXPECT_EQ(c.bytes.substr((std::size_t{1} << 20) - 1, 2), "\r\n");
    return c;
}

// The long-field cases all meet one byte limit: 65536 two-byte copies, 32768 four-byte ones and
// 65536 copies of "a " each make 131072 bytes, 43690 kEuro make 131070 and a 43691st would pass
// 131072, and in "cut after decoding" each 0xE9 byte grows to two, so 1 + 2 × 65535 = 131071 bytes
// are kept. In "a byte past the kept part" one trailing byte that is not UTF-8 makes every earlier
// byte of the field convert to two, halving how many copies fit.
const std::vector<Case>& cases()
{
    // Blank lines inside the data become rows of one empty field, while blank lines after the last
    // text are dropped. Line breaks inside a quoted field become one space per run, and breaks at
    // its start vanish, so 200000 CR LF pairs before x give just x. When ';' and ',' are equally
    // frequent on the first line, comma wins. A first line of exactly sep= and one character, in
    // either letter case, names the separator and is no row, but sep=;x is data. Empty fields past
    // column 32 are dropped, while text past it is refused (see refusals()).
    static const std::vector<Case> all = {
        read("semicolon", "Name;Town;Phone\r\nAnna;Graz;555 0101\r\nBo;\"Linz; Urfahr\";1,5\r\n",
             {{"Name", "Town", "Phone"}, {"Anna", "Graz", "555 0101"}, {"Bo", "Linz; Urfahr", "1,5"}}),
        read("tab", "Name\tNote\nAnna\ta;b,c\n", {{"Name", "Note"}, {"Anna", "a;b,c"}}),
        read("comma", "Name,Note\nAnna,a;b\n", {{"Name", "Note"}, {"Anna", "a;b"}}),
        read("as many ';' as ',' is comma", "a;b,c\n1;2,3\n", {{"a;b", "c"}, {"1;2", "3"}}),
        read("delimiters inside quotes do not count", "\"Smith, John\";\"Tab\there\";x\r\n1;2;3\r\n",
             {{"Smith, John", "Tab\there", "x"}, {"1", "2", "3"}}),
        read("byte-order mark", "\xEF\xBB\xBF\"Name\";Town\r\nx;y\r\n", {{"Name", "Town"}, {"x", "y"}}),
        read("Windows-1252 beside UTF-8", "Caf\xE9,Caf\xC3\xA9,\x80 5\r\n",
             {{"Caf\xC3\xA9", "Caf\xC3\xA9", kEuro + " 5"}}),
        read("quoted delimiter, doubled quote, line break", "\"a,b\",\"say \"\"hi\"\"\",\"two\r\nlines\"\r\nx,y,z\r\n",
             {{"a,b", "say \"hi\"", "two lines"}, {"x", "y", "z"}}),
        read("CR, LF and CR LF", "a\rb\nc\r\nd", {{"a"}, {"b"}, {"c"}, {"d"}}),
        read("blank line inside and after the end", "a\r\n\r\nb\r\n\r\n\r\n", {{"a"}, {""}, {"b"}}),
        read("blank lines with LF", "a\n\n\nb\n\n", {{"a"}, {""}, {""}, {"b"}}),
        read("an empty quoted field makes a row", "a\r\n\"\"\r\n", {{"a"}, {""}}),
        read("empty fields make a row and columns", "a\r\n,,\r\n", {{"a", "", ""}, {"", "", ""}}),
        asPython("stray quotes", "5\" disk,ab\"c\"d\r\n", {{"5\" disk", "ab\"c\"d"}}),
        asPython("an unclosed quote runs to the end", "a,\"open\r\nb,c\r\n", {{"a", "open b,c"}}, 1),
        asPython("a space after a closing quote", "x,\"a\" ,d\r\ny,b,e\r\n", {{"x", "a ", "d"}, {"y", "b", "e"}}),
        asPython("words after a closing quote", "A,\"Hi\" she said,1\r\nB,2,3\r\n",
                 {{"A", "Hi she said", "1"}, {"B", "2", "3"}}),
        asPython("a letter after a closing quote", "\"a\"b,c,d\ne,f,g\n", {{"ab", "c", "d"}, {"e", "f", "g"}}),
        asPython("a quoted word after a closing quote", "\"a\" \"b\",c\r\n", {{"a \"b\"", "c"}}),
        asPython("quotes after a closing quote are characters", "\"x\"y\"z\",w\r\nv,u\r\n",
                 {{"xy\"z\"", "w"}, {"v", "u"}}),
        asPython("an empty quoted start", "\"\"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}),
        asPython("a quote after a space", " \"a\",b\r\n", {{" \"a\"", "b"}}),
        asPython("text after a quoted line break", "\"a\r\nb\"x,c\r\nd,e\r\n", {{"a bx", "c"}, {"d", "e"}}),
        asPython("a tab-separated field starting with a quote", "\"T\"ab\tc\nd\te\n", {{"Tab", "c"}, {"d", "e"}}),
        asPython("a doubled quote before the separator leaves the field open", "\"a\"\",c\r\n", {{"a\",c"}}, 1),
        asPython("a closing quote at the end of the file", "a,\"b\"", {{"a", "b"}}),
        asPython("a separator at the end of the file", "a,", {{"a", ""}}),
        read("Excel's sep line", "sep=;\r\na;b\r\n1,5;2\r\n", {{"a", "b"}, {"1,5", "2"}}),
        read("a sep line after a byte-order mark", "\xEF\xBB\xBFSEP=,\na;b,c\n", {{"a;b", "c"}}),
        read("a sep line naming a tab", "sep=\t\r\na,b\tc\r\n", {{"a,b", "c"}}),
        read("a longer first line is no sep line", "sep=;x,y\r\n1,2\r\n", {{"sep=;x", "y"}, {"1", "2"}}),
        read("empty fields past column 32 are dropped",
             "a" + std::string(39, ',') + "\r\nb" + std::string(34, ',') + "\r\n", {widestRow("a"), widestRow("b")}),
        read("a long field keeps its encoding", repeated("\xC3\xA9", 100000) + "\r\n", {{repeated("\xC3\xA9", 65536)}},
             1),
        read("a byte past the kept part decides the encoding", repeated("\xC3\xA9", 100000) + "\xE9\r\n",
             {{repeated("\xC3\x83\xC2\xA9", 32768)}}, 1),
        read("a long run of line breaks is one", "\"" + repeated("\r\n", 200000) + "x\"\r\n", {{"x"}}),
        read("a long field of short lines", "\"" + repeated("a\r\n", 100000) + "\"\r\n", {{repeated("a ", 65536)}}, 1),
        read("spaces kept", " a , b \r\n", {{" a ", " b "}}),
        read("header only", "Name;Town\r\n", {{"Name", "Town"}}),
        read("cut on a character boundary", repeated(kEuro, 43700) + "\r\n", {{repeated(kEuro, 43690)}}, 1),
        read("cut after decoding", "x" + std::string(70000, '\xE9') + ",y\r\n",
             {{"x" + repeated("\xC3\xA9", 65535), "y"}}, 1),
        splitLineEnd(),
        refused("NUL", std::string("a,b\r\nc\0d\r\n", 10), kBinary),
        refused("NUL in a later block", "a\n" + std::string(1536 * 1024, 'y') + std::string(1, '\0'), kBinary),
        refused("empty", "", "", "the file has no header row"),
        refused("blank lines only", "\r\n\n", "", "the file has no header row"),
        refused("a sep line alone", "sep=;\r\n", "", "the file has no header row"),
    };
    return all;
}

// Files the reader reads but a table cannot hold.
struct Refusal {
    std::string name;
    std::string bytes;
    std::string sheetError; // the program's import
    std::string tableError; // csv::readTable
};

// Each pair of messages reports one limit from two sides: the sheet counts the caption line as a
// row, readTable counts only the records after it. So MaxRecords + 2 lines are 500002 sheet rows
// and 500001 records, both past the 500000 the messages name; with one line fewer, readTable would
// have 500000 records and take the file. 32 separators before x make 33 fields, and in row 2 the x
// after 35 commas is field 37.
const std::vector<Refusal>& refusals()
{
    static const std::vector<Refusal> all = {
        {"33 captions", std::string(32, ';') + "x\r\n", "The sheet has more than 32 columns.",
         "the header row has more than 32 columns"},
        {"33 fields in row 3", "a\r\nb\r\n" + std::string(32, ',') + "x\r\n", "The sheet has more than 32 columns.",
         "row 3 has more than 32 fields"},
        {"text past column 32 after empty fields", "a\r\nb" + std::string(35, ',') + "x" + std::string(3, ',') + "\r\n",
         "The sheet has more than 32 columns.", "row 2 has more than 32 fields"},
        {"500,002 rows", repeated("x\n", CellStore::MaxRecords + 2), "The sheet has more than 500000 rows.",
         "the file has more than 500000 records"},
    };
    return all;
}

class CsvTest : public ::testing::Test {
  protected:
    // Each call writes in.csv again and truncates it, so every case replaces the previous file;
    // binary mode keeps CR and LF bytes exactly as given.
    fs::path write(const std::string& bytes) const
    {
        const fs::path file = folder.path() / "in.csv";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        return file;
    }

    TempFolder folder{"csvtest"};
};

// The cells a reader hands over, as rows as wide as the widest it reports.
struct Read {
    csv::ReadResult result;
    Grid cells;
};

// Runs one read whose sink grows the grid to fit each 1-based row and column it is handed, then
// pads the grid to result.rows and result.columns. Any field the sink was not handed therefore
// still appears as an empty string, and every row is as wide as the reader reports. `reading` must
// return the csv::ReadResult of the read it ran.
template <typename Reading> Read collect(Reading&& reading)
{
    Read read;
    read.result = reading([&](int row, int column, std::string& text) {
        auto& grid = read.cells;
        // row is 1-based: row 3 needs three lines and is stored at index 2.
        grid.resize(std::max(grid.size(), static_cast<std::size_t>(row)));
        auto& line = grid[static_cast<std::size_t>(row - 1)];
        line.resize(std::max(line.size(), static_cast<std::size_t>(column)));
        line[static_cast<std::size_t>(column - 1)] = text;
    });
    read.cells.resize(std::max(read.cells.size(), static_cast<std::size_t>(read.result.rows)));
    for (auto& line : read.cells)
        line.resize(std::max(line.size(), static_cast<std::size_t>(read.result.columns)));
    return read;
}

// Counts only non-empty texts, the number that result.cells must match.
std::size_t textsIn(const Grid& grid)
{
    std::size_t count = 0;
    for (const auto& line : grid)
        count += static_cast<std::size_t>(std::count_if(line.begin(), line.end(), [](auto& t) { return !t.empty(); }));
    return count;
}

// Takes only Text, so colour and style play no part in the comparisons; records run from 1 to
// listCount and columns from 1 to columnCount.
Grid gridOf(const CellStore& store)
{
    Grid grid;
    for (int r = 1; r <= store.listCount(); ++r) {
        grid.emplace_back();
        for (int c = 1; c <= store.columnCount(); ++c)
            grid.back().push_back(store.cell(r, c).Text);
    }
    return grid;
}

} // namespace

TEST_F(CsvTest, ReadsWhatSpreadsheetsWrite)
{
    const csv::CellLimits limits{CellStore::MaxRecords + 1, CellStore::MaxColumns + 1, {}};
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const fs::path file = write(c.bytes);
        // Reading from disk and from memory must give identical results, so the file reader's
        // block handling, as splitLineEnd exercises, cannot change what is read.
        const Read fromFile = collect([&](const csv::CellSink& sink) { return csv::readCells(file, limits, sink); });
        const Read fromBytes =
            collect([&](const csv::CellSink& sink) { return csv::readCellBytes(c.bytes, limits, sink); });
        for (const Read& read : {fromFile, fromBytes}) {
            EXPECT_EQ(read.result.error, c.error);
            // A refused file is compared on its error alone; its cells and counts are not checked.
            if (!c.error.empty())
                continue;
            EXPECT_EQ(read.cells, c.cells);
            EXPECT_EQ(read.result.rows, static_cast<int>(c.cells.size()));
            EXPECT_EQ(read.result.cells, static_cast<int>(textsIn(c.cells)));
            EXPECT_EQ(read.result.shortened, c.shortened);
            EXPECT_EQ(read.result.unclosedQuoteRow, c.unclosedQuoteRow);
        }
    }
}

TEST_F(CsvTest, OnlyTheRowsAndColumnsAskedForAreHandedOver)
{
    int progressTold = 0;
    // With two rows and two columns allowed, the sink sees only rows 1 and 2 and columns 1 and 2,
    // and result.columns stays at 2 although every line has three fields.
    const csv::CellLimits limits{2, 2, [&](int) { ++progressTold; }};
    const Read read = collect([&](const csv::CellSink& sink) {
        return csv::readCellBytes("a,b,c\n,,\n" + repeated("x,y,z\n", 3000), limits, sink);
    });
    ASSERT_TRUE(read.result.ok());
    EXPECT_EQ(read.cells, (Grid{{"a", "b"}, {"", ""}}));
    EXPECT_EQ(read.result.columns, 2);
    EXPECT_EQ(progressTold, 0); // the rest of the file was not parsed

    // With room for all 3000 rows the reader does report progress, which the first read never
    // reached because it stopped after row 2.
    const csv::CellLimits all{5000, 3, [&](int) { ++progressTold; }};
    ASSERT_TRUE(csv::readCellBytes(repeated("x\n", 3000), all, [](int, int, std::string&) {}).ok());
    EXPECT_EQ(progressTold, 2); // rows 1024 and 2048
}

// A field longer than a cell is cut, never held whole: one that a quote left open runs to the
// end of the file and is told as such; a long line without quotes is only cut.
TEST_F(CsvTest, AFieldLongerThanACellIsCut)
{
    struct Long {
        std::string name;
        std::string bytes;
        int unclosedQuoteRow;
        std::string warning;
    };
    // 64 MiB plus one byte, far past a cell's limit, so only the first MaxCellTextBytes survive
    // whether or not a quote is left open.
    const std::string text((std::size_t{64} << 20) + 1, 'x');
    // The unclosed case has no closing quote and no final line break, so its field runs to the end
    // of the file and row 2 is named; the plain long line ends in LF and reads as an ordinary row.
    const std::vector<Long> all = {
        {"an unclosed quote", "a\n\"" + text, 2,
         "The quote that opens a field in row 2 is never closed: the rest of the file was read into that field."},
        {"a long line", "a\n" + text + "\n", 0, ""},
    };
    for (const Long& c : all) {
        SCOPED_TRACE(c.name);
        const Read read = collect([&](const csv::CellSink& sink) {
            return csv::readCells(write(c.bytes), {10, 10, {}}, sink);
        });
        ASSERT_TRUE(read.result.ok()) << read.result.error;
        EXPECT_EQ(read.cells, (Grid{{"a"}, {text.substr(0, textrules::MaxCellTextBytes)}}));
        EXPECT_EQ(read.result.shortened, 1);
        EXPECT_EQ(read.result.unclosedQuoteRow, c.unclosedQuoteRow);
        EXPECT_EQ(read.result.warning(), c.warning);
    }
}

TEST_F(CsvTest, AWrittenTableReadsBackAsItWas)
{
    // addRows(3) yields the four record lines in the expected bytes, so a new table holds one
    // record before it is called.
    CellStore table;
    table.setHeader(1, "Name");
    table.appendColumn(100, "Town, \"quoted\"");
    // A tab and semicolons inside the quotes of the first line: the file still reads with ','.
    table.appendColumn(100, "Caf\xC3\xA9 \xC2\xA6 x;y;z\tw");
    table.addRows(3);
    // The number and flags given with Anna never reach the file, which holds texts only.
    table.setCell(1, 1, Cell{"Anna", 255, true, false, false});
    table.setCell(1, 2, Cell{" Graz "});
    table.setCell(3, 1, Cell{"\xC5\xBDiga, \"\xC5\xBD\""});
    table.setCell(3, 2, Cell{"a;b\tc"});
    table.setCell(3, 3, Cell{"\"\""});
    const fs::path file = folder.path() / "t.csv";
    ASSERT_EQ(csv::writeTable(file, table), "");
    std::ifstream in(file, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    // Fields are quoted for a comma, a quote, or a leading or trailing space, and here on the
    // first line also for tabs and semicolons, while a;b\tc stays bare in a record line. Each
    // inner quote is doubled, so a text of two quotes becomes six. Empty records become ,, lines,
    // and an empty last field leaves a trailing comma.
    EXPECT_EQ(bytes, "Name,\"Town, \"\"quoted\"\"\",\"Caf\xC3\xA9 \xC2\xA6 x;y;z\tw\"\r\n"
                     "Anna,\" Graz \",\r\n"
                     ",,\r\n"
                     "\"\xC5\xBDiga, \"\"\xC5\xBD\"\"\",a;b\tc,\"\"\"\"\"\"\r\n"
                     ",,\r\n");

    CellStore back;
    const csv::ReadResult r = csv::readTable(file, back);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(back.columnCount(), 3);
    for (int c = 1; c <= 3; ++c) {
        EXPECT_EQ(back.header(c), table.header(c));
        // readTable gives every column width 100; only the read table's widths are checked.
        EXPECT_EQ(back.width(c), 100);
    }
    EXPECT_EQ(gridOf(back), gridOf(table)); // the empty last record too
}

// The program's import (a new table from the file, as Data > From Excel Spreadsheet reads
// it) and the tool's import find the same table: the tool's captions are the program's
// first row, the tool's record r the program's record r + 1.
TEST_F(CsvTest, TheProgramAndTheToolReadTheSameTable)
{
    // An error that rejects the bytes must be the same from both imports; a tableError applies to
    // readTable alone, while the sheet import still succeeds.
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const fs::path file = write(c.bytes);
        CellStore program;
        const excel::ReadResult sheet = excel::readNewTable(program, file);
        CellStore tool;
        const csv::ReadResult table = csv::readTable(file, tool);
        if (!c.error.empty()) {
            EXPECT_EQ(sheet.error, c.error);
            EXPECT_EQ(table.error, c.error);
            continue;
        }
        ASSERT_TRUE(sheet.ok) << sheet.error;
        EXPECT_EQ(table.error, c.tableError);
        EXPECT_EQ(table.unclosedQuoteRow, c.unclosedQuoteRow);
        if (!c.tableError.empty()) {
            EXPECT_EQ(gridOf(program), Grid{{""}}); // a new table, as empty as the file
            continue;
        }
        EXPECT_EQ(gridOf(program), c.cells);
        EXPECT_EQ(sheet.shortened, c.shortened);
        EXPECT_EQ(table.shortened, c.shortened);
        ASSERT_EQ(tool.columnCount(), program.columnCount());
        // The sheet import names columns by letters and keeps the first line as row 1, while
        // readTable turns that row into captions through captionFrom and gives every column width
        // 100.
        for (int col = 1; col <= program.columnCount(); ++col) {
            EXPECT_EQ(program.header(col), excel::columnLetters(col));
            EXPECT_EQ(tool.header(col), textrules::captionFrom(program.cell(1, col).Text));
            EXPECT_EQ(tool.width(col), 100);
        }
        // A table always has a record, so a file of captions alone gives one empty record.
        ASSERT_EQ(tool.listCount(), std::max(1, program.listCount() - 1));
        for (int r = 1; r <= tool.listCount(); ++r)
            for (int col = 1; col <= tool.columnCount(); ++col)
                EXPECT_EQ(tool.cell(r, col).Text, program.cell(r + 1, col).Text) << r << "," << col;
    }
    for (const Refusal& c : refusals()) {
        SCOPED_TRACE(c.name);
        const fs::path file = write(c.bytes);
        CellStore program;
        EXPECT_EQ(excel::readNewTable(program, file).error, c.sheetError);
        CellStore tool;
        tool.setHeader(1, "kept");
        EXPECT_EQ(csv::readTable(file, tool).error, c.tableError);
        EXPECT_EQ(tool.header(1), "kept"); // a refused file leaves the table as it was
    }
}

// Python's csv module is the peer for quotes: a file whose quotes are out of place reads as it
// reads it, a run of line breaks inside a field taken as one space as a cell takes it.
TEST_F(CsvTest, QuotesReadAsPythonReadsThem)
{
    // The script chooses tab when the first line holds one and comma otherwise, strips CR and LF
    // from each field's ends and turns inner runs of them into one space. Fields are joined by the
    // ASCII unit separator and each row ends with the record separator, so commas, quotes and line
    // breaks inside fields cannot be taken for structure.
    const std::string script = R"PY(
import csv, re
path = PATH
first = open(path, newline='').readline()
rows = csv.reader(open(path, newline=''), delimiter='\t' if '\t' in first else ',')
for row in rows:
    print('\x1f'.join(re.sub(r'[\r\n]+', ' ', f.strip('\r\n')) for f in row), end='\x1e')
)PY";
    int compared = 0;
    for (const Case& c : cases()) {
        if (!c.asPython)
            continue;
        SCOPED_TRACE(c.name);
        const fs::path file = write(c.bytes);
        // A line defining PATH as the file just written goes before the script, which takes its
        // path from it.
        const std::string printed = runPython("PATH = '" + file.string() + "'\n" + script, folder.path());
        Grid python;
        std::size_t widest = 0;
        // Every row ends in a record separator, so only text after the last one would be ignored,
        // and the script leaves none.
        for (std::size_t from = 0, end; (end = printed.find('\x1e', from)) != std::string::npos; from = end + 1) {
            python.emplace_back();
            const std::string row = printed.substr(from, end - from);
            // The last field runs to the end of the row because substr with npos takes the rest;
            // an empty row gives one empty field.
            for (std::size_t at = 0;;) {
                const std::size_t next = row.find('\x1f', at);
                python.back().push_back(row.substr(at, next - at));
                if (next == std::string::npos)
                    break;
                at = next + 1;
            }
            widest = std::max(widest, python.back().size());
        }
        // Rows are padded to the widest, as collect pads the reader's rows to the columns it
        // reports.
        for (auto& row : python)
            row.resize(widest);
        // 100 rows and 32 columns are ample for these short cases.
        const csv::CellLimits limits{100, 32, {}};
        EXPECT_EQ(collect([&](const csv::CellSink& sink) { return csv::readCellBytes(c.bytes, limits, sink); }).cells,
                  python);
        // The reader must match Python, and Python must match the case's cells, so neither the
        // parser nor the expected grid can drift alone.
        EXPECT_EQ(python, c.cells);
        ++compared;
    }
    // 14 cases are marked asPython; requiring more than 10 catches a filter that skips most of
    // them.
    EXPECT_GT(compared, 10);
}
