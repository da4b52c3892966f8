#include "dbfile/dbreader.h"
#include "dbfile/dbwriter.h"
#include "exchange/randomtable.h"
#include "formats/tableformats.h"
#include "support/qeltool.h"
#include "support/sametable.h"
#include "support/tempfolder.h"
#include "table/cellstore.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

class TableFormatsTest : public ::testing::Test {
  protected:
    fs::path at(const std::string& name) const { return temp.path() / name; }

    fs::path write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(at(name), std::ios::binary) << bytes;
        return at(name);
    }

    TempFolder temp{"qel-formats-"};
};

CellStore sampleTable()
{
    CellStore s;
    s.setHeader(1, "Name");
    s.appendColumn(100, "Note, \"quoted\"");
    s.addRows(2);
    s.setCell(1, 1, Cell{"Tea\tgreen"});
    s.setCell(1, 2, Cell{"2,5"});
    s.setCell(3, 1, Cell{"\xC5\xBDiva"});
    return s;
}

} // namespace

TEST_F(TableFormatsTest, AFileIsTakenByItsExtensionThenByItsFirstBytesElseAsCsv)
{
    const fs::path database = at("t.sqlite");
    ASSERT_EQ(formats::formatOf(database).write(database, sampleTable(), {}), "");
    fs::copy_file(database, at("t.data"));
    write("t.bin", std::string("PK\x03\x04", 4) + "rest of an archive");
    write("t.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0'));
    write("t.prn", "a,b\r\n");
    ::mkfifo(at("pipe.data").c_str(), 0600);

    const struct {
        std::string file;
        const formats::TableFormat& format;
    } cases[] = {
        {"a.csv", formats::formatOf("x.csv")},
        {"A.TXT", formats::formatOf("x.csv")},
        {"a.tsv", formats::formatOf("x.tsv")},
        {"a.xlsx", formats::workbook()},
        {"a.XLSM", formats::workbook()},
        {"a.sqlite3", formats::formatOf("x.sqlite")},
        {"a.db", formats::formatOf("x.sqlite")},
        {"t.data", formats::formatOf("x.sqlite")}, // by its first bytes
        {"t.bin", formats::workbook()},            // a zip archive
        {"t.xls", formats::workbook()},            // whose reader says what to do with it
        {"t.prn", formats::formatOf("x.csv")},     // text: nothing else claims it
        {"none.data", formats::formatOf("x.csv")}, // missing: the CSV reader says so
        {"pipe.data", formats::formatOf("x.csv")}, // never opened here: a pipe would wait
    };
    for (const auto& c : cases)
        EXPECT_EQ(&formats::formatOf(at(c.file)), &c.format) << c.file;
    EXPECT_EQ(formats::formatOf("x.sqlite").name, "SQLite");
    EXPECT_EQ(formats::formatOf("x.csv").name, "CSV");
    EXPECT_EQ(formats::workbook().name, "Excel");
    EXPECT_TRUE(formats::formatOf("x.tsv").name.empty()); // not listed in the open dialog

    // A table named: a file whose own format holds none is read as a database.
    EXPECT_EQ(&formats::formatOf("x.csv", true), &formats::formatOf("x.sqlite"));
    EXPECT_EQ(&formats::formatOf("x.db", true), &formats::formatOf("x.sqlite"));
}

// The registry's entries are consistent: no extension claimed twice, every export offered
// with its dialog, and no format asks a password.
TEST(TableFormats, EntriesAreWholeAndDistinct)
{
    std::set<std::string_view> seen;
    for (const formats::TableFormat* format : formats::all()) {
        SCOPED_TRACE(std::string(format->dialogFilter));
        EXPECT_FALSE(format->extensions.empty());
        for (const std::string_view ext : format->extensions) {
            EXPECT_TRUE(seen.insert(ext).second) << ext << " is claimed twice";
            EXPECT_TRUE(ext.starts_with('.'));
        }
        EXPECT_NE(format->read, nullptr);
        EXPECT_NE(format->write, nullptr);
        EXPECT_FALSE(format->needsPassword);
        EXPECT_FALSE(format->dialogFilter.empty());
        if (!format->exportAction.empty()) {
            EXPECT_FALSE(format->exportTitle.empty());
            EXPECT_FALSE(format->exportMenuText.empty());
            EXPECT_NE(format->dialogFilter.find("*." + std::string(format->defaultExtension())), std::string::npos);
        }
    }
    EXPECT_EQ(formats::openLabel(), "CSV, Excel or SQLite");
    EXPECT_EQ(formats::openPatterns(), "*.csv;*.txt;*.xlsx;*.xlsm;*.sqlite;*.sqlite3;*.db");
}

// Whatever a format writes, it reads back: the texts in their places, and for the formats
// that carry them the captions (a workbook has column letters instead).
TEST_F(TableFormatsTest, EveryFormatReadsBackWhatItWrote)
{
    for (const formats::TableFormat* format : formats::all()) {
        for (unsigned seed = 1; seed <= 3; ++seed) {
            const fs::path file = at("t" + std::to_string(seed) + std::string(format->extensions.front()));
            SCOPED_TRACE(file.filename().string());
            const CellStore table = randomTable(seed);
            ASSERT_EQ(format->write(file, table, {}), "");
            CellStore back;
            const formats::ReadOutcome r = format->read(file, back, {});
            ASSERT_TRUE(r.ok()) << r.error;
            EXPECT_EQ(r.warning(), "");
            ASSERT_EQ(back.columnCount(), table.columnCount());
            const bool captions = format != &formats::workbook();
            for (int c = 1; c <= table.columnCount(); ++c) {
                if (captions) {
                    EXPECT_EQ(back.header(c), table.header(c)) << "column " << c;
                }
                for (int r = 1; r <= table.listCount(); ++r)
                    ASSERT_EQ(back.cell(r, c).Text, table.cell(r, c).Text) << "record " << r << " column " << c;
            }
        }
    }
}

// Tab-separated text: tabs between quoted fields, and a file of one column keeps its commas.
TEST_F(TableFormatsTest, TabSeparatedTextIsWrittenAndReadWithTabs)
{
    const formats::TableFormat& tsv = formats::formatOf("x.tsv");
    ASSERT_EQ(tsv.write(at("t.tsv"), sampleTable(), {}), "");
    EXPECT_EQ(fileContents(at("t.tsv")), "Name\t\"Note, \"\"quoted\"\"\"\r\n"
                                         "\"Tea\tgreen\"\t\"2,5\"\r\n"
                                         "\t\r\n"
                                         "\xC5\xBDiva\t\r\n");
    write("one.tsv", "Amount\r\n1,5\r\n2,25\r\n");
    CellStore one;
    ASSERT_TRUE(tsv.read(at("one.tsv"), one, {}).ok());
    EXPECT_EQ(one.columnCount(), 1);
    EXPECT_EQ(one.cell(2, 1).Text, "2,25");
}

// The tool finds a format through the registry: a format with an extension and a writer is
// exported and imported by qel without a word of its own.
TEST_F(TableFormatsTest, QelExportsAndImportsEveryFormatByItsName)
{
    CellStore table = sampleTable();
    table.setCell(1, 1, Cell{"Tea"}); // a workbook keeps no tab inside a text
    dbfile::WriteOptions o;
    o.password = std::string(dbfile::NoPasswordSentinel);
    ASSERT_TRUE(dbfile::writeDatabase(at("t.QEL"), table, o).ok);
    for (const formats::TableFormat* format : formats::all()) {
        const fs::path out = at("out" + std::string(format->extensions.front()));
        SCOPED_TRACE(out.filename().string());
        const ToolRun exported = runTool(QEL_TOOL, temp.path(), "export " + at("t.QEL").string() + " " + out.string());
        ASSERT_EQ(exported.code, 0) << exported.err;
        CellStore written;
        ASSERT_TRUE(format->read(out, written, {}).ok());
        EXPECT_EQ(written.cell(3, 1).Text, "\xC5\xBDiva");

        const ToolRun imported =
            runTool(QEL_TOOL, temp.path(), "import " + out.string() + " " + at("back.QEL").string());
        ASSERT_EQ(imported.code, 0) << imported.err;
        CellStore back;
        ASSERT_TRUE(dbfile::readDatabase(at("back.QEL"), back).opened());
        EXPECT_EQ(tableDifference(written, back, {.empty = EmptyCells::AsStored}), "");
    }
}

TEST_F(TableFormatsTest, OurOwnDatabaseFilesAreRefusedAsTablesToImport)
{
    const std::string refusal = "It is a QeL Desktop database, not a table to import: open it with Open.";
    dbfile::WriteOptions classic;
    classic.password = std::string(dbfile::NoPasswordSentinel);
    ASSERT_TRUE(dbfile::writeDatabase(at("t.QEL"), sampleTable(), classic).ok);
    std::ifstream in(at("t.QEL"), std::ios::binary);
    const std::string scrambled{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string sealed = "QeL encrypted database\r\n" + std::string(64, '\x01');
    for (const auto& [name, bytes] : {std::pair{"t.csv", scrambled}, std::pair{"t.tsv", scrambled},
                                      std::pair{"u.QEL", scrambled}, std::pair{"s.txt", sealed}}) {
        SCOPED_TRACE(name);
        const fs::path file = write(name, bytes);
        CellStore store;
        EXPECT_EQ(formats::formatOf(file).read(file, store, {}).error, refusal);
        const ToolRun imported = runTool(QEL_TOOL, temp.path(), "import " + file.string() + " " + at("o.QEL").string());
        EXPECT_EQ(imported.code, 1);
        EXPECT_NE(imported.err.find(refusal), std::string::npos) << imported.err;
        EXPECT_FALSE(fs::exists(at("o.QEL")));
    }
}

// Tab-separated text is written with tabs whether qel is asked for .tsv or .txt, and both read
// back with their first line as the captions.
TEST_F(TableFormatsTest, QelWritesTsvAndTxtWithTabsAndReadsThemBack)
{
    dbfile::WriteOptions o;
    o.password = std::string(dbfile::NoPasswordSentinel);
    const CellStore table = sampleTable();
    ASSERT_TRUE(dbfile::writeDatabase(at("t.QEL"), table, o).ok);
    for (const std::string name : {"out.tsv", "out.txt", "OUT.TXT"}) {
        SCOPED_TRACE(name);
        const ToolRun exported =
            runTool(QEL_TOOL, temp.path(), "export " + at("t.QEL").string() + " " + at(name).string());
        ASSERT_EQ(exported.code, 0) << exported.err;
        EXPECT_EQ(fileContents(at(name)), "Name\t\"Note, \"\"quoted\"\"\"\r\n"
                                          "\"Tea\tgreen\"\t\"2,5\"\r\n"
                                          "\t\r\n"
                                          "\xC5\xBDiva\t\r\n");
        const ToolRun imported =
            runTool(QEL_TOOL, temp.path(), "import " + at(name).string() + " " + at("back.QEL").string());
        ASSERT_EQ(imported.code, 0) << imported.err;
        CellStore back;
        ASSERT_TRUE(dbfile::readDatabase(at("back.QEL"), back).opened());
        EXPECT_EQ(tableDifference(table, back, {.empty = EmptyCells::AsStored}), "");
    }
}

// What qel says of a file it read with a warning is true: a quote never closed is named as
// such, a long line without quotes is only said to be cut.
TEST_F(TableFormatsTest, QelWarnsOfAnUnclosedQuoteAndOfACutText)
{
    const struct {
        std::string name;
        std::string bytes;
        std::string warning;
    } cases[] = {
        {"quote.csv", "a,b\r\n1,\"open\r\n2,3\r\n" + std::string(200000, 'x') + "\r\n",
         "Not everything could be imported as it was: 1 text was longer than a cell holds (128 KB) and cut. "
         "The quote that opens a field in row 2 is never closed: the rest of the file was read into that field."},
        {"long.csv", "a,b\r\n1," + std::string(200000, 'x') + "\r\n2,3\r\n",
         "Not everything could be imported as it was: 1 text was longer than a cell holds (128 KB) and cut."},
        {"open.tsv", "a\tb\r\n1\t\"open\r\n",
         "The quote that opens a field in row 2 is never closed: the rest of the "
         "file was read into that field."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.name, c.bytes);
        const ToolRun run =
            runTool(QEL_TOOL, temp.path(), "import " + at(c.name).string() + " " + at("o.QEL").string());
        EXPECT_EQ(run.code, 3);
        EXPECT_EQ(run.err, "qel: " + at(c.name).string() + ": " + c.warning + "\n");
        CellStore back;
        ASSERT_TRUE(dbfile::readDatabase(at("o.QEL"), back).opened());
        EXPECT_EQ(back.columnCount(), 2);
    }
}
