/*
 * Tests for excel::writeWorkbook. Each test builds a CellStore, writes it as an .xlsx file into a
 * temporary folder, and reads the file back. The read-back goes through openpyxl (by way of
 * runPython), through the project's own readers (readNewTable, importCells), or through both, and
 * the result is compared with what was written. The fixture gives each test a fresh folder and a
 * 32-column sample table. The tests cover texts and numbers, fonts and colours, column widths,
 * escapes and limits, and what the writer does when it cannot or must not write.
 */
#include "excel/sheetimport.h"
#include "excel/workbookwriter.h"
#include "exchange/randomtable.h"
#include "openpyxl.h"
#include "support/filesizelimit.h"
#include "support/sametable.h"
#include "support/tempfolder.h"
#include "table/cellstore.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Each test gets its own TempFolder. Workbooks, scratch files and the Python runs all use that
// folder, so no test sees another test's files.
class WorkbookWriterTest : public ::testing::Test {
  protected:
    // A 32-column table with formatting in the corners.
    static CellStore table()
    {
        // A new CellStore already holds one column and one row. The loop adds columns 2 to 32 at
        // 100 pixels, and addRows(2) brings the table to 3 rows.
        CellStore s;
        for (int k = 2; k <= 32; ++k)
            s.appendColumn(100, "C");
        s.addRows(2);
        s.setWidth(1, 110);
        s.setWidth(27, 73);
        s.setWidth(32, 35);
        // A Cell takes its text, a colour, then bold, italic and underlined flags. The colour's
        // low byte is red, so 0x000000FF reads back in openpyxl as FFFF0000.
        s.setCell(1, 1, Cell{"Anna", 0x000000FF, true, false, true});
        s.setCell(1, 2, Cell{"00123", 0, false, false, false});
        s.setCell(2, 1, Cell{"", 0x000000FF, true, true, true}); // formatting without text
        // The text looks like a formula but must arrive as the string "=1+2" (data type s). Its
        // colour 0x00123456 reads back byte-reversed as FF563412.
        s.setCell(2, 3, Cell{"=1+2", 0x00123456, false, false, false});
        s.setCell(2, 27, Cell{"AA text", 0x00FF0000, false, true, false});
        // Column 32 lies beyond Z, so this cell checks the two-letter name AF. The colour has its
        // top bit set and no systemColour option is given here, so the expected output shows it as
        // FF000000.
        s.setCell(3, 32, Cell{"\xC5\xBDiva \xE2\x9C\x93", 0x80000008, true, true, true});
        return s;
    }

    // The Python script prints the sheet's size, then one line per cell with text. A cell without
    // text but with formatting gets a "formatted empty" line. The script ends with the rounded
    // widths of columns A, B, AA and AF. Any extra or missing cell therefore shows up as a string
    // mismatch.
    std::string readBack(const fs::path& file) const
    {
        // The widths are rounded to four decimals in Python, so fileWidth must round the same way
        // for the strings to match.
        return runPython("wb = openpyxl.load_workbook('" + file.string() +
                             "')\n"
                             "ws = wb.active\n"
                             "print(ws.max_row, ws.max_column)\n"
                             "for row in ws.iter_rows():\n"
                             "    for c in row:\n"
                             "        if c.value is None:\n"
                             "            if c.font.b or c.font.i or c.font.u: print('formatted empty', "
                             "c.coordinate)\n"
                             "            continue\n"
                             "        f = c.font\n"
                             "        print(c.coordinate, repr(c.value), c.data_type, bool(f.b), bool(f.i), f.u, "
                             "f.color.rgb if f.color is not None else None)\n"
                             "for k in ('A', 'B', 'AA', 'AF'):\n"
                             "    print(k, round(ws.column_dimensions[k].width, 4))\n",
                         folder);
    }

    // Declared before folder, so it is constructed first and folder can take its path.
    TempFolder temp{"qelxlsx"};
    const fs::path folder = temp.path();
};

