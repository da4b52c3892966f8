#pragma once

#include "excel/sheetreader.h"

#include <filesystem>
#include <functional>
#include <string>

class CellStore;

// Putting a sheet's cells into a table.
namespace excel {

// Fills records 1..rows of columns 1..columns of `store` from the sheet: a cell with text
// takes the text (line breaks become spaces), the font's bold, italic and single underline
// when set (never clears them) and the font colour; an empty sheet cell leaves the table's
// cell as it was. The table keeps its shape. No undo records. `progress` is told of the first
// cell's row and then now and then of the row being read. A file found damaged halfway leaves
// the table as it was. `sheet` names the workbook's sheet to read; empty: the active one.
ReadResult importCells(CellStore& store, const std::filesystem::path& file, int rows, int columns,
                       const std::function<void(int row)>& progress = {}, const std::string& sheet = {});

// A new table from the sheet: as many columns as it uses (captions "A", "B", ...) and as many
// records as it uses, cells as importCells sets them. A sheet that uses more than 32 columns
// or 500,000 rows is refused. `progress` is told now and then of the row being read.
// `sheet` names the workbook's sheet to read; empty: the active one.
ReadResult readNewTable(CellStore& store, const std::filesystem::path& file,
                        const std::function<void(int row)>& progress = {}, const std::string& sheet = {});

// Column letters: 1 -> "A", 27 -> "AA", 32 -> "AF".
std::string columnLetters(int column);

// Writes and reads back a tiny workbook in `folder`; true when both worked.
bool probeWorkbooks(const std::filesystem::path& folder);

} // namespace excel
