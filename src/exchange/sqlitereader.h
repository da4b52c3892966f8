#pragma once

#include "exchange/sqliteconnection.h"
#include "exchange/sqliteformatfeed.h"
#include "exchange/sqlitetable.h"
#include "exchange/sqlitevalue.h"
#include "table/cellstore.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sqlitetable {

// Any table or view of a database, read row by row into a table of its own: values as text,
// the column names as captions. Our own table is read with its captions, widths and formats,
// by a RangeReader when its rowids are its record numbers.
class Reader {
  public:
    Reader(Connection& db, std::filesystem::path file, std::string table, bool ours, ReadGuard& guard);

    void read(const Progress& progress, ReadResult& result);

    CellStore& table() { return store_; }

  private:
    void makeColumns(sqlite3_stmt* s, int columns);

    // Our captions and widths as written.
    void readOurColumns(int columns, std::string& error);

    // The formats in record order, beside the records.
    void startFormats();

    // The rowid's name in the select: one of its names that no column takes for its own.
    std::optional<std::string> rowidName();

    // Records whose rowids run 1..N (as we write them) are read a range at a time on two
    // threads; false, and nothing read, when the rowids run otherwise.
    bool readInRanges(int columns, const Progress& progress, ReadResult& result);

    void nextFormat() { hasFormat_ = feed_.next(format_); }

    // The formats of this table in record order, from record ?1 on when `from` says so.
    std::string formatsSelect(const std::string& from);

    void applyFormats(sqlite3_stmt* s, int record, int columns, CellStore::RecordCells& cells);
    std::string readRecord(sqlite3_stmt* s, int columns, int record, CellStore::RecordCells& cells, ReadResult& result);

    Connection& db_;
    ReadGuard& guard_;
    const std::string table_;
    const bool ours_;
    CellStore store_; // one column 100 wide without a caption, one record
    const std::filesystem::path file_;
    FormatFeed feed_;
    Format format_{}; // the next of the formats, when hasFormat_
    bool hasFormat_ = false;
    std::string scratch_;
    std::string cellScratch_;
    std::vector<std::string> names_; // the columns' names in the select
};

} // namespace sqlitetable
