/*
 * Runs the qel tool as a separate program on files in a temporary folder to check its SQLite
 * export and import. A table written as a .QEL file goes to SQLite and back unchanged, and
 * databases built with plain SQL exercise table choice, bad input and a view that never yields a
 * row. Each failure must give status 1 and one line on stderr, and where checked no output file.
 * Results are compared through the tool's dump command, which prints the columns and each cell as
 * lines of JSON.
 */
#include "dbfile/dbwriter.h"
#include "support/qeltool.h"
#include "support/tempfolder.h"
#include "table/cellstore.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

// The qel tool's SQLite export and import, run as a script would run them.
class QelSqliteTest : public ::testing::Test {
  protected:
    fs::path at(const std::string& name) const { return temp.path() / name; }

    // Runs QEL_TOOL through runTool with the temporary folder and the given arguments; the
    // ToolRun's code, out and err hold the status and what the tool printed.
    ToolRun qel(const std::string& args) const { return runTool(QEL_TOOL, temp.path(), args); }

    // Builds three columns whose captions hold a comma and quotes, two of them differing only in
    // letter case, plus formatted cells, a cell with formatting but no text, and records 2 and 4
    // left empty. It then writes the table with dbfile::writeDatabase.
    fs::path writeTable(const std::string& name) const
    {
        CellStore s;
        s.setHeader(1, "Name");
        s.setWidth(1, 110);
        s.appendColumn(90, "Phone, \"home\"");
        s.appendColumn(40, "name");
        s.addRows(3);
        s.setCell(1, 1, Cell{"Anna", 255, true, false, false});
        s.setCell(1, 2, Cell{"555 #2", 16711680, false, true, true});
        s.setCell(3, 1, Cell{"\xC5\xBEiva, \"ok\"", 0, false, false, false});
        s.setCell(3, 3, Cell{"", 0, true, false, false});
        dbfile::WriteOptions o;
        o.password = std::string(dbfile::NoPasswordSentinel);
        // EXPECT rather than ASSERT, because an ASSERT cannot return a value from this function; a
        // failed write lets the test go on and fail on the file.
        EXPECT_TRUE(dbfile::writeDatabase(at(name), s, o).ok);
        return at(name);
    }

    // sqlite3_open creates a missing file, and sqlite3_exec runs every statement in sql; an ASSERT
    // failing here returns only from this helper, so the calling test continues.
    void runSql(const fs::path& file, const std::string& sql) const
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

    TempFolder temp{"qelsqlite"};
};

TEST_F(QelSqliteTest, ExportThenImportGivesTheTableBackExactly)
{
    const fs::path file = writeTable("t.QEL");
    // Both extensions are tried, and each export is also imported from a copy whose name has no
    // extension.
    for (const char* out : {"t.sqlite", "t.db"}) {
        SCOPED_TRACE(out);
        const ToolRun exported = qel("export " + file.string() + " " + at(out).string());
        ASSERT_EQ(exported.code, 0) << exported.err;
        // Without an extension that says what it is, the first bytes tell.
        fs::copy_file(at(out), at("copy"), fs::copy_options::overwrite_existing);
        for (const std::string& in : {std::string(out), std::string("copy")}) {
            const ToolRun imported = qel("import " + at(in).string() + " " + at("back.QEL").string());
            ASSERT_EQ(imported.code, 0) << imported.err;
            // The dumps show widths, texts and formatting, so equal dumps mean the round trip kept
            // all of them.
            EXPECT_EQ(qel("dump " + at("back.QEL").string()).out, qel("dump " + file.string()).out);
        }
    }
}

TEST_F(QelSqliteTest, SeveralTablesNeedTheTableOption)
{
    // Two tables, one holding a NULL and an integer; only items is imported here.
    runSql(at("shop.db"), "CREATE TABLE items (name, price); INSERT INTO items VALUES ('tea', 2.5);"
                          "CREATE TABLE people (name); INSERT INTO people VALUES (NULL), (7);");
    const ToolRun asked = qel("import " + at("shop.db").string() + " " + at("out.QEL").string());
    EXPECT_EQ(asked.code, 1);
    EXPECT_EQ(asked.err, "qel: " + at("shop.db").string() +
                             ": the database holds several tables: items, people; name one with --table\n");
    EXPECT_FALSE(fs::exists(at("out.QEL")));

    const ToolRun chosen = qel("import " + at("shop.db").string() + " " + at("out.QEL").string() + " --table items");
    ASSERT_EQ(chosen.code, 0) << chosen.err;
    // The real 2.5 becomes the text 2.5, and columns taken from SQLite get width 100 and plain
    // formatting.
    EXPECT_EQ(qel("dump " + at("out.QEL").string()).out,
              "{\"columns\":[{\"caption\":\"name\",\"width\":100},{\"caption\":\"price\",\"width\":100}],"
              "\"records\":1,\"protected\":false}\n"
              "{\"record\":1,\"column\":1,\"text\":\"tea\",\"bold\":false,\"italic\":false,\"underlined\":false,"
              "\"color\":0}\n"
              "{\"record\":1,\"column\":2,\"text\":\"2.5\",\"bold\":false,\"italic\":false,\"underlined\":false,"
              "\"color\":0}\n");
}

