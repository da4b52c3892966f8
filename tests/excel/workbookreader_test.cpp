/*
 * Tests reading spreadsheets into a CellStore. importCells fills an existing table up to a given
 * number of rows and columns, readNewTable builds a table from a whole sheet, and readWorkbook and
 * readWorkbookBytes hand each cell to a callback under ReadLimits. Each workbook is made by
 * python3 with openpyxl through makeWorkbook, often with zip members patched afterwards to reach
 * layouts openpyxl does not write. The tests check the text, colour and font flags each cell gets,
 * the counts in ReadResult, the message for each file that cannot be read, and that a failed
 * import leaves the table as it was.
 */
#include "excel/sheetimport.h"
#include "excel/sheetreader.h"
#include "openpyxl.h"
#include "support/tempfolder.h"
#include "table/cellstore.h"
#include "table/textrules.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// A workbook as openpyxl writes it (inline strings, absolute sheet targets), with a shared
// string table added the way Excel and LibreOffice write one: plain and rich-text items,
// phonetic runs, an empty item, and a font that switches bold and italic off with val.
const char* const kMakeWorkbook = R"PY(
import datetime
from openpyxl.styles import Font
from openpyxl.styles.colors import Color
wb = openpyxl.Workbook()
first = wb.active
first.title = 'First'
first['A1'] = 'not this sheet'
ws = wb.create_sheet('Second')
ws['A1'] = 'plain'
ws['B1'] = '00123'
ws['C1'] = 'SST0'
ws['D1'] = 'SST1'
ws['E1'] = 'SST2'
ws['C1'].font = Font(u='single', color='FF00B050')
ws['A2'] = 'bold red'; ws['A2'].font = Font(b=True, color='FFFF0000')
ws['B2'] = 'theme tint'; ws['B2'].font = Font(i=True, u='single', color=Color(theme=4, tint=0.3999755851924192))
ws['C2'] = 'double'; ws['C2'].font = Font(u='double', color=Color(theme=4, tint=-0.249977111117893))
ws['D2'] = 'accounting'; ws['D2'].font = Font(u='singleAccounting', color=Color(theme=1))
ws['E2'] = 'indexed'; ws['E2'].font = Font(color=Color(indexed=12))
ws['F2'] = 'automatic'; ws['F2'].font = Font(color=Color(indexed=64))
ws['G2'] = 'switched off'; ws['G2'].font = Font(b=True, i=True, sz=13)
ws['A3'] = 12
ws['B3'] = 0.5
ws['C3'] = 1234567.89
ws['D3'] = True
ws['E3'] = False
ws['F3'] = datetime.datetime(2024, 3, 5, 18, 0)
ws['G3'] = datetime.date(2024, 3, 5)
ws['A4'] = '=1+2'
ws['B4'] = '=CACHED'
ws['C4'] = 'line\nbreak'
ws['H1'] = 'right of the table'
ws['A7'] = 'below the rows asked for'
wb.active = 1
path = PATH
wb.save(path)
sheet = zipfile.ZipFile(path).read('xl/worksheets/sheet2.xml').decode()
for i in range(3):
    sheet = sheet.replace('t="inlineStr"><is><t>SST%d</t></is>' % i, 't="s"><v>%d</v>' % i)
sheet = sheet.replace('<c r="B4"><f>CACHED</f><v></v></c>', '<c r="B4" t="str"><f>CACHED</f><v>from formula</v></c>')
styles = zipfile.ZipFile(path).read('xl/styles.xml').decode()
styles = styles.replace('<b val="1"/><i val="1"/><sz val="13"/>', '<b val="0"/><i val="false"/><sz val="13"/>')
rels = zipfile.ZipFile(path).read('xl/_rels/workbook.xml.rels').decode()
rels = rels.replace('</Relationships>', '<Relationship Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml" Id="rId99"/></Relationships>')
patch(path, {
    'xl/worksheets/sheet2.xml': sheet,
    'xl/styles.xml': styles,
    'xl/_rels/workbook.xml.rels': rels,
    'xl/sharedStrings.xml': '<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="3" uniqueCount="3">'
        '<si><r><rPr><b/><color rgb="FF0000FF"/></rPr><t xml:space="preserve">rich </t></r><r><t>text</t></r><rPh sb="0" eb="1"><t>PHONETIC</t></rPh></si>'
        '<si><t/></si>'
        '<si><t>shared_x000D_</t></si></sst>',
})
)PY";

// This fixture gives each test its own temporary folder for the scripts and workbooks it makes.
class WorkbookReaderTest : public ::testing::Test {
  protected:
    // makeWorkbook prepends the zip patcher, then PATH and an import of zipfile, so any script can
    // save to PATH and call patch. A failing script fails the test through runPython, and the path
    // is returned either way.
    fs::path makeWorkbook(const std::string& name, const std::string& script) const
    {
        const fs::path file = folder / name;
        runPython(std::string(kZipPatcher) + "PATH = '" + file.string() + "'\nimport zipfile\n" + script, folder);
        return file;
    }

    // A table of 7 columns and 5 records with something in it already.
    static CellStore table()
    {
        CellStore s;
        // The loop appends columns 2 to 7 and addRows(4) adds records 2 to 5, which gives the 7 by
        // 5 that the tests read.
        for (int k = 2; k <= 7; ++k)
            s.appendColumn(100, "C");
        s.addRows(4);
        // kept may be replaced only by a cell with content, old carries bold and underline flags
        // that a number written over it must keep, and untouched sits at record 5, column 7, where
        // the workbook has nothing.
        s.setCell(1, 4, Cell{"kept", 0x00112233, false, true, false});
        s.setCell(3, 1, Cell{"old", 0, true, false, true});
        s.setCell(5, 7, Cell{"untouched", 0, false, false, false});
        return s;
    }