// The file's width carries the 5 pixels of cell padding on top of the width Excel shows, in
// 1/256 of a character (7 pixels in the default font).
double fileWidth(int pixels)
{
    // The shown width is turned back into whole pixels, 5 pixels are added, and the sum is
    // truncated to 1/256 of a character. For 110 pixels: 15.07 × 7 = 105.49, which rounds to 105.
    // Adding 5 gives 110, and 110 / 7 × 256 = 4022.86, floored to 4022. 4022 / 256 gives 15.7109.
    const double stored = std::floor((std::floor(excel::columnWidthFromPixels(pixels) * 7 + 0.5) + 5) / 7 * 256) / 256;
    return std::round(stored * 10000) / 10000;
}

} // namespace

TEST_F(WorkbookWriterTest, OpenpyxlReadsTextsFontsColoursAndWidths)
{
    const fs::path file = folder / "out.xlsx";
    excel::WriteOptions options;
    options.rows = 3;
    options.columns = 32;
    int lastProgress = 0;
    // Progress reports the number of records done, so after three records the last call must carry
    // 3.
    options.progress = [&](int done) { lastProgress = done; };
    const excel::WriteResult w = excel::writeWorkbook(table(), file, options);
    ASSERT_TRUE(w.ok) << w.error;
    EXPECT_EQ(lastProgress, 3);
    std::ostringstream expected;
    // Only 3 rows are expected, not 4, and there is no "formatted empty" line for A2. The font on
    // a cell without text is not written. B keeps the default 100 pixels.
    expected << "3 32\n"
             << "A1 'Anna' s True False single FFFF0000\n"
             << "B1 '00123' s False False None FF000000\n"
             << "C2 '=1+2' s False False None FF563412\n"
             << "AA2 'AA text' s False True None FF0000FF\n"
             << "AF3 '\xC5\xBDiva \xE2\x9C\x93' s True True single FF000000\n"
             << "A " << fileWidth(110) << "\nB " << fileWidth(100) << "\nAA " << fileWidth(73) << "\nAF "
             << fileWidth(35) << "\n";
    EXPECT_EQ(readBack(file), expected.str());
    // 110 pixels show as about 15.07 characters.
    EXPECT_NEAR(excel::columnWidthFromPixels(110), 15.07, 0.005);
}

TEST_F(WorkbookWriterTest, OnlyTheGivenCornerIsWrittenAndSystemColoursAreResolved)
{
    const fs::path file = folder / "corner.xlsx";
    excel::WriteOptions options;
    options.rows = 2;
    options.columns = 26;
    // Any system colour is resolved through this callback. Here every one becomes 0x336699, so the
    // expected line carries FF336699.
    options.systemColour = [](Colour) { return excel::Rgb{0x336699}; };
    CellStore s = table();
    // This colour has the top bit set, like the one in record 3, and goes through
    // options.systemColour.
    s.setCell(1, 2, Cell{"sys", 0x80000012, false, false, false});
    ASSERT_TRUE(excel::writeWorkbook(s, file, options).ok);
    const std::string out = readBack(file);
    EXPECT_NE(out.find("B1 'sys' s False False None FF336699"), std::string::npos) << out;
    // With 2 rows and 26 columns, column AA (27) and row 3 lie outside the corner, so neither AA2
    // nor AF3 may appear.
    EXPECT_EQ(out.find("AA2"), std::string::npos) << out;
    EXPECT_EQ(out.find("AF3"), std::string::npos) << out;
}