TEST_F(QelSqliteTest, BadInputGetsOneLineAndStatusOne)
{
    // Plain text under a .db name, so it must be refused by its content rather than its extension.
    std::ofstream(at("notes.db")) << "just text\n";
    // x'FF' is a BLOB literal, which the import must refuse.
    runSql(at("pics.sqlite"), "CREATE TABLE pics (data); INSERT INTO pics VALUES (x'FF');");
    const fs::path file = writeTable("t.QEL");
    // The export case names a folder no/such that does not exist, and its message ends with the
    // system's text for that.
    const struct {
        std::string args;
        std::string err;
    } cases[] = {
        {"import " + at("notes.db").string() + " " + at("o.QEL").string(),
         "qel: " + at("notes.db").string() + ": it is not an SQLite database\n"},
        {"import " + at("pics.sqlite").string() + " " + at("o.QEL").string(),
         "qel: " + at("pics.sqlite").string() +
             ": record 1 holds binary data (a BLOB) in column data, which a table cannot hold\n"},
        {"import " + at("pics.sqlite").string() + " " + at("o.QEL").string() + " --table nope",
         "qel: " + at("pics.sqlite").string() + ": the database has no table named nope\n"},
        {"import " + at("pics.sqlite").string() + " " + at("o.QEL").string() + " --table",
         "qel: --table needs the name of a table\n"},
        {"export " + file.string() + " " + at("no/such.sqlite").string(),
         "qel: could not write " + at("no/such.sqlite").string() + ": No such file or directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun run = qel(c.args);
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err, c.err);
        // o.QEL is the import target of the first four cases and must not exist after any of them.
        EXPECT_FALSE(fs::exists(at("o.QEL")));
    }
}

TEST_F(QelSqliteTest, AnExportOntoADatabaseReplacesItsTableOnlyWhenTold)
{
    const fs::path file = writeTable("t.QEL");
    runSql(at("shop.db"), "CREATE TABLE items (name); INSERT INTO items VALUES ('tea');");
    const std::string exportArgs = "export " + file.string() + " " + at("shop.db").string();
    // The first export adds a table the message calls shop, the stem of the target file, beside
    // items.
    ASSERT_EQ(qel(exportArgs).code, 0);
    // The same export run again finds that table and is refused.
    const ToolRun refused = qel(exportArgs);
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, "qel: could not write " + at("shop.db").string() +
                               ": the database already holds a table named shop; replace it with --replace-table\n");
    const ToolRun replaced = qel(exportArgs + " --replace-table");
    ASSERT_EQ(replaced.code, 0) << replaced.err;
    const ToolRun back = qel("import " + at("shop.db").string() + " " + at("back.QEL").string() + " --table shop");
    ASSERT_EQ(back.code, 0) << back.err;
    EXPECT_EQ(qel("dump " + at("back.QEL").string()).out, qel("dump " + file.string()).out);
    // items is left as it was by the replacement.
    const ToolRun items = qel("import " + at("shop.db").string() + " " + at("items.QEL").string() + " --table items");
    ASSERT_EQ(items.code, 0) << items.err;
    EXPECT_NE(qel("dump " + at("items.QEL").string()).out.find("\"text\":\"tea\""), std::string::npos);
    // An import given --replace-table ends with status 1; its message is not checked here.
    EXPECT_EQ(qel("import " + at("shop.db").string() + " " + at("x.QEL").string() + " --replace-table").code, 1);
}

TEST_F(QelSqliteTest, AnEndlessViewStopsWithAMessage)
{
    // The recursive part keeps giving x = 1 while the filter needs x = 2, so stepping the view
    // never yields a row and never ends on its own; it is the database's only table or view, so no
    // --table is given.
    runSql(at("loop.db"), "CREATE VIEW v AS WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x FROM r) "
                          "SELECT x FROM r WHERE x=2;");
    const ToolRun run = qel("import " + at("loop.db").string() + " " + at("o.QEL").string());
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "qel: " + at("loop.db").string() +
                           ": the database worked 100000000 steps without giving a row, so reading stopped: the "
                           "table or view may never end\n");
    EXPECT_FALSE(fs::exists(at("o.QEL")));
}

} // namespace