    TempFolder temp{"qelxlsxr"};
    // folder refers into temp, so it must be declared after temp to bind to a built object.
    const fs::path& folder = temp.path();
};

// These limits are the size of table(), used by the calls that read from memory.
excel::ReadLimits fiveBySeven()
{
    excel::ReadLimits limits;
    limits.maxRows = 5;
    limits.maxColumns = 7;
    return limits;
}

} // namespace

TEST_F(WorkbookReaderTest, EveryCellOfAnOpenpyxlWorkbookLandsAsTheSpreadsheetShowsIt)
{
    const fs::path file = makeWorkbook("made.xlsx", kMakeWorkbook);
    CellStore s = table();
    // The expected cells are those of the active second sheet, so First's A1 never appears. H1 and
    // A7 lie outside 5 by 7 and are not read.
    const excel::ReadResult r = excel::importCells(s, file, 5, 7);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(s.listCount(), 5);
    EXPECT_EQ(s.columnCount(), 7);
    // Row 1: inline and shared strings; rich text takes the cell's font; an empty shared string
    // leaves the cell as it was.
    EXPECT_EQ(s.cell(1, 1), (Cell{"plain", 0, false, false, false}));
    EXPECT_EQ(s.cell(1, 2), (Cell{"00123", 0, false, false, false}));
    // C1's shared item is rich text. Its runs are joined without their own bold and blue, the
    // phonetic run is left out, and the cell's own green underlined font applies, so FF00B050
    // lands as 0x0050B000.
    EXPECT_EQ(s.cell(1, 3), (Cell{"rich text", 0x0050B000, false, false, true}));
    EXPECT_EQ(s.cell(1, 4), (Cell{"kept", 0x00112233, false, true, false}));
    // _x000D_ is the escape for a carriage return, which is dropped like a line break.
    EXPECT_EQ(s.cell(1, 5), (Cell{"shared", 0, false, false, false}));
    // Row 2: fonts and every colour kind. openpyxl's theme has the accent 1 of Office 2007, 4F81BD:
    // Excel shows it lighter 40% as 95B3D7 and darker 25% as 366092 (tints land within one step).
    EXPECT_EQ(s.cell(2, 1), (Cell{"bold red", 0x000000FF, true, false, false}));
    // near compares the three colour bytes one at a time, shifting by 0, 8 and 16, and fails when
    // any pair differs by more than 1.
    const auto near = [](Colour a, Colour b) {
        for (int shift = 0; shift < 24; shift += 8) {
            if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 1)
                return false;
        }
        return true;
    };
    EXPECT_EQ(s.cell(2, 2).Text, "theme tint");
    EXPECT_TRUE(s.cell(2, 2).Itallic && s.cell(2, 2).Underlined && !s.cell(2, 2).Bold);
    EXPECT_PRED2(near, s.cell(2, 2).Color, 0x00D7B395U);
    EXPECT_EQ(s.cell(2, 3).Text, "double");
    // Only a single underline sets Underlined; the double one here and singleAccounting in D2
    // leave it false.
    EXPECT_FALSE(s.cell(2, 3).Underlined);
    EXPECT_PRED2(near, s.cell(2, 3).Color, 0x00926036U);
    // Theme colour 1 is dark 1, black, which lands as colour 0, as the automatic indexed 64 in F2
    // does.
    EXPECT_EQ(s.cell(2, 4), (Cell{"accounting", 0, false, false, false}));
    EXPECT_EQ(s.cell(2, 5), (Cell{"indexed", 0x00FF0000, false, false, false}));
    EXPECT_EQ(s.cell(2, 6), (Cell{"automatic", 0, false, false, false}));
    // val 0 and val false switch bold and italic off although both elements are present.
    EXPECT_EQ(s.cell(2, 7), (Cell{"switched off", 0, false, false, false}));
    // Row 3: numbers, Booleans and dates; flags already set stay set.
    EXPECT_EQ(s.cell(3, 1), (Cell{"12", 0, true, false, true}));
    EXPECT_EQ(s.cell(3, 2).Text, "0.5");
    EXPECT_EQ(s.cell(3, 3).Text, "1234567.89");
    EXPECT_EQ(s.cell(3, 4).Text, "TRUE");
    EXPECT_EQ(s.cell(3, 5).Text, "FALSE");
    EXPECT_EQ(s.cell(3, 6).Text, "2024-03-05 18:00:00");
    EXPECT_EQ(s.cell(3, 7).Text, "2024-03-05");
    // Row 4: a formula without a cached value is empty; with one, its value; line breaks go.
    EXPECT_EQ(s.cell(4, 1), Cell{});
    EXPECT_EQ(s.cell(4, 2).Text, "from formula");
    EXPECT_EQ(s.cell(4, 3).Text, "line break");
    EXPECT_EQ(s.cell(5, 7).Text, "untouched");
    // The 20 cells are four in row 1 (the empty shared D1 does not count), seven in each of rows 2
    // and 3, and B4 and C4. A4 has no cached value and is not counted.
    EXPECT_EQ(r.cells, 20);
}