TEST_F(WorkbookWriterTest, NeverOverwritesAndLeavesNoPartialFile)
{
    const fs::path file = folder / "Database.xlsx";
    excel::WriteOptions options;
    options.rows = 1;
    options.columns = 1;
    ASSERT_TRUE(excel::writeWorkbook(table(), file, options).ok);
    const auto size = fs::file_size(file);
    // umask can only be read by setting it. The next line puts the old mask back at once, so later
    // file creation is unaffected.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // A new workbook gets mode 0666 less the process umask.
    EXPECT_EQ(static_cast<unsigned>(fs::status(file).permissions()), 0666U & ~mask);
    // An empty table is written to the same path without replaceExisting. The call must fail with
    // the file's name in the error and leave the first file's size unchanged.
    const excel::WriteResult again = excel::writeWorkbook(CellStore(), file, options);
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.error, "Database.xlsx already exists");
    EXPECT_EQ(fs::file_size(file), size);

    // The first free name counts up from "(2)". Creating "Database (2).xlsx" moves the answer to
    // "(3)", and a name with no file yet is returned plain.
    EXPECT_EQ(excel::freshWorkbookPath(folder, "Database"), folder / "Database (2).xlsx");
    std::ofstream(folder / "Database (2).xlsx") << "x";
    EXPECT_EQ(excel::freshWorkbookPath(folder, "Database"), folder / "Database (3).xlsx");
    EXPECT_EQ(excel::freshWorkbookPath(folder, "Other"), folder / "Other.xlsx");

    // A folder that cannot be written: a failure with a reason and nothing left behind.
    const fs::path locked = folder / "locked";
    fs::create_directory(locked);
    // The folder is left only readable and searchable, so no file can be created in it.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    const excel::WriteResult denied = excel::writeWorkbook(table(), locked / "x.xlsx", options);
    // Write access comes back before any assertion. A failed ASSERT would return early, and
    // TempFolder could not then remove the folder.
    fs::permissions(locked, fs::perms::owner_all);
    // Root passes permission checks, so for root the write may succeed, and only the leftover
    // check below applies.
    if (::geteuid() != 0) {
        EXPECT_FALSE(denied.ok);
        EXPECT_FALSE(denied.error.empty());
    }
    // Every entry other than x.xlsx counts, so any scratch file left in the folder fails the test.
    std::size_t leftovers = 0;
    for (const auto& e : fs::directory_iterator(locked))
        leftovers += e.path().filename() != "x.xlsx";
    EXPECT_EQ(leftovers, 0U);
}

// A scratch file cut short by a file-size limit (as by a full disk) once gave a workbook
// missing most of its rows and called complete; now the write fails, says why in one line of
// its own and leaves no file. A folder in the target's place is refused before any work.
TEST_F(WorkbookWriterTest, ScratchFilesCutShortFailTheWriteInsteadOfLosingRows)
{
    // The threadsafe style runs the child in a fresh process. The file-size limit set there then
    // cannot reach the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CellStore big;
    // 20,000 records are far more than fit in 16 KiB of scratch space, so the limit is sure to cut
    // a write short.
    big.addRows(19999);
    for (int r = 1; r <= big.listCount(); ++r)
        big.setCell(r, 1, Cell{"record " + std::to_string(r) + " Zürich café " + std::to_string(r * 7919)});
    const fs::path file = folder / "big.xlsx";
    excel::WriteOptions options;
    options.rows = big.listCount();
    options.columns = 1;
    options.scratchFolder = folder;
    // The child ignores SIGXFSZ, so a write past the limit fails with an error instead of killing
    // the process. It exits 0 only when the write failed with exactly the expected message. "^$"
    // requires that it printed nothing to stderr.
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_IGN);
            limitFileSize(16 << 10);
            const excel::WriteResult w = excel::writeWorkbook(big, file, options);
            const std::string expected =
                "its scratch files in " + folder.string() + " could not be written in full (the disk may be full)";
            std::exit(!w.ok && w.error == expected ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "^$");
    // Checked in the parent after the child exits: the failed write left no workbook behind.
    EXPECT_FALSE(fs::exists(file));

    fs::create_directory(folder / "taken.xlsx");
    // Even with replacing allowed, a folder in the target's place is refused, with the system's
    // text for EISDIR as the error.
    options.replaceExisting = true;
    const excel::WriteResult onFolder = excel::writeWorkbook(big, folder / "taken.xlsx", options);
    EXPECT_FALSE(onFolder.ok);
    EXPECT_EQ(onFolder.error, std::strerror(EISDIR));
}

