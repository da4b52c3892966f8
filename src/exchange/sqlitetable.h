#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CellStore;

// A table in an SQLite database, written and read with libsqlite3.
//
// The layout we write (a database file of its own, made whole or not at all):
//   - one table named after the file ("sales" for sales.sqlite), one column per table column
//     named by its caption (an empty caption is "column N"; names are made unique, ignoring
//     case, by adding " (2)", " (3)", ...), of no declared type; row r (its rowid) holds
//     record r; a cell without text is NULL, a computable text (table/computablenumber.h) an
//     INTEGER when it has no decimals, else a REAL, any other text TEXT.
//   - qel_columns(tbl, col, caption, width): the captions exactly as typed and the widths
//     in pixels, one row per column of table tbl.
//   - qel_formats(record, col, bold, italic, underline, colour, text): one row for each cell
//     of that table whose format is not the default (bold, italic and underline 0 or 1;
//     colour 0x00BBGGRR) or whose number's shortest text is not its text: `text` is then the
//     text as typed ("1.50"), else NULL. Keyed by record and column. Older files have no
//     `text` and every cell TEXT.
// Reading that table gives the table back exactly (a typed text only while the value is still
// its number). Any other table or view is read as text: integers as written, reals as their
// shortest text that reads back the same, NULL as an empty cell, the column names as
// captions, each column 100 wide; a BLOB value is refused.
namespace sqlitetable {

// Told now and then with the records done so far.
using Progress = std::function<void(int records)>;

// Writes `store` to `file` (replacing it). Empty on success, else why it failed.
std::string writeTable(const std::filesystem::path& file, const CellStore& store, const Progress& progress = {});

// Adds `store` as the table named after `file` to that existing database, in one transaction
// that waits briefly for another program's lock or gives up: only that table and its rows of
// our side tables change. A table of that name is replaced only when `replaceTable`.
std::string addTable(const std::filesystem::path& file, const CellStore& store, const Progress& progress,
                     bool replaceTable);

// For a file that is an SQLite database: the name under which it holds the table an export to
// it would write ("" when it holds none). Nothing when the file is no database.
std::optional<std::string> tableTaken(const std::filesystem::path& file);

// A read that gives no row for this many steps of the database's machine is stopped (a
// recursive view that never ends; a few seconds of work).
inline constexpr std::int64_t kStepLimit = 100'000'000;

// How a read is kept from running forever.
struct ReadWatch {
    std::int64_t stepLimit = kStepLimit; // 0: no bound (the person can cancel)
    // Asked now and then while the database works; false cancels the read.
    std::function<bool()> keepGoing{};
};

struct ReadResult {
    std::string error; // empty when the table was read; else, for a person, why not
    // The tables and views a person may choose from, when `table` was not named and the
    // database holds several (error is then set as well).
    std::vector<std::string> choices;
    std::string table;      // the table read
    int shortened = 0;      // texts cut to the cell limit
    bool cancelled = false; // keepGoing said no (error is set as well)
    bool ok() const { return error.empty(); }
};

// The tables and views of the database a table can be read from (ours first, then the
// others by name; our side tables are not among them). Sets `error` when it cannot say.
std::vector<std::string> tableNames(const std::filesystem::path& file, std::string& error, const ReadWatch& watch = {});

// Reads table or view `table` (empty: our own table, else the only one) into `store`, which
// is replaced only when the whole table was read. More than 32 columns or 500,000 records
// are refused.
ReadResult readTable(const std::filesystem::path& file, CellStore& store, const std::string& table = {},
                     const Progress& progress = {}, const ReadWatch& watch = {});

// True when the file begins as every SQLite database does.
bool looksLikeDatabase(const std::filesystem::path& file);

} // namespace sqlitetable