TEST_F(WorkbookReaderTest, OnlyTheRowsAndColumnsAskedForAreRead)
{
    const fs::path file = makeWorkbook("made.xlsx", kMakeWorkbook);
    CellStore s = table();
    // Only rows 1 to 2 and columns 1 to 3 are read, so D2's accounting text and all of row 3 never
    // arrive.
    ASSERT_TRUE(excel::importCells(s, file, 2, 3).ok);
    EXPECT_EQ(s.cell(1, 3).Text, "rich text");
    EXPECT_EQ(s.cell(2, 3).Text, "double");
    EXPECT_EQ(s.cell(2, 4), Cell{});
    EXPECT_EQ(s.cell(3, 1).Text, "old");

    CellStore fresh;
    const excel::ReadResult whole = excel::readNewTable(fresh, file);
    ASSERT_TRUE(whole.ok) << whole.error;
    // readNewTable sizes the table to the sheet's used range, with H1 giving 8 columns and A7
    // giving 7 records, and heads each column with its letter.
    EXPECT_EQ(fresh.columnCount(), 8);
    EXPECT_EQ(fresh.listCount(), 7);
    EXPECT_EQ(fresh.header(1), "A");
    EXPECT_EQ(fresh.header(8), "H");
    EXPECT_EQ(fresh.cell(1, 8).Text, "right of the table");
    EXPECT_EQ(fresh.cell(7, 1).Text, "below the rows asked for");
}