// A spreadsheet column is at most 255 characters wide; a wider grid column once wrapped round
// to a sliver (1870 pixels became 0.86 characters).
TEST_F(WorkbookWriterTest, WideColumnsAreCappedAtTheSpreadsheetMaximum)
{
    // 1,862 pixels already show as 255 characters. Any wider column is held at 255 shown, which is
    // 255.7109 stored. For 1,850 pixels: 253.42 × 7 rounds to 1,774, plus 5 gives 1,779, and 1,779
    // / 7 × 256 floored gives 65,060, or 254.1406 once divided by 256.
    const struct {
        int pixels;
        double shown;  // the width Excel shows, in characters
        double stored; // the file's width: the shown one plus 5 pixels of padding, in 1/256
    } cases[] = {
        {1850, 253.42, 254.1406},
        {1862, 255, 255.7109},
        {1870, 255, 255.7109},
        {5000, 255, 255.7109},
    };
    // Columns this wide come from a file or a new column; the splitter stops sooner.
    CellStore s;
    for (const auto& c : cases)
        s.appendColumn(c.pixels, "");
    const fs::path file = folder / "wide.xlsx";
    excel::WriteOptions options;
    options.rows = 1;
    // Column A is the store's own first column. The four wide cases are B to E, which the script
    // reads back in that order.
    options.columns = 5;
    ASSERT_TRUE(excel::writeWorkbook(s, file, options).ok);
    const std::string widths = runPython("ws = openpyxl.load_workbook('" + file.string() +
                                             "').active\n"
                                             "for k in 'BCDE':\n"
                                             "    print(round(ws.column_dimensions[k].width, 4))\n",
                                         folder);
    std::istringstream back(widths);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pixels);
        EXPECT_NEAR(excel::columnWidthFromPixels(c.pixels), c.shown, 0.005);
        double stored = 0;
        // The widths are read in the order of cases. Too few numbers from Python stop the loop
        // here rather than comparing against zero.
        ASSERT_TRUE(back >> stored) << widths;
        EXPECT_DOUBLE_EQ(stored, c.stored);
    }
}

