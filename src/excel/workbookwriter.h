#pragma once

#include "excel/xlsxcolour.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

class CellStore;

// Writes a table into a new .xlsx workbook: row r holds record r, column k the table's
// column k; no captions, nothing for cells without text. A text a person computes with ("12",
// "1.50", "1,234.50") is written as that number with the number format that shows it as typed;
// others stay texts ("00123", "+5", "1e3"). The flags and the colour go into each cell's font,
// and column widths are pixels / 7.3, at most 255 characters. Texts longer than a spreadsheet
// cell are cut, and past the most cell formats a workbook holds new looks take the nearest one:
// both with a warning.
namespace excel {

struct WriteOptions {
    int rows = 0;    // records 1..rows
    int columns = 0; // columns 1..columns
    // How a system colour reference (top bit set) is drawn; the default light palette otherwise.
    std::function<Rgb(Colour)> systemColour = systemColourRgb;
    // Told after each record with the records written so far.
    std::function<void(int done)> progress;
    // Told now and then once every record is written, while the workbook is packed and checked,
    // so that a window can keep painting.
    std::function<void()> waiting;
    // Folder for the writer's scratch files; the system's temporary folder when empty.
    std::filesystem::path scratchFolder;
    bool replaceExisting = false; // false: an existing file makes the write fail
};

struct WriteResult {
    bool ok = false;
    std::string error;   // why nothing was written
    std::string warning; // for a person: what was written otherwise than it was in the table
};

// The file appears complete or not at all.
WriteResult writeWorkbook(const CellStore& store, const std::filesystem::path& file, const WriteOptions& options);

// A file name in `folder` that does not exist yet: base + ".xlsx", else base + " (2).xlsx", ...
std::filesystem::path freshWorkbookPath(const std::filesystem::path& folder, const std::string& base);

// The widest column a spreadsheet takes, in characters; wider ones wrap round in the file.
constexpr double MaxColumnWidth = 255;

// Excel's width unit for a column of `pixels`.
inline double columnWidthFromPixels(int pixels)
{
    return std::min(pixels / 7.3, MaxColumnWidth);
}

// The table's column width in pixels for a column the file gives as `fileWidth` (characters
// of 7 pixels with 5 pixels of padding, as spreadsheets store them): the width our export
// writes as that file width when there is one.
int columnPixelsFromFileWidth(double fileWidth);

} // namespace excel