TEST_F(WorkbookReaderTest, DamagedAndForeignFilesGiveAClearMessage)
{
    // The good workbook's bytes serve for the truncated copy and for the reads from memory below.
    const fs::path good = makeWorkbook("good.xlsx", kMakeWorkbook);
    std::ifstream in(good, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    const auto write = [&](const std::string& name, const std::string& content) {
        std::ofstream(folder / name, std::ios::binary) << content;
        return folder / name;
    };
    makeWorkbook("noworkbook.xlsx", "zipfile.ZipFile(PATH, 'w').writestr('readme.txt', 'hello')\n");
    // The sheet's row is never closed, so the parser meets the end of sheetData while a row is
    // still open.
    makeWorkbook("malformed.xlsx", "wb = openpyxl.Workbook(); wb.active['A1'] = 'x'; wb.save(PATH)\n"
                                   "patch(PATH, {'xl/worksheets/sheet1.xml': '<worksheet><sheetData><row r=\"1\">"
                                   "<c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c></sheetData>'})\n");
    // The same cell twice before the damage: putting back must end with the cell's first value.
    makeWorkbook("twice.xlsx", "wb = openpyxl.Workbook(); wb.active['A1'] = 'x'; wb.save(PATH)\n"
                               "patch(PATH, {'xl/worksheets/sheet1.xml': '<worksheet><sheetData><row r=\"1\">"
                               "<c r=\"D1\" t=\"inlineStr\"><is><t>a</t></is></c>"
                               "<c r=\"D1\" t=\"inlineStr\"><is><t>b</t></is></c></row><row r=\"2\">"
                               "<c r=\"B2\" t=\"inlineStr\"><is><t>c</t></is></c>"
                               "<c r=\"B2\" t=\"inlineStr\"><is><t>d</t></is></c></sheetData>'})\n");
    // The workbook still names its sheet, but the sheet member is dropped from the archive.
    makeWorkbook("nosheet.xlsx", "wb = openpyxl.Workbook(); wb.save(PATH)\n"
                                 "patch(PATH, {}, drop=('xl/worksheets/sheet1.xml',))\n");
    // An archive with an OpenDocument mimetype member is recognised and named in the message.
    makeWorkbook("book.ods", "zf = zipfile.ZipFile(PATH, 'w')\n"
                             "zf.writestr('mimetype', 'application/vnd.oasis.opendocument.spreadsheet')\n"
                             "zf.writestr('content.xml', '<office:document-content/>')\n");
    const struct {
        fs::path file;
        std::string error;
    } cases[] = {
        {write("truncated.xlsx", bytes.substr(0, bytes.size() / 2)),
         "It is not a workbook, or it is damaged: the file is not a complete zip archive."},
        {folder / "noworkbook.xlsx", "It is not a workbook: the archive holds no workbook part."},
        {folder / "malformed.xlsx",
         "The workbook is damaged: xl/worksheets/sheet1.xml is not well-formed XML (mismatched tag at line 1)."},
        {folder / "nosheet.xlsx", "The workbook is damaged: its sheet \"Sheet\" is missing."},
        {folder / "twice.xlsx",
         "The workbook is damaged: xl/worksheets/sheet1.xml is not well-formed XML (mismatched tag at line 1)."},
        {folder / "book.ods", "It is an OpenDocument spreadsheet (.ods), which cannot be read. Open it in your "
                              "spreadsheet program and save it as an Excel workbook (.xlsx), then import that file."},
        {write("old.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0')),
         "It is an Excel 97-2003 workbook (.xls) or a workbook protected by a password, which cannot be read. Open "
         "it in your spreadsheet program and save it as an Excel workbook (.xlsx) without a password, then import "
         "that file."},
        {write("random.xlsx", "just some words"), "It is not a workbook, or it is damaged."},
        {write("empty.xlsx", ""), "The file is empty."},
        {folder / "missing.xlsx", "The file could not be opened."},
    };
    // Every failure must be complete: ok is false, the message matches, no cells are counted, and
    // each of the 35 cells equals its copy from before. That includes twice.xlsx, whose cells
    // written twice must be put back to the table's value.
    for (const auto& c : cases) {
        CellStore s = table();
        const CellStore before = s;
        const excel::ReadResult r = excel::importCells(s, c.file, 5, 7);
        EXPECT_FALSE(r.ok) << c.file;
        EXPECT_EQ(r.error, c.error) << c.file;
        EXPECT_EQ(r.cells, 0) << c.file;
        for (int row = 1; row <= 5; ++row)
            for (int k = 1; k <= 7; ++k)
                EXPECT_EQ(s.cell(row, k), before.cell(row, k)) << c.file;
    }
    // Every prefix of a real workbook read from memory ends with an answer, never a crash.
    for (std::size_t n = 0; n < bytes.size(); n += 97) {
        // Prefixes taken every 97 bytes, starting with the empty one, may succeed or fail, but a
        // failure must carry a message. The callback is a generic lambda that ignores each cell.
        const excel::ReadResult r =
            excel::readWorkbookBytes(std::string_view(bytes).substr(0, n), fiveBySeven(), [](int, int, auto&) {});
        EXPECT_TRUE(r.ok || !r.error.empty()) << n;
    }
    EXPECT_TRUE(excel::readWorkbookBytes(bytes, fiveBySeven(), [](int, int, auto&) {}).ok);
    // A macro-enabled workbook is read like any other.
    fs::copy_file(good, folder / "macros.xlsm");
    // The copy differs from the good workbook only in its .xlsm extension.
    CellStore m = table();
    EXPECT_TRUE(excel::importCells(m, folder / "macros.xlsm", 5, 7).ok);
    EXPECT_EQ(m.cell(1, 1).Text, "plain");
}

TEST_F(WorkbookReaderTest, AMinimalWorkbookOfAnotherWriterIsRead)
{
    // Prefixed elements, no row or cell references, a target with "..", shared strings found
    // without a relationship, and no styles and no theme.
    const fs::path file = makeWorkbook(
        "minimal.xlsx",
        "ns = 'xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"'\n"
        "zf = zipfile.ZipFile(PATH, 'w')\n"
        "zf.writestr('_rels/.rels', '<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
        "relationships\"><Relationship Id=\"r1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/officeDocument\" Target=\"book/main.xml\"/></Relationships>')\n"
        "zf.writestr('book/main.xml', '<x:workbook ' + ns + '><x:workbookPr date1904=\"1\"/><x:sheets>"
        "<x:sheet name=\"Only\" sheetId=\"1\" r:id=\"s1\"/></x:sheets></x:workbook>')\n"
        "zf.writestr('book/_rels/main.xml.rels', '<Relationships xmlns=\"http://schemas.openxmlformats.org/"
        "package/2006/relationships\"><Relationship Id=\"s1\" Type=\"http://schemas.openxmlformats.org/"
        "officeDocument/2006/relationships/worksheet\" Target=\"../data/./s.xml\"/></Relationships>')\n"
        "zf.writestr('book/sharedStrings.xml', '<x:sst ' + ns + '><x:si><x:t>one</x:t></x:si></x:sst>')\n"
        "zf.writestr('data/s.xml', '<x:worksheet ' + ns + '><x:sheetData>"
        "<x:row><x:c t=\"s\"><x:v>0</x:v></x:c><x:c><x:v>2.5</x:v></x:c></x:row>"
        "<x:row/>"
        "<x:row><x:c/><x:c t=\"inlineStr\"><x:is><x:t>three</x:t></x:is></x:c></x:row>"
        "</x:sheetData></x:worksheet>')\n"
        "zf.close()\n");
    CellStore s = table();
    // Cells without references take their place from their order. The empty row is record 2 and
    // the empty x:c is column 1 of record 3, so three lands in column 2 and old stays. Only three
    // cells count, since the empty one does not.
    const excel::ReadResult r = excel::importCells(s, file, 5, 7);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(s.cell(1, 1).Text, "one");
    EXPECT_EQ(s.cell(1, 2).Text, "2.5");
    EXPECT_EQ(s.cell(3, 1).Text, "old");
    EXPECT_EQ(s.cell(3, 2).Text, "three");
    EXPECT_EQ(r.cells, 3);
}

// A workbook counting its dates from 1904 keeps doing so when it also carries Excel's
// extension of the same element (x14:workbookPr, without a date1904 of its own).
TEST_F(WorkbookReaderTest, DatesFrom1904StayRightBesideExcelsExtension)
{
    // The script asserts that the saved workbook holds both date1904 and the extension element, so
    // a workbook lacking either fails the script before any reading.
    const fs::path file =
        makeWorkbook("dates1904.xlsx",
                     "import datetime\n"
                     "from openpyxl.utils.datetime import CALENDAR_MAC_1904\n"
                     "wb = openpyxl.Workbook()\n"
                     "wb.epoch = CALENDAR_MAC_1904\n"
                     "ws = wb.active\n"
                     "ws['A1'] = datetime.date(2016, 9, 24)\n"
                     "ws['A1'].number_format = 'yyyy-mm-dd'\n"
                     "wb.save(PATH)\n"
                     "book = zipfile.ZipFile(PATH).read('xl/workbook.xml').decode()\n"
                     "book = book.replace('</workbook>', '<extLst><ext uri=\"{140A7094-0E35-4892-8432-C4D2E57EDEB5}\" "
                     "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\">"
                     "<x14:workbookPr defaultImageDpi=\"220\"/></ext></extLst></workbook>')\n"
                     "assert 'x14:workbookPr' in book and 'date1904=\"1\"' in book\n"
                     "patch(PATH, {'xl/workbook.xml': book})\n");
    CellStore s = table();
    // Read with the 1900 count, the same serial would show a date 1462 days later, so the expected
    // text shows that the 1904 setting held.
    const excel::ReadResult r = excel::importCells(s, file, 1, 1);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(s.cell(1, 1).Text, "2016-09-24");
}

TEST_F(WorkbookReaderTest, TimesKeepTheFractionsOfASecondTheirFormatShows)
{
    // openpyxl stores each time as a fraction of a day, so the reader must apply each format's
    // fraction digits as formatDate does.
    const fs::path file = makeWorkbook("times.xlsx", "import datetime\n"
                                                     "wb = openpyxl.Workbook()\n"
                                                     "ws = wb.active\n"
                                                     "ws['A1'] = datetime.time(13, 45, 30, 250000)\n"
                                                     "ws['A1'].number_format = 'hh:mm:ss.00'\n"
                                                     "ws['B1'] = datetime.time(0, 0, 7, 500000)\n"
                                                     "ws['B1'].number_format = 'mm:ss.0'\n"
                                                     "ws['C1'] = datetime.time(0, 0, 5, 678000)\n"
                                                     "ws['C1'].number_format = 'ss'\n"
                                                     "wb.save(PATH)\n");
    CellStore s = table();
    const excel::ReadResult r = excel::importCells(s, file, 1, 3);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(s.cell(1, 1).Text, "13:45:30.25");
    EXPECT_EQ(s.cell(1, 2).Text, "00:07.5");
    // ss has no fraction digits, so 5.678 seconds is cut to 05.
    EXPECT_EQ(s.cell(1, 3).Text, "05");
}

TEST_F(WorkbookReaderTest, ALongSheetStopsAtTheRowsAsked)
{
    // openpyxl makes the workbook; its sheet is swapped for 100,000 rows made directly (faster).
    const fs::path file =
        makeWorkbook("long.xlsx", "wb = openpyxl.Workbook(); wb.active['A1'] = 'x'; wb.save(PATH)\n"
                                  "rows = ''.join('<row r=\"%d\"><c r=\"A%d\" t=\"inlineStr\"><is><t>r%d</t></is></c>"
                                  "<c r=\"B%d\"><v>%d</v></c></row>' % (r, r, r, r, r) for r in range(1, 100001))\n"
                                  "patch(PATH, {'xl/worksheets/sheet1.xml': '<worksheet xmlns=\"http://schemas."
                                  "openxmlformats.org/spreadsheetml/2006/main\"><sheetData>' + rows + "
                                  "'</sheetData></worksheet>'})\n");
    CellStore s = table();
    const auto start = std::chrono::steady_clock::now();
    // Reading stops after the fifth row, and r.rows reports how many rows were read.
    const excel::ReadResult r = excel::importCells(s, file, 5, 7);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.rows, 5);
    EXPECT_EQ(s.cell(5, 1).Text, "r5");
    EXPECT_EQ(s.cell(5, 2).Text, "5");
    // Not a timing goal: stopping early keeps this far below reading 100,000 rows.
    EXPECT_LT(took, std::chrono::seconds(5));

    CellStore whole;
    // readNewTable takes all 100,000 rows; column B holds the numbers 1 to 100000 as values.
    const excel::ReadResult all = excel::readNewTable(whole, file);
    ASSERT_TRUE(all.ok) << all.error;
    EXPECT_EQ(whole.listCount(), 100000);
    EXPECT_EQ(whole.columnCount(), 2);
    EXPECT_EQ(whole.cell(100000, 1).Text, "r100000");
}

TEST_F(WorkbookReaderTest, DelimitedTextFillsTheSameCells)
{
    // The three rows end in CRLF. A quoted field keeps its comma, doubled quotes become one, the
    // second row begins with an empty field, and the last row has a quoted line break and no final
    // newline.
    std::ofstream(folder / "a.csv", std::ios::binary) << "one,\"two, with comma\",\"say \"\"hi\"\"\"\r\n"
                                                         ",x\r\n"
                                                         "\"multi\nline\",3";
    // b.txt is tab-separated, so the semicolon stays in the text, and its second row holds bytes
    // that are not UTF-8.
    std::ofstream(folder / "b.txt", std::ios::binary) << "t1\tt2;x\n\xE9t\xE9\t\n";
    CellStore s = table();
    ASSERT_TRUE(excel::importCells(s, folder / "a.csv", 5, 7).ok);
    EXPECT_EQ(s.cell(1, 1).Text, "one");
    EXPECT_EQ(s.cell(1, 2).Text, "two, with comma");
    EXPECT_EQ(s.cell(1, 3).Text, "say \"hi\"");
    EXPECT_EQ(s.cell(2, 2).Text, "x");
    // A line break inside a field becomes a space.
    EXPECT_EQ(s.cell(3, 1).Text, "multi line");
    EXPECT_EQ(s.cell(3, 1).Bold, true); // the flags are not cleared
    EXPECT_EQ(s.cell(3, 2).Text, "3");
    CellStore t = table();
    ASSERT_TRUE(excel::importCells(t, folder / "b.txt", 5, 7).ok);
    EXPECT_EQ(t.cell(1, 2).Text, "t2;x");
    EXPECT_EQ(t.cell(2, 1).Text, "\xC3\xA9t\xC3\xA9"); // Windows-1252 taken as such

    // A text longer than any spreadsheet cell is cut; binary data after good rows is refused
    // and the rows before it are taken back.
    std::ofstream(folder / "long.csv", std::ios::binary)
        << std::string(textrules::MaxCellTextBytes + 5000, 'x') << "\n";
    CellStore u = table();
    ASSERT_TRUE(excel::importCells(u, folder / "long.csv", 5, 7).ok);
    // The text is cut to exactly MaxCellTextBytes; on failure only its size is streamed, not the
    // whole text.
    EXPECT_TRUE(u.cell(1, 1).Text == std::string(textrules::MaxCellTextBytes, 'x')) << u.cell(1, 1).Text.size();
    // The binary bytes come after a good first row and 200,000 bytes of text.
    std::ofstream(folder / "binary.txt", std::ios::binary) << "new,text\n"
                                                           << std::string(200000, 'y') << std::string("\0\1", 2);
    CellStore v = table();
    const excel::ReadResult binary = excel::importCells(v, folder / "binary.txt", 5, 7);
    EXPECT_FALSE(binary.ok);
    EXPECT_EQ(binary.error, "It is not a text file: it holds binary data.");
    // Cell (1,1) was empty before, and rolling back the first row leaves it so.
    EXPECT_EQ(v.cell(1, 1), Cell{});
    EXPECT_EQ(v.cell(3, 1).Text, "old");
}

// A sheet that reaches past a table, names places that do not exist or holds a text longer
// than a cell is refused or reported, never taken short in silence.
TEST_F(WorkbookReaderTest, CellsATableCannotTakeAreRefusedOrReported)
{
    // intact is 72,000 bytes, within a cell, and tooLong is 150,000 bytes, beyond it.
    const std::string yen = "\xE5\x86\x86"; // three bytes
    std::string intact, tooLong;
    for (int i = 0; i < 24000; ++i)
        intact += yen;
    for (int i = 0; i < 50000; ++i)
        tooLong += yen;
    const auto sheet = [&](const std::string& name, const std::string& rows) {
        return makeWorkbook(name, "wb = openpyxl.Workbook(); wb.active['A1'] = 'x'; wb.save(PATH)\n"
                                  "patch(PATH, {'xl/worksheets/sheet1.xml': '<worksheet xmlns=\"http://schemas."
                                  "openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
                                      rows + "</sheetData></worksheet>'})\n");
    };
    const auto inlineCell = [](const std::string& ref, const std::string& text) {
        return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
    };
    struct Case {
        fs::path file;
        std::string error; // empty: read, with this many records, cut texts and left-out cells
        int records, shortened, unplaced;
    };
    // far and wide pass the limits of 500000 rows and 32 columns (AH is column 34), and each
    // refuses the whole sheet. huge-row's row number is the largest int, so its cell without a
    // reference is left out. bad-ref names row 1048577, one past a sheet's last row, and 1C, which
    // is no reference at all.
    const Case cases[] = {
        {sheet("far.xlsx", "<row r=\"1\">" + inlineCell("A1", "a") + "</row><row r=\"600000\">" +
                               inlineCell("A600000", "far") + "</row>"),
         "The sheet has more than 500000 rows.", 0, 0, 0},
        {sheet("wide.xlsx", "<row r=\"1\">" + inlineCell("A1", "a") + inlineCell("AH1", "wide") + "</row>"),
         "The sheet has more than 32 columns.", 0, 0, 0},
        {sheet("huge-row.xlsx", "<row r=\"1\">" + inlineCell("A1", "a") +
                                    "</row><row r=\"2147483647\"><c t=\"inlineStr\"><is><t>lost</t></is></c></row>"),
         "", 1, 0, 1},
        {sheet("bad-ref.xlsx", "<row r=\"1\">" + inlineCell("A1", "a") + inlineCell("B1048577", "lost") +
                                   inlineCell("1C", "lost") + "</row>"),
         "", 1, 0, 2},
        {sheet("long.xlsx", "<row r=\"1\">" + inlineCell("A1", intact) + inlineCell("B1", tooLong) + "</row>"), "", 1,
         1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        CellStore s;
        const excel::ReadResult r = excel::readNewTable(s, c.file);
        EXPECT_EQ(r.error, c.error);
        // A refused sheet reports only its message, so the counts are checked only for sheets that
        // were read.
        if (!c.error.empty())
            continue;
        EXPECT_EQ(s.listCount(), c.records);
        EXPECT_EQ(r.shortened, c.shortened);
        EXPECT_EQ(r.unplaced, c.unplaced);
    }
    CellStore s;
    ASSERT_TRUE(excel::readNewTable(s, folder / "long.xlsx").ok);
    EXPECT_EQ(s.cell(1, 1).Text, intact);
    // The cut drops the bytes of a character it would split. For a limit of 131072 bytes, the 128
    // KB the warning names, the remainder by 3 is 2, so 131070 bytes, 43690 whole characters,
    // remain.
    EXPECT_EQ(s.cell(1, 2).Text, tooLong.substr(0, textrules::MaxCellTextBytes - textrules::MaxCellTextBytes % 3));
    EXPECT_EQ(excel::importWarning(1, 2), "Not everything could be imported as it was: 1 text was longer than a "
                                          "cell holds (128 KB) and cut; 2 cells whose place in the sheet could not "
                                          "be read were left out.");
    // With nothing to report, the warning is empty.
    EXPECT_EQ(excel::importWarning(0, 0), "");
}

// A small workbook that would unpack into more text than the limits allow stops with a
// message instead of taking the memory; so do members packed in a way that is not read,
// folders and pipes.
TEST_F(WorkbookReaderTest, WorkbooksThatUnpackBeyondTheLimitsAndFilesThatAreNoneAreRefused)
{
    const std::string longText(100000, 'L');
    // One 100,000-byte shared text is named by 100 rows, which makes 10 MB of cell text from a
    // small file.
    makeWorkbook(
        "repeated.xlsx",
        "wb = openpyxl.Workbook(); wb.active['A1'] = 'x'; wb.save(PATH)\n"
        "rows = ''.join('<row r=\"%d\"><c r=\"A%d\" t=\"s\"><v>0</v></c></row>' % (r, r) for r in "
        "range(1, 101))\n"
        "patch(PATH, {'xl/sharedStrings.xml': '<sst xmlns=\"http://schemas.openxmlformats.org/"
        "spreadsheetml/2006/main\"><si><t>" +
            longText +
            "</t></si></sst>', 'xl/worksheets/sheet1.xml': '<worksheet xmlns=\"http://schemas."
            "openxmlformats.org/spreadsheetml/2006/main\"><sheetData>' + rows + '</sheetData></worksheet>'})\n");
    // These are 200,000 empty items. They take more than 1 MB although they hold no text, so each
    // item costs room of its own.
    makeWorkbook("empties.xlsx", "wb = openpyxl.Workbook(); wb.active['A1'] = 'x'; wb.save(PATH)\n"
                                 "patch(PATH, {'xl/sharedStrings.xml': '<sst xmlns=\"http://schemas.openxmlformats."
                                 "org/spreadsheetml/2006/main\">' + '<si/>' * 200000 + '</sst>'})\n");
    // The worksheets are repacked with bzip2, zip method 12, and the other members with deflate.
    makeWorkbook("bzip2.xlsx", "wb = openpyxl.Workbook(); wb.active['A1'] = 'x'; wb.save(PATH)\n"
                               "src = zipfile.ZipFile(PATH)\n"
                               "items = [(i.filename, src.read(i.filename)) for i in src.infolist()]\n"
                               "src.close()\n"
                               "with zipfile.ZipFile(PATH, 'w') as out:\n"
                               "    for n, d in items:\n"
                               "        out.writestr(n, d, compress_type=zipfile.ZIP_BZIP2 if n.startswith("
                               "'xl/worksheets/') else zipfile.ZIP_DEFLATED)\n");
    excel::ReadLimits limits;
    limits.maxRows = 1000;
    limits.maxColumns = 32;
    limits.maxTextBytes = 1 << 20;
    limits.maxSharedTextBytes = 1 << 20;
    int handed = 0;
    // count tallies the cells handed to the callback, across both reads.
    const auto count = [&](int, int, const excel::SheetCell&) { ++handed; };
    const excel::ReadResult repeated = excel::readWorkbook(folder / "repeated.xlsx", limits, count);
    EXPECT_EQ(repeated.error, "The sheet holds more than 1 MB of text, more than a table can hold.");
    // At 100,000 bytes a cell, ten cells stay under 1 MB and the eleventh passes it, so at most
    // eleven cells get through.
    EXPECT_LE(handed, 11);
    const excel::ReadResult empties = excel::readWorkbook(folder / "empties.xlsx", limits, count);
    EXPECT_EQ(empties.error, "The workbook's shared texts take more than 1 MB, more than can be read.");

    ::mkfifo((folder / "pipe.xlsx").c_str(), 0600);
    // A folder and a pipe carry .xlsx names, so the kind of file decides the message, not its
    // name.
    fs::create_directory(folder / "folder.xlsx");
    const struct {
        fs::path file;
        std::string error;
    } refused[] = {
        {folder / "bzip2.xlsx", "The workbook cannot be read: xl/worksheets/sheet1.xml is compressed with a method "
                                "other than deflate (method 12). Open it in your spreadsheet program and save it as "
                                "an Excel workbook (.xlsx), then import that file."},
        {folder / "folder.xlsx", "It is a folder, not a file."},
        {folder / "pipe.xlsx", "It is not a regular file but a pipe, socket or device, which cannot be read."},
    };
    for (const auto& c : refused) {
        CellStore s;
        EXPECT_EQ(excel::readNewTable(s, c.file).error, c.error) << c.file;
    }
}

// A number comes in as its cell's number format shows it, for the formats people use; a code
// this reader does not follow shows the number in the general format.
TEST_F(WorkbookReaderTest, NumbersComeInAsTheirFormatShowsThem)
{
    // 1.005 with 0.00 shows as 1.01, as a spreadsheet shows it, though the double lies just below
    // 1.005. The trailing comma of #,##0, divides by 1000, so 1234567 shows as 1,235. The second
    // section of 0.00;(0.00) shows -5 without its sign. 0.00E+00 is a code the reader does not
    // follow, so 3.25 shows in general form.
    const struct {
        const char* value;
        const char* code;
        const char* shown;
    } cases[] = {
        {"0.125", "0.0%", "12.5%"},
        {"0.125", "0%", "13%"},
        {"1234.5", "#,##0.00", "1,234.50"},
        {"1.5", "0.00", "1.50"},
        {"1.005", "0.00", "1.01"},
        {"2", "0.00", "2.00"},
        {"7", "000", "007"},
        {"2.5", "0", "3"},
        {"-1234.567", "#,##0", "-1,235"},
        {"1234567", "#,##0,", "1,235"},
        {"12", "@", "12"},
        {"1234.5", "General", "1234.5"},
        {"3.25", "0.00E+00", "3.25"},
        {"1234.5", "\"$\"#,##0.00", "$1,234.50"},
        {"-5", "0.00;(0.00)", "(5.00)"},
        {"0.5", "#.##", ".5"},
    };
    std::string script = "wb = openpyxl.Workbook()\nws = wb.active\n";
    int row = 0;
    for (const auto& c : cases) {
        ++row;
        // Each case becomes a Python assignment to A1, A2 and onward, with the value as a number
        // literal and the code set as number_format.
        script += "ws['A" + std::to_string(row) + "'] = " + c.value + "\nws['A" + std::to_string(row) +
                  "'].number_format = '" + c.code + "'\n";
    }
    const fs::path file = makeWorkbook("formats.xlsx", script + "wb.save(PATH)\n");
    CellStore s;
    const excel::ReadResult r = excel::readNewTable(s, file);
    ASSERT_TRUE(r.ok) << r.error;
    row = 0;
    for (const auto& c : cases)
        EXPECT_EQ(s.cell(++row, 1).Text, c.shown) << c.value << " as " << c.code;
}

// Cells without a place (outside any row, in a row whose number is none) and formulas without
// a stored result are left out and counted, whatever their row number.
TEST_F(WorkbookReaderTest, CellsWithoutAPlaceAndFormulasWithoutAResultAreCounted)
{
    const auto sheet = [&](const std::string& name, const std::string& data) {
        return makeWorkbook(name, "wb = openpyxl.Workbook(); wb.active['A1'] = 'x'; wb.save(PATH)\n"
                                  "patch(PATH, {'xl/worksheets/sheet1.xml': '<worksheet xmlns=\"http://schemas."
                                  "openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
                                      data + "</sheetData></worksheet>'})\n");
    };
    const std::string first = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is></c></row>";
    // This cell has no reference, and each case puts it where it is tested.
    const std::string stray = "<c t=\"inlineStr\"><is><t>stray</t></is></c>";
    // outside and outside-ref put the cell straight into sheetData, without or with a reference.
    // past-int gives its row 2147483648, past int, last-int gives 2147483647, the largest int, and
    // not-a-number gives "two". In all five cases the cell is left out as unplaced.
    const struct {
        fs::path file;
        int records, cells, unplaced, formulas;
    } cases[] = {
        {sheet("outside.xlsx", first + stray), 1, 1, 1, 0},
        {sheet("outside-ref.xlsx", first + "<c r=\"A2\" t=\"inlineStr\"><is><t>stray</t></is></c>"), 1, 1, 1, 0},
        {sheet("past-int.xlsx", first + "<row r=\"2147483648\">" + stray + "</row>"), 1, 1, 1, 0},
        {sheet("last-int.xlsx", first + "<row r=\"2147483647\">" + stray + "</row>"), 1, 1, 1, 0},
        {sheet("not-a-number.xlsx", first + "<row r=\"two\">" + stray + "</row>"), 1, 1, 1, 0},
        {sheet("formulas.xlsx", "<row r=\"1\"><c r=\"A1\"><f>1+2</f></c><c r=\"B1\"><f>1+2</f><v>3</v></c>"
                                "<c r=\"C1\" t=\"str\"><f>A1</f><v></v></c><c r=\"D1\" t=\"b\"><v>1</v></c></row>"),
         1, 2, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        CellStore s;
        const excel::ReadResult r = excel::readNewTable(s, c.file);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(s.listCount(), c.records);
        EXPECT_EQ(r.cells, c.cells);
        EXPECT_EQ(r.unplaced, c.unplaced);
        EXPECT_EQ(r.formulas, c.formulas);
    }
    CellStore s;
    ASSERT_TRUE(excel::readNewTable(s, folder / "formulas.xlsx").ok);
    EXPECT_EQ(s.cell(1, 1).Text, "");
    EXPECT_EQ(s.cell(1, 2).Text, "3");
    EXPECT_EQ(s.cell(1, 4).Text, "TRUE");
    // importWarning takes the counts in the order shortened, unplaced and formulas; each nonzero
    // count adds a clause, in the singular for 1.
    EXPECT_EQ(excel::importWarning(0, 1, 2),
              "Not everything could be imported as it was: 1 cell whose place in the sheet could not be read was left "
              "out; 2 formulas without a result stored in the workbook were left empty (open and save it in a "
              "spreadsheet program first).");
}

// A few kilobytes naming one long shared text thousands of times are refused before the texts
// are made, long before the limit of text a table may hold.
TEST_F(WorkbookReaderTest, OneLongSharedTextNamedThousandsOfTimesIsRefusedBeforeItsTextsAreMade)
{
    // 1250 rows of 32 references to one 65,536-byte text give 40,000 cells, which would make about
    // 2.6 billion bytes of text.
    makeWorkbook("bomb.xlsx",
                 "wb = openpyxl.Workbook(); wb.active['A1'] = 'x'; wb.save(PATH)\n"
                 "rows = ''.join('<row r=\"%d\">' % r + ''.join('<c t=\"s\"><v>0</v></c>' for k in range(32)) + "
                 "'</row>' for r in range(1, 1251))\n"
                 "patch(PATH, {'xl/sharedStrings.xml': '<sst xmlns=\"http://schemas.openxmlformats.org/"
                 "spreadsheetml/2006/main\"><si><t>' + 'L' * 65536 + '</t></si></sst>', "
                 "'xl/worksheets/sheet1.xml': '<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/"
                 "2006/main\"><sheetData>' + rows + '</sheetData></worksheet>'})\n");
    excel::ReadLimits limits;
    limits.maxRows = 500000;
    limits.maxColumns = 32;
    long long handed = 0;
    // The callback adds up the bytes of every text it is handed.
    const excel::ReadResult r = excel::readWorkbook(
        folder / "bomb.xlsx", limits, [&](int, int, const excel::SheetCell& c) { handed += c.text.size(); });
    EXPECT_EQ(r.error, "The sheet names its texts so often that they would take more than 96 MB plus 32 times the "
                       "sheet's own size: the workbook is refused.");
    // Whatever was handed before the refusal stays under 128 MB.
    EXPECT_LE(handed, 128LL << 20);
}