namespace {

// Each byte becomes two lowercase hex digits, so UTF-8 and control characters compare exactly,
// whatever Python's print does with them.
std::string hexOf(std::string_view text)
{
    std::string out;
    // Two digits plus snprintf's terminating NUL.
    char b[3];
    for (const unsigned char c : text) {
        std::snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out;
}

} // namespace

// A text that holds "_xHHHH_" arrives as it was: spreadsheets read such a sequence as an
// escaped character, so its "_" is written escaped, once, beside the library's own escapes.
TEST_F(WorkbookWriterTest, TextsThatLookLikeEscapesArriveExactly)
{
    // Only a lowercase "_x", four hex digits of either case and a closing "_" count as an escape.
    // Such an opening "_" becomes "_x005F_". A closing "_" that also opens the next sequence, as
    // in "_x0041_x0042_", is escaped too. Control characters such as 0x07 become "_x0007_".
    // Capital "_X", non-hex digits or a missing closing "_" are left as they are.
    const struct {
        std::string text;
        std::string stored; // as the file holds it
    } cases[] = {
        {"a_x000D_b", "a_x005F_x000D_b"},
        {"_x005F_", "_x005F_x005F_"},
        {"_x0041_", "_x005F_x0041_"},
        {"_x00e9_ and _x00E9_", "_x005F_x00e9_ and _x005F_x00E9_"},
        {"_x0041_x0042_", "_x005F_x0041_x005F_x0042_"},
        {"__x0041__", "__x005F_x0041__"},
        {"bell\x07_x0041_", "bell_x0007__x005F_x0041_"},
        {"x_x12G4_y", "x_x12G4_y"},
        {"_X000D_", "_X000D_"},
        {"_x+12A_ _x 12A_ _x0x1F_", "_x+12A_ _x 12A_ _x0x1F_"},
        {"_x0041", "_x0041"},
    };
    // addRows adds to the one row a new store has, so the store ends with one row per case.
    CellStore s;
    s.addRows(static_cast<int>(std::size(cases)) - 1);
    for (int r = 1; r <= s.listCount(); ++r)
        s.setCell(r, 1, Cell{cases[r - 1].text});
    const fs::path file = folder / "escapes.xlsx";
    excel::WriteOptions options;
    options.rows = s.listCount();
    options.columns = 1;
    ASSERT_TRUE(excel::writeWorkbook(s, file, options).ok);

    // openpyxl gives the stored text; its unescape reads it as Excel and LibreOffice do.
    const std::string seen = runPython("from openpyxl.utils.escape import unescape\n"
                                       "for (c,) in openpyxl.load_workbook('" +
                                           file.string() +
                                           "').active.iter_rows():\n"
                                           "    print(c.value.encode().hex(), unescape(c.value).encode().hex())\n",
                                       folder);
    // Each expected line is the stored text's hex, then the original text's hex. The second is
    // what unescape must return.
    std::string expected;
    for (const auto& c : cases)
        expected += hexOf(c.stored) + " " + hexOf(c.text) + "\n";
    EXPECT_EQ(seen, expected);

    CellStore back;
    // The project's own reader must undo the escapes and give each original text.
    ASSERT_TRUE(excel::readNewTable(back, file).ok);
    for (int r = 1; r <= s.listCount(); ++r)
        EXPECT_EQ(back.cell(r, 1).Text, cases[r - 1].text);
}

namespace {

// Numbers a spreadsheet can sum go in as numbers, bold and coloured as their cells; every
// other text goes in as text; reading the workbook back gives every text as it was.
TEST_F(WorkbookWriterTest, NumbersGoInAsNumbersAndComeBackAsTheSameTexts)
{
    // Each pair holds the text typed and what openpyxl must show: the value, its data type and its
    // Python type. Texts with leading zeros, a plus sign, an exponent, "-0", or 16 significant
    // digits stay strings, while 15 digits still go in as an int.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"12", "12 n int"},
        {"-0.5", "-0.5 n float"},
        {"1234567.89", "1234567.89 n float"},
        {"123456789012345", "123456789012345 n int"},
        {"0.1", "0.1 n float"},
        {"00123", "'00123' s str"},
        {"1.50", "1.5 n float"},
        {"1e3", "'1e3' s str"},
        {"+5", "'+5' s str"},
        {"-0", "'-0' s str"},
        {"1234567890123456", "'1234567890123456' s str"},
    };
    CellStore s;
    s.addRows(static_cast<int>(cases.size()) - 1);
    // Every cell is bold and coloured 0x0000FF, read back as FFFF0000. Number cells must keep the
    // same font as text cells.
    for (int r = 1; r <= s.listCount(); ++r)
        s.setCell(r, 1, Cell{cases[static_cast<std::size_t>(r - 1)].first, 0x0000FF, true});
    const fs::path file = folder / "numbers.xlsx";
    excel::WriteOptions options;
    options.rows = s.listCount();
    options.columns = 1;
    ASSERT_TRUE(excel::writeWorkbook(s, file, options).ok);
    const std::string seen = runPython("for (c,) in openpyxl.load_workbook('" + file.string() +
                                           "').active.iter_rows():\n"
                                           "    v = c.value\n"
                                           "    print(repr(v) if isinstance(v, str) else v, c.data_type, "
                                           "type(v).__name__, c.font.b, c.font.color.rgb)\n",
                                       folder);
    std::string expected;
    for (const auto& c : cases)
        expected += c.second + " True FFFF0000\n";
    EXPECT_EQ(seen, expected);
    CellStore back;
    ASSERT_TRUE(excel::readNewTable(back, file).ok);
    // "1.50" went in as the number 1.5, yet readNewTable must still give back "1.50".
    for (int r = 1; r <= s.listCount(); ++r)
        EXPECT_EQ(back.cell(r, 1).Text, cases[static_cast<std::size_t>(r - 1)].first);
}

// Every computable text goes in as a number whose format shows it as it was typed: openpyxl
// sees the number and its format, and our reader brings the same text back.
TEST_F(WorkbookWriterTest, ComputableTextsGoInAsNumbersWithTheFormatThatShowsThemAsTyped)
{
    // The number format carries what the value alone loses: trailing zeros (0.00), thousands
    // separators (#,##0) or a fixed count of decimals. "1,23" stays text, since its separator does
    // not group three digits.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"12", "12 n General"},
        {"-7.25", "-7.25 n General"},
        {"1.50", "1.5 n 0.00"},
        {"2.00", "2 n 0.00"},
        {"-0.10", "-0.1 n 0.00"},
        {"1,234.50", "1234.5 n #,##0.00"},
        {"1,234", "1234 n #,##0"},
        {"-12,345,678", "-12345678 n #,##0"},
        {"0.0000000001", "1e-10 n 0.0000000000"},
        {"00123", "'00123' s General"},
        {"+5", "'+5' s General"},
        {"1e3", "'1e3' s General"},
        {"1234567890123456", "'1234567890123456' s General"},
        {"1,23", "'1,23' s General"},
    };
    CellStore s;
    s.addRows(static_cast<int>(cases.size()) - 1);
    for (int r = 1; r <= s.listCount(); ++r)
        s.setCell(r, 1, Cell{cases[static_cast<std::size_t>(r - 1)].first, 0, false});
    const fs::path file = folder / "computable.xlsx";
    excel::WriteOptions options;
    options.rows = s.listCount();
    options.columns = 1;
    const excel::WriteResult w = excel::writeWorkbook(s, file, options);
    ASSERT_TRUE(w.ok) << w.error;
    // Texts that stay strings raise no warning.
    EXPECT_EQ(w.warning, "");
    const std::string seen = runPython("for (c,) in openpyxl.load_workbook('" + file.string() +
                                           "').active.iter_rows():\n"
                                           "    v = c.value\n"
                                           "    print(repr(v) if isinstance(v, str) else v, c.data_type, "
                                           "c.number_format)\n",
                                       folder);
    std::string expected;
    for (const auto& c : cases)
        expected += c.second + "\n";
    EXPECT_EQ(seen, expected);
    CellStore back;
    ASSERT_TRUE(excel::readNewTable(back, file).ok);
    for (int r = 1; r <= s.listCount(); ++r)
        EXPECT_EQ(back.cell(r, 1).Text, cases[static_cast<std::size_t>(r - 1)].first);
}

