/*
 * Runs the built qel tool end to end on CSV, workbook, classic and custom button files. Each test
 * writes its inputs into a fresh temporary folder, through the library's writer, raw bytes or
 * Python with openpyxl, and then runs the tool with runTool. It checks the exit status, standard
 * output, standard error and the files left behind, and often reads the written table back with
 * readDatabase to compare cells. Across the tests, 0 means success, 1 bad input or usage, 2 a
 * missing or wrong password, and 3 a result written or shown with a warning.
 */
#include "custombuttons/buttonexample.h"
#include "custombuttons/buttonfile.h"
#include "dbfile/dbreader.h"
#include "dbfile/dbwriter.h"
#include "excel/openpyxl.h"
#include "support/qeltool.h"
#include "support/tempfolder.h"
#include "table/cellstore.h"
#include "table/textrules.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Fixture giving each test its own temporary folder, plus helpers that build one fixed table and
// write it with chosen password settings.
class QelToolTest : public ::testing::Test {
  protected:
    // Every name a test uses is resolved inside the fixture's folder, so tests never share files.
    fs::path at(const std::string& name) const { return folder / name; }

    // Runs the tool with the given arguments (quoted) and standard input.
    // `shell` runs first in the same shell, e.g. a ulimit.
    ToolRun qel(const std::string& args, const std::string& input = {}, const std::string& shell = {}) const
    {
        // `shell` is put before the tool's command line in the same shell, which is how the tests
        // add a ulimit or a timeout to that one run only. The returned ToolRun holds code, out and
        // err.
        return runTool(QEL_TOOL, folder, args, input, shell);
    }

    static std::string contents(const fs::path& p) { return fileContents(p); }

    // A new CellStore starts with one column and one record, so this gives 2 columns, 3 records
    // and 3 cells, with record 2 empty. The second caption holds a comma and quotes, and the
    // record 3 text is non-ASCII UTF-8 with a comma and quotes, so CSV quoting and JSON escaping
    // are both exercised. The Cell fields are text, colour, bold, italic, underlined.
    static CellStore table()
    {
        CellStore s;
        s.setHeader(1, "Name");
        s.setWidth(1, 110);
        s.appendColumn(90, "Phone, \"home\"");
        s.addRows(2);
        s.setCell(1, 1, Cell{"Anna", 255, true, false, false});
        s.setCell(1, 2, Cell{"555 #2", 16711680, false, true, true});
        s.setCell(3, 1, Cell{"\xC5\xBEiva, \"ok\"", 0, false, false, false});
        return s;
    }

    // Only passwordFormat files are scrambled here. With the password "!Kop#5&R", the expectations
    // below show info and dump need no --password-stdin and report the file as not protected.
    fs::path write(const std::string& name, const std::string& password, bool passwordFormat = true) const
    {
        dbfile::WriteOptions o;
        o.password = password;
        o.passwordFormat = passwordFormat;
        o.scrambled = passwordFormat;
        EXPECT_TRUE(dbfile::writeDatabase(at(name), table(), o).ok);
        return at(name);
    }

    TempFolder temp{"qeltool"};
    // Bound to temp's path, so temp must stay declared before it: members are built in declaration
    // order, and swapping them would bind the reference to a path not yet made.
    const fs::path& folder = temp.path();
};

} // namespace

// info prints one tab-separated line per column (number, width, caption) and then counts. dump
// prints the table as one JSON line and then one line per stored cell, in record then column
// order; record 2 has no cells and gets no line.
TEST_F(QelToolTest, InfoAndDumpDescribeTheTable)
{
    const fs::path file = write("t.QEL", "!Kop#5&R");
    const ToolRun info = qel("info " + file.string());
    EXPECT_EQ(info.code, 0) << info.err;
    EXPECT_EQ(info.out, "file: " + file.string() +
                            "\ncolumns: 2\n  1\t110\tName\n  2\t90\tPhone, \"home\"\nrecords: 3\ncells: 3\n"
                            "format: classic (scrambled)\npassword format: yes\n");
    const ToolRun dump = qel("dump " + file.string());
    EXPECT_EQ(dump.code, 0) << dump.err;
    EXPECT_EQ(dump.out,
              "{\"columns\":[{\"caption\":\"Name\",\"width\":110},{\"caption\":\"Phone, \\\"home\\\"\",\"width\":90}],"
              "\"records\":3,\"protected\":false}\n"
              "{\"record\":1,\"column\":1,\"text\":\"Anna\",\"bold\":true,\"italic\":false,\"underlined\":false,"
              "\"color\":255}\n"
              "{\"record\":1,\"column\":2,\"text\":\"555 #2\",\"bold\":false,\"italic\":true,\"underlined\":true,"
              "\"color\":16711680}\n"
              "{\"record\":3,\"column\":1,\"text\":\"\xC5\xBEiva, \\\"ok\\\"\",\"bold\":false,\"italic\":false,"
              "\"underlined\":false,\"color\":0}\n");
}

