#pragma once

#include "formats/tableformat.h"

#include <filesystem>
#include <span>
#include <string>
#include <vector>

// The registry of table formats: CSV, tab-separated text, the workbook (.xlsx) and SQLite.
// The File and Data menus' commands and the qel tool find a file's format here and read and
// write through its entry, so no caller names a format's reader or writer.
//
// It sits above exchange/ and excel/: the workbook's reader and writer live in excel/, which
// itself reads delimited text through exchange/csv.h, so a registry inside exchange/ could only
// name the workbook by including upwards or by an entry registered at run time.
//
// A new format is one file here, xyzformat.cpp, that adapts the format's own reader and
// writer to TableFormat's functions and defines its entry
//     extern const TableFormat XyzFormat;
//     constinit const TableFormat XyzFormat{...};
// and its name in the registry's list in tableformats.cpp (its declaration and its place in
// kFormats), plus the file in CMakeLists.txt. With an extension and a writer, `qel export IN
// OUT.xyz` writes it and `qel import` reads it; with an exportAction and exportMenuText the
// Data > Export Data menu offers it and the export command runs it; with a name the open
// dialog of the File menu lists it.
namespace formats {

// Every format, in the order first bytes are tried and the open dialog lists them.
std::span<const TableFormat* const> all();

// The format a file is read or written as: the one whose extension it has; else, when it is a
// regular file, the one its first bytes show; else CSV. With `tableNamed`, a file whose format
// holds no tables is taken as the first format that does.
const TableFormat& formatOf(const std::filesystem::path& file, bool tableNamed = false);

// The format a file is written as: the one whose extension it has, when that format has a
// writer; null otherwise (no extension, or one no format writes).
const TableFormat* writtenAs(const std::filesystem::path& file);
// Every extension some format is written with, for a refusal: ".csv, .txt, ... or .db".
std::string writtenExtensions();

// Whether the file's extension is one of a table format's (a file to import, not our own).
bool namesATableFormat(const std::filesystem::path& file);

// The names of a workbook's sheets, in their order (none for a file that is no workbook).
std::vector<std::string> workbookSheets(const std::filesystem::path& file);

// The workbook's entry, for the grid's workbook methods.
const TableFormat& workbook();

// The formats the open dialog lists, "CSV, Excel or SQLite", and their patterns,
// "*.csv;*.txt;*.xlsx;...".
std::string openLabel();
std::string openPatterns();

} // namespace formats