// Past the most formats a workbook holds, a new look takes the nearest colour of the same flags
// and number format, never another cell's flags, and the export says how many cells did.
TEST_F(WorkbookWriterTest, PastTheMostFormatsCellsTakeTheNearestColourWithTheirOwnFlags)
{
    // 66,000 records with 66,000 different colours go past the 64,000 formats the warning names.
    constexpr int records = 66000;
    CellStore s;
    s.addRows(records - 1);
    for (int r = 1; r <= records; ++r) {
        const bool bold = r % 2 == 0;
        // Adding 1 to the colours of records 64,001 to 66,000 gives them values no earlier record
        // uses. Text, bold, italic and underlined still vary with r, so each record's flags can be
        // checked on its own.
        s.setCell(r, 1,
                  Cell{r % 3 == 0 ? "1.50" : "t", static_cast<Colour>(r * 4 + (r > 64000 ? 1 : 0)), bold, r % 5 == 0,
                       r % 7 == 0});
    }
    const fs::path file = folder / "many.xlsx";
    excel::WriteOptions options;
    options.rows = records;
    options.columns = 1;
    const excel::WriteResult w = excel::writeWorkbook(s, file, options);
    ASSERT_TRUE(w.ok) << w.error;
    // The 2,000 cells named in the warning are exactly records 64,001 to 66,000.
    EXPECT_EQ(w.warning, "Not everything could be exported as it was: 2,000 cells took the nearest colour of another "
                         "cell: a workbook holds at most 64,000 different cell formats.");
    CellStore back;
    ASSERT_TRUE(excel::readNewTable(back, file).ok);
    // ASSERT rather than EXPECT, so one mismatch does not flood the output with 66,000 failures.
    ASSERT_EQ(back.listCount(), records);
    for (int r = 1; r <= records; ++r) {
        const Cell& c = back.cell(r, 1);
        ASSERT_EQ(c.Text, s.cell(r, 1).Text) << r;
        ASSERT_EQ(c.Bold, r % 2 == 0) << r;
        ASSERT_EQ(c.Itallic, r % 5 == 0) << r;
        ASSERT_EQ(c.Underlined, r % 7 == 0) << r;
        // Past record 64,000 only the colour may differ. Text and flags are checked for every
        // record above.
        if (r <= 64000) {
            ASSERT_EQ(c.Color, static_cast<Colour>(r * 4)) << r;
        }
    }
    // The declared count of fonts in styles.xml must match the <font> elements actually present,
    // and must stay at or below 64,001.
    const std::string styles = runPython("import zipfile, re\n"
                                         "x = zipfile.ZipFile('" +
                                             file.string() +
                                             "').read('xl/styles.xml').decode()\n"
                                             "print(re.search(r'<fonts count=\"(\\d+)\"', x).group(1), "
                                             "x.count('<font>') + x.count('<font '))\n",
                                         folder);
    std::istringstream counts(styles);
    int declared = 0, present = 0;
    counts >> declared >> present;
    EXPECT_EQ(declared, present);
    EXPECT_LE(declared, 64001);
}

