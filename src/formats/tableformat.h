#pragma once

#include "table/cell.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CellStore;

// One table format as the program and the qel tool see it: how a file of it is read and
// written, the names that mark it, and the texts of the dialogs that pick one. The entries
// themselves and how to add one: formats/tableformats.h.
namespace formats {

// Told now and then with the rows read or the records written so far.
using Progress = std::function<void(int done)>;

struct ReadRequest {
    std::string table{}; // for a file that holds several tables, the one to read; empty: the format's choice
    Progress progress{};
    // A workbook of several sheets, none named, gives their names as choices instead of its
    // active sheet: for a person to choose.
    bool chooseSheet = false;
    // Asked now and then during long work; false cancels the read. Without it, a database read
    // that gives no row for too long is stopped instead (nobody could cancel it).
    std::function<bool()> keepGoing{};
};

struct ReadOutcome {
    std::string error{}; // empty when the file was read; else, for a person, the reader's words
    // The tables to choose from, when the file holds several and none was named (error is set too).
    std::vector<std::string> choices{};
    int cells = 0;          // cells with text taken
    int shortened = 0;      // texts cut to the cell limit
    int unplaced = 0;       // cells whose place in the file could not be read: left out
    int formulas = 0;       // formulas without a stored result: left empty
    bool cancelled = false; // keepGoing said no
    std::string notice{};   // a sentence on how the file had to be read, for a person; empty: none
    bool ok() const { return error.empty(); }
    // One sentence on what a read that worked could not take as it was; empty when it took all.
    std::string warning() const;
};

struct WriteRequest {
    Progress progress{};
    // Records 1..rows and columns 1..columns; 0 for all of them.
    int rows = 0;
    int columns = 0;
    // How a system colour reference (top bit set) is drawn, for formats that write colours as
    // they are shown; empty: the default light palette.
    std::function<Colour(Colour)> systemColour{};
    // Told, when a write worked, of what it wrote otherwise than it was in the table (a sentence
    // for a person); never told when it wrote everything as it was.
    std::function<void(const std::string& warning)> warn{};
    // Told now and then after the last record, while a format that packs its file finishes it.
    std::function<void()> waiting{};
    // For a format whose files hold several tables: the table of the same name in an existing
    // file is replaced (else the write is refused).
    bool replaceTable = false;
};

// A text format takes any bytes, so it first refuses our own database files, whose scrambled or
// sealed bytes would come in as one column of noise: the reason for a person, or empty.
std::string refusalOfDatabaseFile(const std::filesystem::path& file);

// Cells into a table that keeps its shape: records 1..rows, columns 1..columns.
struct FillRequest {
    int rows = 0;
    int columns = 0;
    Progress progress{};
    std::string sheet{}; // of a workbook; empty: its active sheet
};

struct TableFormat {
    // A new table from the file; `store` is replaced only when the read worked. Null: not read.
    using Read = ReadOutcome (*)(const std::filesystem::path& file, CellStore& store, const ReadRequest& request);
    // The table into the file, replacing it whole or leaving it as it was. Empty on success,
    // else why not. Null: not written.
    using Write = std::string (*)(const std::filesystem::path& file, const CellStore& store,
                                  const WriteRequest& request);
    using Fill = ReadOutcome (*)(const std::filesystem::path& file, CellStore& store, const FillRequest& request);
    // True when the file's first bytes show this format.
    using Recognise = bool (*)(const std::filesystem::path& file);
    // For a file of a format that holds several tables: the name of the table a write would
    // replace ("" when it would add one); nothing when the file is no such file.
    using TableTaken = std::optional<std::string> (*)(const std::filesystem::path& file);

    std::string_view name{}; // in the open dialog's list of formats; empty: not listed there
    // Lower case, with the dot; the first is the one an exported file is given.
    std::span<const std::string_view> extensions{};
    std::string_view dialogFilter{}; // the file dialog's filter, in cFileDialog's "Label|*.ext|" form
    std::string_view exportTitle{};  // the export's save dialog
    std::string_view exportAction{}; // the Data > Export Data menu's action; empty: no such entry
    std::string_view exportMenuText{};
    bool needsPassword = false; // a read asks for one; none of the formats here does
    bool holdsTables = false;   // a file may hold several tables; ReadRequest::table names one
    Recognise recognise = nullptr;
    Read read = nullptr;
    Write write = nullptr;
    Fill fill = nullptr;
    TableTaken tableTaken = nullptr; // null: a write replaces the whole file

    // The extension an exported file is given, without the dot ("csv").
    std::string_view defaultExtension() const { return extensions.empty() ? "" : extensions.front().substr(1); }
};

} // namespace formats
