#pragma once

#include "table/cell.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Reading the cells of a spreadsheet's active sheet, streaming, whatever program wrote it.
namespace excel {

// One non-empty cell as a spreadsheet shows it: its text and its font.
struct SheetCell {
    std::string text;
    bool bold = false;
    bool italic = false;
    bool underlined = false; // the single underline only
    Colour color = 0;        // 0x00BBGGRR; automatic is black
};

struct ReadLimits {
    int maxRows = 0;    // rows 1..maxRows are read; the rest of the sheet is not parsed
    int maxColumns = 0; // cells right of this column are skipped
    // The most text the cells handed over may hold together: a workbook of a few kilobytes
    // can name one long shared text millions of times. Past it the read fails.
    std::size_t maxTextBytes = std::size_t{1} << 30;
    // The most memory the workbook's shared texts and their index may take.
    std::size_t maxSharedTextBytes = std::size_t{512} << 20;
    // Told now and then with the row being read.
    std::function<void(int row)> progress;
    // The workbook's sheet to read; empty: its active sheet.
    std::string sheet;
};

// Told of every non-empty cell within the limits, row by row (rows and columns from 1).
using CellSink = std::function<void(int row, int column, const SheetCell& cell)>;

struct ReadResult {
    bool ok = false;
    std::string error; // for a person: what is wrong with the file
    // The last row and column with a cell given to the sink. Delimited text counts an empty
    // field too (`,,` or `""`): rows is the last row with a field, columns the widest row.
    int rows = 0;
    int columns = 0;
    int cells = 0;     // cells given to the sink
    int shortened = 0; // texts cut to textrules::MaxCellTextBytes
    int unplaced = 0;  // cells with text whose place in the sheet could not be read: left out
    int formulas = 0;  // formulas without a stored result: left empty
    // The sheet's column widths as its file gives them (characters with the cell padding),
    // by column from 1 up to the columns asked for; 0 where it gives none.
    std::vector<double> columnWidths;
    // The farthest row and column of a cell with text, within the limits or beyond them (a
    // sheet is read up to the first such cell past the last row asked for).
    int farthestRow = 0;
    int farthestColumn = 0;
};

// One sentence on what an import that succeeded could not take as it was: `shortened` texts
// cut, `unplaced` cells left out, `formulas` without a result left empty. Empty when it took
// everything.
std::string importWarning(int shortened, int unplaced, int formulas = 0);

// The names of a workbook's sheets in their order; empty when the file is no workbook.
std::vector<std::string> workbookSheets(const std::filesystem::path& file);

// .xlsx / .xlsm workbooks from a file or from bytes in memory.
ReadResult readWorkbook(const std::filesystem::path& file, const ReadLimits& limits, const CellSink& sink);
ReadResult readWorkbookBytes(std::string_view bytes, const ReadLimits& limits, const CellSink& sink);

// Delimited text (.csv, .txt, .prn) as the csv module reads it: tab, semicolon or comma,
// whichever the first line uses; RFC 4180 quotes; UTF-8 or Windows-1252. No formatting.
ReadResult readDelimitedText(const std::filesystem::path& file, const ReadLimits& limits, const CellSink& sink);
ReadResult readDelimitedTextBytes(std::string_view bytes, const ReadLimits& limits, const CellSink& sink);

// Any file the import accepts, chosen by its contents (and, for text, its extension).
// Formats that are recognised but not read (.xls, .ods, .xlsb) get an error that names
// the format and says to save the file as .xlsx.
ReadResult readSheetFile(const std::filesystem::path& file, const ReadLimits& limits, const CellSink& sink);

} // namespace excel