// A text longer than a spreadsheet cell is cut at a character boundary with a warning naming
// the first such cell; U+FFFE and U+FFFF go in escaped and come back.
TEST_F(WorkbookWriterTest, LongTextsAreCutAndNonCharactersAreEscaped)
{
    CellStore s;
    s.appendColumn(100, "B");
    s.addRows(2);
    const std::string euro = "\xE2\x82\xAC";
    std::string longText;
    // Each euro sign is 3 bytes of UTF-8, so the cut is measured in characters, not bytes: 32,777
    // characters become 32,767, which is 98,301 bytes.
    for (int i = 0; i < 32767 + 10; ++i)
        longText += euro;
    // Record 2, column 2 is reached before record 3, column 1, so the warning names it as the
    // first of the two cut texts.
    s.setCell(2, 2, Cell{longText, 0, false});
    s.setCell(3, 1, Cell{longText, 0, false});
    // The text holds U+FFFE, U+FFFF and a literal "_xFFFE_". All three must come back unchanged,
    // escaped or not.
    s.setCell(1, 1, Cell{"a\xEF\xBF\xBE b\xEF\xBF\xBF _xFFFE_", 0, false});
    const fs::path file = folder / "long.xlsx";
    excel::WriteOptions options;
    options.rows = 3;
    options.columns = 2;
    const excel::WriteResult w = excel::writeWorkbook(s, file, options);
    ASSERT_TRUE(w.ok) << w.error;
    EXPECT_EQ(w.warning, "Not everything could be exported as it was: 2 texts were longer than a spreadsheet cell "
                         "holds (32,767 characters) and cut, the first in record 2, column 2.");
    CellStore back;
    ASSERT_TRUE(excel::readNewTable(back, file).ok);
    EXPECT_EQ(back.cell(1, 1).Text, s.cell(1, 1).Text);
    // Cutting at 32,767 × 3 bytes keeps whole characters. Half a euro sign would leave invalid
    // UTF-8.
    EXPECT_EQ(back.cell(2, 2).Text, longText.substr(0, 32767 * euro.size()));
    EXPECT_EQ(back.cell(3, 1).Text, longText.substr(0, 32767 * euro.size()));
}