TEST_F(QelToolTest, APasswordIsNeededFromStandardInputAndNeverPrinted)
{
    const fs::path file = write("p.QEL", "S3cret");
    struct Case {
        std::string args, input;
        int code;
        std::string err;
    };
    // Without the flag, a protected file gives the "protected" message. With the flag, a password
    // differing only in case is wrong, and so is an empty standard input; none of these prints
    // anything on standard output.
    const Case cases[] = {
        {"dump " + file.string(), "", 2,
         "qel: " + file.string() + " is protected by a database password; give it with --password-stdin\n"},
        {"--password-stdin dump " + file.string(), "s3cret\n", 2,
         "qel: wrong database password for " + file.string() + "\n"},
        {"--password-stdin info " + file.string(), "", 2, "qel: wrong database password for " + file.string() + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun run = qel(c.args, c.input);
        EXPECT_EQ(run.code, c.code);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
    }
    // The flag is also accepted after the command, and a CRLF line end is stripped from the
    // password, so "S3cret\r\n" opens the file.
    const ToolRun ok = qel("info --password-stdin " + file.string(), "S3cret\r\n");
    EXPECT_EQ(ok.code, 0) << ok.err;
    EXPECT_NE(ok.out.find("password format: yes (protected by a database password)"), std::string::npos);
    // info reports that the file is protected but never echoes the password itself.
    EXPECT_EQ(ok.out.find("S3cret"), std::string::npos);
    EXPECT_NE(qel("--password-stdin dump " + file.string(), "S3cret\n").out.find("\"protected\":true"),
              std::string::npos);
}

TEST_F(QelToolTest, CopyWritesWhatAnInPlaceSaveWrites)
{
    // Both settings are tried. The unprotected round gets the same password on standard input,
    // which it does not need.
    for (const bool passwordFormat : {true, false}) {
        const fs::path in = write("in.QEL", passwordFormat ? "S3cret" : "", passwordFormat);
        const ToolRun run = qel("--password-stdin copy " + in.string() + " " + at("out.QEL").string(), "S3cret\n");
        ASSERT_EQ(run.code, 0) << run.err;
        // The input was written by the same writer with the same settings.
        EXPECT_EQ(contents(at("out.QEL")), contents(in));
        // A file written without the password format starts with two backslashes; a
        // password-format file does not.
        EXPECT_EQ(contents(in).substr(0, 2) == "\\\\", !passwordFormat);
    }
}

TEST_F(QelToolTest, CsvExportAndImportRoundTripTheTexts)
{
    const fs::path file = write("t.QEL", "");
    const ToolRun exported = qel("export " + file.string() + " " + at("t.csv").string());
    ASSERT_EQ(exported.code, 0) << exported.err;
    // Fields holding a comma or a quote are quoted and their quotes doubled. Lines end in CRLF,
    // the empty record 2 becomes a lone comma, and record 3's empty second field leaves a trailing
    // comma.
    EXPECT_EQ(contents(at("t.csv")), "Name,\"Phone, \"\"home\"\"\"\r\n"
                                     "Anna,555 #2\r\n"
                                     ",\r\n"
                                     "\"\xC5\xBEiva, \"\"ok\"\"\",\r\n");
    const ToolRun imported = qel("import " + at("t.csv").string() + " " + at("back.QEL").string());
    ASSERT_EQ(imported.code, 0) << imported.err;
    CellStore back;
    const dbfile::ReadResult r = dbfile::readDatabase(at("back.QEL"), back);
    ASSERT_TRUE(r.opened());
    // An import always writes the scrambled password-format table, and the stored password read
    // back is the same one write() used above.
    EXPECT_TRUE(r.scrambled);
    EXPECT_EQ(r.password, "!Kop#5&R");
    const CellStore original = table();
    ASSERT_EQ(back.listCount(), 3);
    ASSERT_EQ(back.columnCount(), 2);
    for (int rec = 1; rec <= 3; ++rec)
        for (int c = 1; c <= 2; ++c)
            EXPECT_EQ(back.cell(rec, c).Text, original.cell(rec, c).Text);
    EXPECT_EQ(back.header(2), "Phone, \"home\"");

    // Plain CSV without quotes, LF line ends, spaces kept.
    std::ofstream(at("plain.csv"), std::ios::binary) << "a,b\n x ,y\n";
    ASSERT_EQ(qel("import " + at("plain.csv").string() + " " + at("plain.QEL").string()).code, 0);
    CellStore plain;
    ASSERT_TRUE(dbfile::readDatabase(at("plain.QEL"), plain).opened());
    EXPECT_EQ(plain.cell(1, 1).Text, " x ");
    EXPECT_EQ(plain.header(2), "b");
}

// The tool reads CSV with the program's reader: the delimiter the first line uses, each
// field UTF-8 or Windows-1252, a line break in a cell as a space, an unclosed quote taken
// to the end (with a warning), a row wider than the captions as one more column.
TEST_F(QelToolTest, ImportReadsCsvAsTheProgramDoes)
{
    struct Case {
        std::string csv;
        std::vector<std::string> captions;
        std::vector<std::vector<std::string>> records;
        std::string warning{};
    };
    // Case 2 picks the tab from its first line, so "1,5" stays one field. A | in a caption comes
    // back as U+00A6, and a field that is not valid UTF-8 is stored re-encoded as UTF-8. Case 3's
    // quote never closes, so the rest of the file fills that field and a warning is given. Case
    // 5's third row has 3 fields, so a third column with an empty caption is added and the earlier
    // row gets "" there.
    const Case cases[] = {
        {"Name;Town;Phone\r\nAnna;Graz;555 0101\r\n", {"Name", "Town", "Phone"}, {{"Anna", "Graz", "555 0101"}}},
        {"a\tb|c\r\n1,5\t\xE9t\xE9\r\n", {"a", "b\u00a6c"}, {{"1,5", "\xC3\xA9t\xC3\xA9"}}},
        {"a,b\r\n\"open,x\r\n",
         {"a", "b"},
         {{"open,x", ""}},
         "The quote that opens a field in row 2 is never closed: the rest of the file was read into that field."},
        {"a\r\n\"two\r\nlines\"\r\n", {"a"}, {{"two lines"}}},
        {"a,b\r\n1,2\r\nx,y,z\r\n", {"a", "b", ""}, {{"1", "2", ""}, {"x", "y", "z"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.csv);
        std::ofstream(at("in.csv"), std::ios::binary) << c.csv;
        const ToolRun run = qel("import " + at("in.csv").string() + " " + at("out.QEL").string());
        // A warning still writes the table, but the exit status is 3 instead of 0.
        ASSERT_EQ(run.code, c.warning.empty() ? 0 : 3) << run.err;
        EXPECT_EQ(run.err, c.warning.empty() ? "" : "qel: " + at("in.csv").string() + ": " + c.warning + "\n");
        CellStore read;
        ASSERT_TRUE(dbfile::readDatabase(at("out.QEL"), read).opened());
        ASSERT_EQ(read.columnCount(), static_cast<int>(c.captions.size()));
        ASSERT_EQ(read.listCount(), static_cast<int>(c.records.size()));
        for (int col = 1; col <= read.columnCount(); ++col) {
            const auto i = static_cast<std::size_t>(col - 1);
            EXPECT_EQ(read.header(col), c.captions[i]);
            for (int r = 1; r <= read.listCount(); ++r)
                EXPECT_EQ(read.cell(r, col).Text, c.records[static_cast<std::size_t>(r - 1)][i]) << r << "," << col;
        }
    }
}

TEST_F(QelToolTest, BadInputGetsOneLineAndANonZeroExit)
{
    const std::string good = write("good.QEL", "").string();
    // Twelve bytes that begin no QeL header; the file is refused as not a database instead of
    // being read as damaged.
    std::ofstream(at("junk.QEL"), std::ios::binary) << std::string("\x7f"
                                                                   "ELF\x02\x01\x01\0\0\0\0",
                                                                   12);
    // A one-column header followed by a record count of 600000, over the 500000 limit, is refused
    // before any record is read.
    std::ofstream(at("many.QEL"), std::ios::binary) << "\\\\1|#||A|100\r\n\\\\600000\r\n";
    // 65 commas with the first replaced by "a", then "x": 64 commas give 65 fields, over the
    // 32-column limit.
    std::ofstream(at("wide.csv"), std::ios::binary) << std::string(33 * 2 - 1, ',').replace(0, 1, "a") << "x\r\n";
    // Only blank lines: later blank lines are kept as empty records, but a file with nothing but
    // blank lines has no header row and is refused.
    std::ofstream(at("blank.csv"), std::ios::binary) << "\r\n\n\r\n";
    struct Case {
        std::string args, err;
    };
    const Case cases[] = {
        {"info " + at("none.QEL").string(),
         "qel: Could not open " + at("none.QEL").string() + ": No such file or directory.\n"},
        {"info " + at("junk.QEL").string(), "qel: " + at("junk.QEL").string() + " is not a QeL database file.\n"},
        {"info " + at("many.QEL").string(), "qel: " + at("many.QEL").string() + " has more than 500000 records.\n"},
        {"import " + at("wide.csv").string() + " " + at("x.QEL").string(),
         "qel: " + at("wide.csv").string() + ": the header row has more than 32 columns\n"},
        {"import " + at("blank.csv").string() + " " + at("x.QEL").string(),
         "qel: " + at("blank.csv").string() + ": the file has no header row\n"},
        {"import " + at("none.csv").string() + " " + at("x.QEL").string(),
         "qel: " + at("none.csv").string() + ": The file could not be opened.\n"},
        {"copy " + good + " " + at("no/such/dir.QEL").string(),
         "qel: could not write " + at("no/such/dir.QEL").string() + ": No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun run = qel(c.args);
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
    }
    // None of the three failing imports may leave its target behind.
    EXPECT_FALSE(fs::exists(at("x.QEL")));
    // A file-size limit is a failed write with its reason, not a process killed by SIGXFSZ.
    CellStore big = table();
    // 3 records plus 2000 more, each holding about 40 characters in column 1. That is far more
    // than the 8 blocks ulimit -f allows below, so both the export and the copy reach the limit
    // partway through writing.
    big.addRows(2000);
    for (int r = 1; r <= big.listCount(); ++r)
        big.setCell(r, 1, Cell{"a text long enough to pass the limit soon"});
    ASSERT_TRUE(dbfile::writeDatabase(at("big.QEL"), big, dbfile::WriteOptions{}).ok);
    const std::string limit = "ulimit -f 8; ";
    // The tool must ignore SIGXFSZ itself, not inherit it ignored from this process.
    std::signal(SIGXFSZ, SIG_DFL);
    // The files written before stay as they were: a failed export is no partial CSV.
    std::ofstream(at("big.csv"), std::ios::binary) << "old export\r\n";
    std::ofstream(at("copy.QEL"), std::ios::binary) << "old copy\r\n";
    // The entries in the folder are counted now, so a temporary file left by a stopped write shows
    // up as one entry too many.
    const auto before = std::distance(fs::directory_iterator(folder), fs::directory_iterator());
    // A CSV export and a copy each hit the limit; both must fail with status 1 and the system's
    // "File too large" reason.
    for (const std::string& args : {"export " + at("big.QEL").string() + " " + at("big.csv").string(),
                                    "copy " + at("big.QEL").string() + " " + at("copy.QEL").string()}) {
        SCOPED_TRACE(args);
        const ToolRun run = qel(args, {}, limit);
        EXPECT_EQ(run.code, 1);
        EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
    }
    EXPECT_EQ(contents(at("big.csv")), "old export\r\n");
    EXPECT_EQ(contents(at("copy.QEL")), "old copy\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), before) << "temporary left";
    // An unknown command prints the usage text to standard error and exits 1.
    const ToolRun usage = qel("frobnicate");
    EXPECT_EQ(usage.code, 1);
    EXPECT_EQ(usage.err.substr(0, 6), "usage:");
}

// A row refused for its width stops the import: nothing after it is stored, and no row is
// written past the end of the table.
TEST_F(QelToolTest, ImportStopsAtARowWithTooManyFields)
{
    // Counting the header as row 1, row 3 is 32 commas plus "x", that is 33 fields. The 2000 rows
    // after it make sure the import stops at row 3 and writes nothing.
    std::string csv = "a,b\r\n1,2\r\n" + std::string(32, ',') + "x\r\n";
    for (int r = 0; r < 2000; ++r)
        csv += std::to_string(r) + ",longer text in the second column\r\n";
    std::ofstream(at("f.csv"), std::ios::binary) << csv;
    const ToolRun run = qel("import " + at("f.csv").string() + " " + at("o.QEL").string());
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "qel: " + at("f.csv").string() + ": row 3 has more than 32 fields\n");
    EXPECT_FALSE(fs::exists(at("o.QEL")));
}

TEST_F(QelToolTest, ImportKeepsBlankLinesDropsTheByteOrderMarkAndRefusesNul)
{
    struct Case {
        std::string csv;
        std::vector<std::string> captions, texts; // texts: column 1 of each record
    };
    // Case 1: the byte order mark is dropped from the first caption, an inner blank line becomes
    // an empty record and the final blank line adds none. Case 2: with no line end after "y" it is
    // still read. Case 4 ends lines with a lone CR, and `""` is a quoted empty field.
    const Case cases[] = {
        {"\xEF\xBB\xBFName\r\nx\r\n\r\ny\r\n\r\n", {"Name"}, {"x", "", "y"}},
        {"Name\n\nx\n\n\ny", {"Name"}, {"", "x", "", "", "y"}},
        {"A,B\r\n\r\n1,2\r\n", {"A", "B"}, {"", "1"}},
        {"A\r\"\"\r\rz\r", {"A"}, {"", "", "z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.csv);
        std::ofstream(at("in.csv"), std::ios::binary) << c.csv;
        const ToolRun run = qel("import " + at("in.csv").string() + " " + at("out.QEL").string());
        ASSERT_EQ(run.code, 0) << run.err;
        CellStore read;
        ASSERT_TRUE(dbfile::readDatabase(at("out.QEL"), read).opened());
        ASSERT_EQ(read.columnCount(), static_cast<int>(c.captions.size()));
        for (int col = 1; col <= read.columnCount(); ++col)
            EXPECT_EQ(read.header(col), c.captions[static_cast<std::size_t>(col - 1)]);
        ASSERT_EQ(read.listCount(), static_cast<int>(c.texts.size()));
        for (int r = 1; r <= read.listCount(); ++r)
            EXPECT_EQ(read.cell(r, 1).Text, c.texts[static_cast<std::size_t>(r - 1)]) << r;
    }
    // Removed so that the NUL checks below can show that a refused import creates no target.
    fs::remove(at("out.QEL"));
    // Both a file of three NUL bytes and a CSV with a NUL inside one field are refused whole as
    // binary.
    for (const std::string& csv : {std::string(3, '\0'), std::string("a,b\r\n1,x\0y\r\n", 12)}) {
        std::ofstream(at("nul.csv"), std::ios::binary) << csv;
        const ToolRun run = qel("import " + at("nul.csv").string() + " " + at("out.QEL").string());
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err, "qel: " + at("nul.csv").string() + ": It is not a text file: it holds binary data.\n");
        EXPECT_FALSE(fs::exists(at("out.QEL")));
    }
}

// What the program opens with a warning, the tool shows as the program then holds it, with
// the warning on standard error and exit status 3.
TEST_F(QelToolTest, DamagedFilesAreShownWithAWarningAndStatusThree)
{
    // Record 1's colour field "zz" is unreadable. The dump below still shows "kept" with colour 0
    // and counts that line as one that could not be read.
    std::ofstream(at("colour.QEL"), std::ios::binary) << "\\\\2|#||A|100||B|90\r\n\\\\2\r\n"
                                                         "kept#zz#101#1#1\r\nok#255#000#2#2\r\n";
    // A header line with an extra column entry; the table shown keeps only column C, width 90, and
    // reports one unreadable line.
    std::ofstream(at("caption.QEL"), std::ios::binary) << "\\\\2|#||A|100||B|#||C|90\r\n\\\\1\r\n"
                                                          "x#0#000#1#1\r\n";
    const std::string good = contents(write("good.QEL", ""));
    // Cutting 5 bytes from a file written by write() loses the last cell: 3 records remain but
    // only 2 cells.
    std::ofstream(at("cut.QEL"), std::ios::binary) << good.substr(0, good.size() - 5);
    // A one-column table whose record line places a cell in column 35: the cell is dropped and
    // reported as lying outside the table.
    std::ofstream(at("wide.QEL"), std::ios::binary) << "\\\\40|#||A|100\r\n\\\\1\r\nx#0#000#35#1\r\n";
    struct Case {
        std::string args, out, err;
    };
    const Case cases[] = {
        {"dump " + at("colour.QEL").string(),
         "{\"columns\":[{\"caption\":\"A\",\"width\":100},{\"caption\":\"B\",\"width\":90}],\"records\":2,"
         "\"protected\":false}\n"
         "{\"record\":1,\"column\":1,\"text\":\"kept\",\"bold\":true,\"italic\":true,\"underlined\":false,"
         "\"color\":0}\n"
         "{\"record\":2,\"column\":2,\"text\":\"ok\",\"bold\":false,\"italic\":false,\"underlined\":false,"
         "\"color\":255}\n",
         "qel: " + at("colour.QEL").string() + " is damaged: 1 line could not be read.\n"},
        {"info " + at("caption.QEL").string(),
         "file: " + at("caption.QEL").string() +
             "\ncolumns: 1\n  1\t90\tC\nrecords: 1\ncells: 1\nformat: classic\npassword format: no\n",
         "qel: " + at("caption.QEL").string() + " is damaged: 1 line could not be read.\n"},
        {"info " + at("cut.QEL").string(),
         "file: " + at("cut.QEL").string() +
             "\ncolumns: 2\n  1\t110\tName\n  2\t90\tPhone, \"home\"\nrecords: 3\ncells: 2\n"
             "format: classic (scrambled)\npassword format: yes\n",
         "qel: " + at("cut.QEL").string() + " is damaged: it ends in the middle of a line.\n"},
        {"info " + at("wide.QEL").string(),
         "file: " + at("wide.QEL").string() +
             "\ncolumns: 1\n  1\t100\tA\nrecords: 1\ncells: 0\nformat: classic\npassword format: no\n",
         "qel: " + at("wide.QEL").string() + " is damaged: 1 line could not be read; 1 cell lies outside the table.\n"},
    };
    // For each damaged file, standard output is what the program holds after opening it, the
    // warning goes to standard error and the status is 3.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun run = qel(c.args);
        EXPECT_EQ(run.code, 3);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
    // A copy writes the table the program would save, and says the same.
    const ToolRun copied = qel("copy " + at("colour.QEL").string() + " " + at("fixed.QEL").string());
    EXPECT_EQ(copied.code, 3);
    CellStore fixed;
    const dbfile::ReadResult r = dbfile::readDatabase(at("fixed.QEL"), fixed);
    ASSERT_TRUE(r.opened());
    EXPECT_FALSE(r.damaged());
    EXPECT_EQ(fixed.cell(1, 1), (Cell{"kept", 0, true, true, false}));
}

// A file the user made read-only is not replaced behind their back.
TEST_F(QelToolTest, AReadOnlyTargetIsRefused)
{
    const fs::path in = write("in.QEL", "");
    std::ofstream(at("t.csv"), std::ios::binary) << "keep me\r\n";
    std::ofstream(at("t.QEL"), std::ios::binary) << "keep me too\r\n";
    for (const char* name : {"t.csv", "t.QEL"})
        fs::permissions(at(name), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    for (const auto& [command, name] : {std::pair{"export", "t.csv"}, std::pair{"copy", "t.QEL"}}) {
        SCOPED_TRACE(command);
        // export and copy must refuse alike, with the same message, and leave the old contents
        // untouched.
        const ToolRun run = qel(std::string(command) + " " + in.string() + " " + at(name).string());
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err, "qel: could not write " + at(name).string() + ": The file is read-only\n");
    }
    EXPECT_EQ(contents(at("t.csv")), "keep me\r\n");
    EXPECT_EQ(contents(at("t.QEL")), "keep me too\r\n");
}

TEST_F(QelToolTest, WorkbooksGoOutAndComeInAsTheProgramWritesAndReadsThem)
{
    const fs::path file = write("t.QEL", "");
    const ToolRun exported = qel("export " + file.string() + " " + at("t.xlsx").string());
    ASSERT_EQ(exported.code, 0) << exported.err;
    const std::string seen = runPython("ws = openpyxl.load_workbook('" + at("t.xlsx").string() +
                                           "').active\n"
                                           "for row in ws.iter_rows():\n"
                                           "    for c in row:\n"
                                           "        if c.value is not None:\n"
                                           "            print(c.coordinate, c.value, c.font.b, c.font.i, c.font.u, "
                                           "c.font.color.rgb)\n",
                                       folder);
    // Colours are stored with red in the low byte: 255 comes out as FFFF0000 and 16711680
    // (0xFF0000) as FF0000FF. An underlined cell gets a "single" underline, and the empty record 2
    // writes no cells.
    EXPECT_EQ(seen, "A1 Anna True False None FFFF0000\n"
                    "B1 555 #2 False True single FF0000FF\n"
                    "A3 \xC5\xBEiva, \"ok\" False False None FF000000\n");

    runPython("wb = openpyxl.Workbook()\n"
              "ws = wb.active\n"
              "ws['A1'] = 'x'\n"
              "ws['C4'] = 7\n"
              "ws['C4'].font = openpyxl.styles.Font(b=True, color='FF00FF00')\n"
              "wb.save('" +
                  at("in.xlsx").string() + "')\n",
              folder);
    const ToolRun imported = qel("import " + at("in.xlsx").string() + " " + at("in.QEL").string());
    ASSERT_EQ(imported.code, 0) << imported.err;
    const ToolRun dump = qel("dump " + at("in.QEL").string());
    // Captions are the sheet's column letters with width 100, and the records reach down to the
    // last used row, 4. The number 7 comes in as the text "7", and the colour FF00FF00 as 65280
    // (0x00FF00), by the same byte order as the export.
    EXPECT_EQ(dump.out, "{\"columns\":[{\"caption\":\"A\",\"width\":100},{\"caption\":\"B\",\"width\":100},"
                        "{\"caption\":\"C\",\"width\":100}],\"records\":4,\"protected\":false}\n"
                        "{\"record\":1,\"column\":1,\"text\":\"x\",\"bold\":false,\"italic\":false,"
                        "\"underlined\":false,\"color\":0}\n"
                        "{\"record\":4,\"column\":3,\"text\":\"7\",\"bold\":true,\"italic\":false,"
                        "\"underlined\":false,\"color\":65280}\n");

    // The first 300 bytes of a real workbook are not a complete zip archive, so the import fails
    // with status 1 and writes nothing.
    std::ofstream(at("cut.xlsx"), std::ios::binary) << contents(at("in.xlsx")).substr(0, 300);
    const ToolRun bad = qel("import " + at("cut.xlsx").string() + " " + at("cut.QEL").string());
    EXPECT_EQ(bad.code, 1);
    EXPECT_EQ(bad.err, "qel: " + at("cut.xlsx").string() +
                           ": It is not a workbook, or it is damaged: the file is not a complete zip archive.\n");
    EXPECT_FALSE(fs::exists(at("cut.QEL")));
    // A cell in column 33 makes the sheet one column too wide for the 32-column table.
    runPython("wb = openpyxl.Workbook()\n"
              "wb.active.cell(row=2, column=33, value='AG')\n"
              "wb.save('" +
                  at("wide.xlsx").string() + "')\n",
              folder);
    const ToolRun wide = qel("import " + at("wide.xlsx").string() + " " + at("wide.QEL").string());
    EXPECT_EQ(wide.code, 1);
    EXPECT_EQ(wide.err, "qel: " + at("wide.xlsx").string() + ": The sheet has more than 32 columns.\n");
    EXPECT_FALSE(fs::exists(at("wide.QEL")));
    const ToolRun unwritable = qel("export " + file.string() + " " + at("no/such/t.xlsx").string());
    EXPECT_EQ(unwritable.code, 1);
    EXPECT_EQ(unwritable.err,
              "qel: could not write " + at("no/such/t.xlsx").string() + ": No such file or directory\n");
}

// A name that names no format is refused, not written as some format nobody asked for.
TEST_F(QelToolTest, ExportRefusesANameThatNamesNoFormat)
{
    const fs::path file = write("t.QEL", "");
    // A missing extension, .pdf, .QEL and a .csv followed by another suffix all fail. Only the
    // last extension counts, and .QEL is not an export target.
    for (const std::string name : {"t.pdf", "t", "t.QEL", "t.csv.bak"}) {
        const ToolRun exported = qel("export " + file.string() + " " + at(name).string());
        EXPECT_EQ(exported.code, 1) << name;
        EXPECT_EQ(exported.err, "qel: could not write " + at(name).string() +
                                    ": its name must end in .csv, .txt, .tsv, .xlsx, .xlsm, .sqlite, .sqlite3 or .db\n")
            << name;
        // Only t.QEL exists, because it is the source table, and the refused export must leave it
        // readable with its cells intact.
        EXPECT_EQ(fs::exists(at(name)), name == "t.QEL") << name; // the table itself is left as it was
    }
    CellStore back;
    ASSERT_TRUE(dbfile::readDatabase(file, back).opened());
    EXPECT_EQ(back.cell(1, 1).Text, "Anna");
}

// A text that looks like a spreadsheet's escaped character goes out and comes back as it was.
TEST_F(QelToolTest, TextsThatLookLikeEscapesComeBackFromAWorkbookAsTheyWent)
{
    // Texts shaped like the _xHHHH_ escapes of workbook XML: a valid one inside text, an escaped
    // underscore, two escapes back to back, invalid hex digits and an upper-case X. Each must
    // survive export and import unchanged.
    const std::vector<std::string> texts = {"a_x000D_b", "_x005F_", "_x0041_x0042_", "x_x12G4_y", "_X000D_"};
    CellStore s;
    s.appendColumn(100, "B");
    // The store starts with one record, so adding size − 1 rows gives one record per text, all in
    // column 2.
    s.addRows(static_cast<int>(texts.size()) - 1);
    for (int r = 1; r <= s.listCount(); ++r)
        s.setCell(r, 2, Cell{texts[static_cast<std::size_t>(r - 1)]});
    ASSERT_TRUE(dbfile::writeDatabase(at("odd.QEL"), s, {}).ok);
    const ToolRun exported = qel("export " + at("odd.QEL").string() + " " + at("odd.xlsx").string());
    ASSERT_EQ(exported.code, 0) << exported.err;
    const ToolRun imported = qel("import " + at("odd.xlsx").string() + " " + at("back.QEL").string());
    ASSERT_EQ(imported.code, 0) << imported.err;
    CellStore back;
    ASSERT_TRUE(dbfile::readDatabase(at("back.QEL"), back).opened());
    ASSERT_EQ(back.listCount(), s.listCount());
    for (int r = 1; r <= s.listCount(); ++r)
        EXPECT_EQ(back.cell(r, 2).Text, texts[static_cast<std::size_t>(r - 1)]);
}

// What an import had to cut or leave out is written and said, with status 3; help is on
// standard output; a pipe is refused at once instead of waiting for a writer.
TEST_F(QelToolTest, ImportsSayWhatTheyCouldNotTakeAndRefuseWhatIsNoFile)
{
    // Spreadsheet programs stop at 32,767 characters; a hostile file need not.
    runPython(std::string(kZipPatcher) + "wb = openpyxl.Workbook(); wb.active['A1'] = 'x'; wb.save('" +
                  at("long.xlsx").string() + "')\npatch('" + at("long.xlsx").string() +
                  "', {'xl/worksheets/sheet1.xml': '<worksheet xmlns=\"http://schemas.openxmlformats.org/"
                  "spreadsheetml/2006/main\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>' + "
                  "'x' * 140000 + '</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>kept</t></is></c></row>"
                  "</sheetData></worksheet>'})\n",
              folder);
    // 140000 characters exceed the 128 KB cell limit (131072 bytes), so A1 is cut to exactly
    // MaxCellTextBytes. B1 on the same row is still imported, and the status is 3.
    const ToolRun cut = qel("import " + at("long.xlsx").string() + " " + at("long.QEL").string());
    EXPECT_EQ(cut.code, 3);
    EXPECT_EQ(cut.err, "qel: " + at("long.xlsx").string() +
                           ": Not everything could be imported as it was: 1 text was longer than a cell holds "
                           "(128 KB) and cut.\n");
    CellStore read;
    ASSERT_TRUE(dbfile::readDatabase(at("long.QEL"), read).opened());
    EXPECT_EQ(read.cell(1, 1).Text.size(), textrules::MaxCellTextBytes);
    EXPECT_EQ(read.cell(1, 2).Text, "kept");

    ::mkfifo(at("pipe.csv").c_str(), 0600);
    ::mkfifo(at("pipe.xlsx").c_str(), 0600);
    for (const char* pipe : {"pipe.csv", "pipe.xlsx"}) {
        // timeout bounds the run in case opening a FIFO with no writer blocks; the tool must see
        // that the path is no regular file and refuse before reading.
        const ToolRun refused = qel("import " + at(pipe).string() + " " + at("p.QEL").string(), {}, "timeout 10 ");
        EXPECT_EQ(refused.code, 1) << pipe;
        EXPECT_EQ(refused.err, "qel: " + at(pipe).string() +
                                   ": It is not a regular file but a pipe, socket or device, which cannot be read.\n");
    }
    EXPECT_FALSE(fs::exists(at("p.QEL")));

    // --help writes the usage text to standard output with status 0. An unknown command writes the
    // very same text to standard error with status 1.
    const ToolRun help = qel("--help");
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.starts_with("usage: qel")) << help.out;
    EXPECT_EQ(help.err, "");
    const ToolRun wrong = qel("frobnicate");
    EXPECT_EQ(wrong.code, 1);
    EXPECT_EQ(wrong.out, "");
    EXPECT_EQ(wrong.err, help.out);
}

namespace {

// A button file with the given function rows (nine fields each) and run password.
std::string buttonFile(const std::vector<std::vector<std::string>>& rows, const std::string& runPassword)
{
    // A new store has one column, so columns 2 through FunctionColumns complete the function
    // columns and addRows(size − 1) gives one record per row. writeAppearance then puts the run
    // password into the store before it is encoded with the button key.
    CellStore f;
    for (int c = 2; c <= custombuttons::FunctionColumns; ++c)
        f.appendColumn(75, "");
    f.addRows(static_cast<int>(rows.size()) - 1);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        for (std::size_t c = 0; c < rows[k].size(); ++c)
            f.setCell(static_cast<int>(k) + 1, static_cast<int>(c) + 1, Cell{rows[k][c]});
    }
    custombuttons::Appearance a;
    a.runPassword = runPassword;
    custombuttons::writeAppearance(f, a);
    dbfile::WriteOptions o;
    o.key = dbfile::Key::Button;
    std::string bytes;
    EXPECT_TRUE(dbfile::encodeDatabase(f, o, bytes).ok);
    return bytes;
}

} // namespace

TEST_F(QelToolTest, RunButtonRunsTheFunctionsAndPrintsTheMessages)
{
    // The space in the file name is why this path is quoted in the command lines below.
    std::ofstream(at("Button One.cusbtn"), std::ios::binary) << exampleButtonFile();
    CellStore in;
    in.appendColumn(100, "B");
    in.addRows(5);
    // Column 2 of records 1 to 5, all bold with colour 255. Record 6 holds "old" and is where the
    // button writes its result.
    const char* values[] = {"1", " 2 ", "x", "1,000", "0.25"};
    for (int r = 1; r <= 5; ++r)
        in.setCell(r, 2, Cell{values[r - 1], 255, true, false, false});
    in.setCell(6, 2, Cell{"old", 16711680, false, true, false});
    for (const bool passwordFormat : {false, true}) {
        SCOPED_TRACE(passwordFormat);
        dbfile::WriteOptions o;
        o.passwordFormat = passwordFormat;
        o.scrambled = passwordFormat;
        ASSERT_TRUE(dbfile::writeDatabase(at("in.QEL"), in, o).ok);
        // Each pass writes in.QEL in one format and expects out.QEL in that same format.
        const ToolRun run = qel("run-button \"" + at("Button One.cusbtn").string() + "\" " + at("in.QEL").string() +
                                " " + at("out.QEL").string());
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, "Accounts\tTotals updated\n");
        // OUT is IN as the program saves it in place, with the sum in record 6.
        CellStore expected = in;
        // 1 + 2 + 1000 + 0.25 = 1003.25: " 2 " is read with its spaces dropped, "1,000" with its
        // thousands separator, and "x" is skipped. Record 6 keeps its colour and italics, and only
        // its text changes.
        expected.setCell(6, 2, Cell{"1003.25", 16711680, false, true, false});
        std::string bytes;
        ASSERT_TRUE(dbfile::encodeDatabase(expected, o, bytes).ok);
        EXPECT_EQ(contents(at("out.QEL")), bytes);
    }
    // Button files are read by info and dump too.
    ToolRun info = qel("info \"" + at("Button One.cusbtn").string() + "\"");
    EXPECT_EQ(info.code, 0) << info.err;
    // A button file shows 17 columns, the 16th captioned "Run Password", plus a line naming its
    // kind.
    EXPECT_NE(info.out.find("columns: 17\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("  16\t75\tRun Password\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("kind: custom button file\n"), std::string::npos) << info.out;
    const ToolRun dump = qel("dump \"" + at("Button One.cusbtn").string() + "\"");
    EXPECT_EQ(dump.code, 0) << dump.err;
    EXPECT_NE(dump.out.find("{\"record\":2,\"column\":3,\"text\":\"Accounts\""), std::string::npos) << dump.out;
    // The same file under another name still reads as a button file.
    fs::copy_file(at("Button One.cusbtn"), at("button.bin"));
    // "file: " is 6 characters, so replacing from offset 6 swaps only the file name. The rest of
    // info must match, which shows the kind is read from the contents, not from the .cusbtn name.
    EXPECT_EQ(qel("info " + at("button.bin").string()).out,
              info.out.replace(6, at("Button One.cusbtn").string().size(), at("button.bin").string()));
}

TEST_F(QelToolTest, RunButtonNeedsBothPasswordsAndWritesNothingWithoutThem)
{
    std::ofstream(at("b.cusbtn"), std::ios::binary)
        << buttonFile({{"Delete", "1", "1", "3", "1"}, {"Message", "done", "me"}}, "Run pw");
    const fs::path in = write("p.QEL", "S3cret");
    const std::string args = "run-button " + at("b.cusbtn").string() + " " + in.string() + " " + at("out.QEL").string();
    const struct {
        std::string flags, input;
        int code;
    } cases[] = {
        {"", "", 2},
        {"--password-stdin ", "S3cret\n", 2},
        {"--password-stdin ", "S3cret\nrun pw\n", 2},
        {"--password-stdin ", "s3cret\nRun pw\n", 2},
        {"--password-stdin ", "S3cret\nRun pw \n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const ToolRun run = qel(c.flags + args, c.input);
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(fs::exists(at("out.QEL")));
    }
    const ToolRun ok = qel("--password-stdin " + args, "S3cret\nRun pw\n");
    ASSERT_EQ(ok.code, 0) << ok.err;
    // With both passwords, Delete empties record 1's first cell and record 3's cell, the phone
    // number stays, and the message is printed.
    EXPECT_EQ(ok.out, "me\tdone\n");
    CellStore out;
    dbfile::ReadOptions options;
    options.acceptPassword = [](const std::string& stored) { return stored == "S3cret"; };
    ASSERT_TRUE(dbfile::readDatabase(at("out.QEL"), out, options).opened());
    EXPECT_EQ(out.cell(1, 1).Text, ""); // a cell without text is not stored, so neither is its bold
    EXPECT_EQ(out.cell(1, 2).Text, "555 #2");
    EXPECT_EQ(out.cell(3, 1).Text, "");
}

namespace {

// A table large enough for an export to take a while.
void writeLargeTable(const fs::path& file)
{
    // 16 columns and 100000 records, so writing the table out takes long enough for the test to
    // signal the tool while it writes.
    CellStore s;
    for (int c = 2; c <= 16; ++c)
        s.appendColumn(60, "Column " + std::to_string(c));
    s.addRows(99999);
    // One RecordCells is reused for every record and cleared first, so no cell carries over from
    // the record before.
    CellStore::RecordCells row;
    for (int r = 1; r <= 100000; ++r) {
        row.clear();
        for (int c = 1; c <= 16; ++c)
            row[c].Text = "text of cell " + std::to_string(r) + "-" + std::to_string(c);
        s.writeRecord(r, row);
    }
    ASSERT_TRUE(dbfile::writeDatabase(file, s, dbfile::WriteOptions{}).ok);
}

// The tool writes to a file ending in .qelsave before the target appears; this reports whether
// such a file exists yet.
bool holdsTemporary(const fs::path& folder)
{
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path().filename().string().ends_with(".qelsave"))
            return true;
    }
    return false;
}

} // namespace

// An export stopped by SIGTERM or SIGINT while it writes leaves no temporary file behind,
// and the process still ends by that signal.
TEST_F(QelToolTest, AStoppedExportLeavesNothingBehind)
{
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer holds a signal back until the program reaches one of its own safe points,
    // so the export runs on to its end; the signal path is checked by the other builds.
    GTEST_SKIP() << "signals are deferred under ThreadSanitizer";
#endif
    writeLargeTable(at("big.QEL"));
    const struct {
        const char* out;
        int signal;
    } cases[] = {{"big.csv", SIGTERM}, {"big.xlsx", SIGINT}, {"copy.QEL", SIGTERM}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        const std::string command = std::string(QEL_TOOL);
        // copy.QEL is the one case that copies instead of exporting; the other two go through CSV
        // and workbook export.
        const std::string verb = std::string(c.out) == "copy.QEL" ? "copy" : "export";
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child execs the tool directly, with no shell in between, so the later kill reaches
        // the tool itself. If the exec fails, status 127 ends the child without running this
        // test's code in it.
        if (pid == 0) {
            ::execl(command.c_str(), command.c_str(), verb.c_str(), at("big.QEL").c_str(), at(c.out).c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        bool began = false;
        // Waits up to 20000 × 500 µs, 10 seconds, for the temporary file to appear, so the signal
        // lands during the write and not before it starts.
        for (int i = 0; i < 20000 && !began; ++i) {
            began = holdsTemporary(folder);
            if (!began)
                ::usleep(500);
        }
        ::kill(pid, c.signal);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(began) << "the export never began writing";
        // The tool must end by the signal it got, not exit normally. Finishing before the kill
        // also fails here, since a finished run is not signaled.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the export ended before it was stopped";
        EXPECT_EQ(WTERMSIG(status), c.signal);
        // Neither the temporary file nor the target may remain after the stop.
        for (const auto& e : fs::directory_iterator(folder))
            EXPECT_FALSE(e.path().filename().string().ends_with(".qelsave")) << e.path();
        EXPECT_FALSE(fs::exists(at(c.out)));
    }
}

// An export that had to write cells otherwise than they were says so with status 3; an import
// of formulas no spreadsheet program has computed leaves them empty and says so.
TEST_F(QelToolTest, WorkbookExportsAndImportsThatCouldNotKeepEverythingSaySoWithStatus3)
{
    CellStore s;
    s.addRows(1);
    // 40000 characters fit a table cell but exceed the 32767 a spreadsheet cell holds. "1,234.50"
    // checks that a number-like text goes out and comes back as the same text.
    s.setCell(1, 1, Cell{std::string(40000, 'x')});
    s.setCell(2, 1, Cell{"1,234.50"});
    ASSERT_TRUE(dbfile::writeDatabase(at("long.QEL"), s, {}).ok);
    const ToolRun exported = qel("export " + at("long.QEL").string() + " " + at("long.xlsx").string());
    EXPECT_EQ(exported.code, 3);
    EXPECT_EQ(exported.err, "qel: " + at("long.xlsx").string() +
                                ": Not everything could be exported as it was: 1 text was longer than a spreadsheet "
                                "cell holds (32,767 characters) and cut, the first in record 1, column 1.\n");
    const ToolRun imported = qel("import " + at("long.xlsx").string() + " " + at("back.QEL").string());
    EXPECT_EQ(imported.code, 0) << imported.err;
    CellStore back;
    ASSERT_TRUE(dbfile::readDatabase(at("back.QEL"), back).opened());
    EXPECT_EQ(back.cell(1, 1).Text, std::string(32767, 'x'));
    EXPECT_EQ(back.cell(2, 1).Text, "1,234.50");

    // openpyxl stores "=1+2" as a formula with no cached result, so the import leaves that cell
    // empty, keeps B1 and exits 3.
    runPython(std::string(kZipPatcher) +
                  "wb = openpyxl.Workbook(); wb.active['A1'] = '=1+2'; "
                  "wb.active['B1'] = 'kept'; wb.save('" +
                  at("formula.xlsx").string() + "')\n",
              folder);
    const ToolRun formula = qel("import " + at("formula.xlsx").string() + " " + at("formula.QEL").string());
    EXPECT_EQ(formula.code, 3);
    EXPECT_EQ(formula.err, "qel: " + at("formula.xlsx").string() +
                               ": Not everything could be imported as it was: 1 formula without a result stored in "
                               "the workbook was left empty (open and save it in a spreadsheet program first).\n");
}

// --sheet names the sheet of a workbook to import; a name the workbook lacks lists its sheets.
TEST_F(QelToolTest, ImportTakesTheSheetNamedWithSheet)
{
    runPython("wb = openpyxl.Workbook()\n"
              "wb.active.title = 'First'\nwb.active['A1'] = 'one'\n"
              "ws = wb.create_sheet('Second')\nws['B2'] = 'two'\nwb.active = 1\n"
              "wb.save('" +
                  at("two.xlsx").string() + "')\n",
              folder);
    // Without --sheet, the active sheet "Second" is imported, so "two" sits in record 2, column 2.
    const ToolRun active = qel("import " + at("two.xlsx").string() + " " + at("active.QEL").string());
    ASSERT_EQ(active.code, 0) << active.err;
    const ToolRun first = qel("import " + at("two.xlsx").string() + " " + at("first.QEL").string() + " --sheet First");
    ASSERT_EQ(first.code, 0) << first.err;
    CellStore a, f;
    ASSERT_TRUE(dbfile::readDatabase(at("active.QEL"), a).opened());
    ASSERT_TRUE(dbfile::readDatabase(at("first.QEL"), f).opened());
    EXPECT_EQ(a.cell(2, 2).Text, "two");
    EXPECT_EQ(f.cell(1, 1).Text, "one");
    // With --sheet First, only that sheet's single used row is read.
    EXPECT_EQ(f.listCount(), 1);
    const ToolRun missing = qel("import " + at("two.xlsx").string() + " " + at("none.QEL").string() + " --sheet Third");
    EXPECT_EQ(missing.code, 1);
    // A sheet name the workbook lacks is refused with status 1, lists the sheets in workbook order
    // and writes nothing.
    EXPECT_EQ(missing.err, "qel: " + at("two.xlsx").string() +
                               ": The workbook has no sheet named \"Third\"; its sheets: \"First\", \"Second\".\n");
    EXPECT_FALSE(fs::exists(at("none.QEL")));
}