// After the last record the writer keeps telling that it is at work while it packs and checks
// the workbook, so that the window keeps painting to the end.
TEST_F(WorkbookWriterTest, TheCallerIsToldWhileTheWorkbookIsPackedAndChecked)
{
    CellStore s;
    for (int k = 2; k <= 8; ++k)
        s.appendColumn(100, "C");
    s.addRows(19999);
    for (int r = 1; r <= s.listCount(); ++r)
        for (int k = 1; k <= 8; ++k)
            s.setCell(r, k, Cell{"text " + std::to_string(r * 8 + k)});
    excel::WriteOptions options;
    options.rows = s.listCount();
    options.columns = 8;
    // waiting counts its calls only after progress has reported the last record, that is, during
    // packing and checking.
    int lastRecord = 0, toldAfterTheLast = 0;
    options.progress = [&](int done) { lastRecord = done; };
    options.waiting = [&] {
        if (lastRecord == s.listCount())
            ++toldAfterTheLast;
    };
    ASSERT_TRUE(excel::writeWorkbook(s, folder / "told.xlsx", options).ok);
    // At least two calls show that waiting is called more than once after the last record.
    EXPECT_GE(toldAfterTheLast, 2);
}

// A workbook's column widths come in as the table's: those our export wrote come back as
// they were, and another writer's width of 20 characters is 141 pixels.
TEST_F(WorkbookWriterTest, ColumnWidthsComeBackAsTheTablesWidths)
{
    // The list mixes common and odd pixel widths, including narrow ones from 15 to 22. Each must
    // survive the trip through characters and back as the same whole pixel count.
    const std::vector<int> widths = {110, 73, 35, 100, 15, 20, 64, 150, 510, 16, 17, 99, 333, 18, 19, 21, 22};
    CellStore s;
    for (std::size_t k = 2; k <= widths.size(); ++k)
        s.appendColumn(100, "C");
    for (int k = 1; k <= s.columnCount(); ++k) {
        s.setWidth(k, widths[static_cast<std::size_t>(k - 1)]);
        s.setCell(1, k, Cell{"x"});
    }
    const fs::path file = folder / "widths.xlsx";
    excel::WriteOptions options;
    options.rows = 1;
    options.columns = s.columnCount();
    ASSERT_TRUE(excel::writeWorkbook(s, file, options).ok);
    CellStore back;
    ASSERT_TRUE(excel::readNewTable(back, file).ok);
    ASSERT_EQ(back.columnCount(), s.columnCount());
    for (int k = 1; k <= s.columnCount(); ++k)
        EXPECT_EQ(back.width(k), widths[static_cast<std::size_t>(k - 1)]) << k;

    // openpyxl writes the width itself, so the reader must also handle a width our writer did not
    // compute.
    runPython("wb = openpyxl.Workbook()\nws = wb.active\nws['A1'] = 'a'\nws['B1'] = 'b'\n"
              "ws.column_dimensions['A'].width = 20\nwb.save('" +
                  (folder / "other.xlsx").string() + "')\n",
              folder);
    CellStore other;
    ASSERT_TRUE(excel::readNewTable(other, folder / "other.xlsx").ok);
    // A plain width of 20 characters from another writer must come in as 141 pixels.
    EXPECT_EQ(other.width(1), 141);
    // A column with no stored width comes in at the default 100 pixels.
    EXPECT_EQ(other.width(2), 100);
}

TEST_F(WorkbookWriterTest, RandomTablesComeBackWithTheirTextsAndFonts)
{
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const CellStore original = randomTable(seed);
        const fs::path file = folder / ("random" + std::to_string(seed) + ".xlsx");
        excel::WriteOptions options;
        options.rows = original.listCount();
        options.columns = original.columnCount();
        ASSERT_TRUE(excel::writeWorkbook(original, file, options).ok);
        // The copy keeps the original's shape. Blanking every cell means importCells alone must
        // fill in what comes back.
        CellStore back = original;
        for (int r = 1; r <= back.listCount(); ++r)
            for (int c = 1; c <= back.columnCount(); ++c)
                back.setCell(r, c, {});
        // importCells reads the workbook into the blanked copy, bounded by the original's record
        // and column counts.
        ASSERT_TRUE(excel::importCells(back, file, back.listCount(), back.columnCount()).ok);
        // A workbook keeps no font on a cell without text.
        TableComparison compare;
        // Fonts on cells without text are not kept, so such cells compare as dropped rather than
        // as differences.
        compare.empty = EmptyCells::Dropped;
        EXPECT_EQ(tableDifference(original, back, compare), "");
    }
}

} // namespace
