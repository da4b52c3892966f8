/*
 * Reads one table or view of an open database into a CellStore, one record per row, turning each
 * value into cell text. `read` makes the columns from the select's names and, for our own table,
 * lays in the stored captions and widths. It then tries `readInRanges`, which hands the whole read
 * to a RangeReader when the rowids run 1..N. Otherwise the rows are stepped in scan order while a
 * FormatFeed, ordered by record, supplies the formats that `applyFormats` merges into each record.
 */
#include "exchange/sqlitereader.h"

#include "exchange/sqliterangereader.h"

namespace fs = std::filesystem;

namespace sqlitetable {

namespace {

// Width of every column made from the select; for our table, `readOurColumns` may overwrite it.
constexpr int kColumnWidth = 100;

} // namespace

Reader::Reader(Connection& db, fs::path file, std::string table, bool ours, ReadGuard& guard)
    : db_(db), guard_(guard), table_(std::move(table)), ours_(ours), file_(std::move(file))
{
}

void Reader::read(const Progress& progress, ReadResult& result)
{
    std::string& error = result.error;
    // A table is scanned in the order of its rows, which for ours is the record order.
    Statement s = db_.prepare("SELECT * FROM " + sqlName(table_), error);
    if (!error.empty())
        return;
    // The count is known once the statement is prepared, so a table that is too wide is refused
    // before any row is stepped.
    const int columns = sqlite3_column_count(s.get());
    if (columns > CellStore::MaxColumns) {
        error = "the table has " + std::to_string(columns) + " columns; a table holds at most 32";
        return;
    }
    makeColumns(s.get(), columns);
    // When `readInRanges` returns true the read is over, either done or with result.error set. On
    // false nothing was read, so only then is the format feed started for the plain scan below.
    if (ours_) {
        readOurColumns(columns, error);
        if (error.empty() && readInRanges(columns, progress, result))
            return;
        if (error.empty())
            startFormats();
    }
    int code = SQLITE_ROW;
    int record = 0;
    CellStore::RecordCells cells;
    while (error.empty()) {
        error = db_.step(s.get(), code);
        if (!error.empty() || code != SQLITE_ROW)
            break;
        // The record is incremented before the test, so exactly MaxRecords rows are accepted and
        // the next one fails.
        if (++record > CellStore::MaxRecords) {
            error = "the table has more than 500000 records";
            break;
        }
        error = readRecord(s.get(), columns, record, cells, result);
        if (progress && record % kProgressEvery == 0)
            progress(record);
    }
    // The feed is stopped on every way out of the loop. Its error is taken only when no earlier
    // one was set, so the first failure is the one reported.
    feed_.stop();
    if (error.empty())
        error = feed_.error();
}

void Reader::makeColumns(sqlite3_stmt* s, int columns)
{
    // Columns are 1-based in the store and 0-based in SQLite. Columns the store already has get a
    // new header; the rest are appended.
    for (int c = 1; c <= columns; ++c) {
        const char* name = sqlite3_column_name(s, c - 1);
        names_.emplace_back(name == nullptr ? "" : name);
        const std::string caption = textrules::captionFrom(name == nullptr ? "" : name);
        if (c > store_.columnCount())
            store_.appendColumn(kColumnWidth, caption);
        else
            store_.setHeader(c, caption);
    }
}

void Reader::readOurColumns(int columns, std::string& error)
{
    Statement s =
        db_.prepare("SELECT col, caption, width FROM " + std::string(kColumnsTable) + " WHERE tbl = ?1", error);
    if (!error.empty())
        return;
    sqlite3_bind_text(s.get(), 1, table_.data(), static_cast<int>(table_.size()), SQLITE_STATIC);
    // Rows naming a column outside 1..columns are skipped, for example a stored column 5 when the
    // select gives 4.
    while (sqlite3_step(s.get()) == SQLITE_ROW) {
        const int c = sqlite3_column_int(s.get(), 0);
        if (c < 1 || c > columns)
            continue;
        store_.setHeader(c, textrules::captionFrom(text(s.get(), 1)));
        store_.setWidth(c, sqlite3_column_int(s.get(), 2));
    }
}

std::string Reader::formatsSelect(const std::string& from)
{
    const std::string formats(kFormatsTable);
    std::string sql = "SELECT " + formatColumns(hasColumn(db_, formats, "text")) + " FROM " + formats;
    // Files written before several tables shared a database hold the formats of their one table.
    if (hasColumn(db_, formats, "tbl"))
        sql += " WHERE tbl = " + sqlText(table_) + (from.empty() ? "" : " AND " + from);
    else
        sql += from.empty() ? "" : " WHERE " + from;
    // Ordering by record and then column lets `applyFormats` advance the feed in step with the
    // records.
    return sql + " ORDER BY record, col";
}

void Reader::startFormats()
{
    feed_.start(file_, guard_, formatsSelect({}));
    nextFormat();
}

std::optional<std::string> Reader::rowidName()
{
    // The rowid's three aliases are tried in turn against the lowered column names. If columns
    // take all three, nothing is returned and the ranged read is skipped.
    for (const char* name : {"_rowid_", "rowid", "oid"}) {
        bool taken = false;
        for (std::size_t c = 1; c <= names_.size(); ++c)
            taken = taken || lowered(names_[c - 1]) == name;
        if (!taken)
            return std::string(name);
    }
    return std::nullopt;
}

bool Reader::readInRanges(int columns, const Progress& progress, ReadResult& result)
{
    const std::optional<std::string> rowid = rowidName();
    if (!rowid)
        return false;
    const std::string from = " FROM " + sqlName(table_);
    std::string error;
    // Apart, so that each is answered without a scan of its own.
    Statement s = db_.prepare("SELECT (SELECT count(*)" + from + "), (SELECT min(" + *rowid + ")" + from +
                                  "), (SELECT max(" + *rowid + ")" + from + ")",
                              error);
    int code = SQLITE_ROW;
    error = error.empty() ? db_.step(s.get(), code) : error;
    // Stopped by the guard, the read ends here; any other failure leaves it to the plain read.
    if (!db_.stopped().empty())
        result.error = db_.stopped();
    if (!db_.stopped().empty())
        return true;
    if (!error.empty() || code != SQLITE_ROW)
        return false;
    const sqlite3_int64 records = sqlite3_column_int64(s.get(), 0);
    // Ranges are used only when count N, min 1 and max N all hold. For example, three rows with
    // rowids 1, 2 and 4 give max 4 ≠ 3, so the plain scan runs instead.
    if (records == 0 || sqlite3_column_int64(s.get(), 1) != 1 || sqlite3_column_int64(s.get(), 2) != records)
        return false;
    if (records > CellStore::MaxRecords) {
        result.error = "the table has more than 500000 records";
        return true;
    }
    RangeReader::Source source{file_,
                               "SELECT *" + from + " WHERE " + *rowid + " >= ?1 ORDER BY " + *rowid,
                               formatsSelect("record >= ?1"),
                               {},
                               &guard_};
    for (int c = 1; c <= columns; ++c)
        source.captions.push_back(store_.header(c));
    // The store is grown to `records` rows before the RangeReader fills them.
    store_.addRows(static_cast<int>(records) - store_.listCount());
    RangeReader(std::move(source), static_cast<int>(records)).read(store_, progress, result);
    return true;
}

void Reader::applyFormats(sqlite3_stmt* s, int record, int columns, CellStore::RecordCells& cells)
{
    // Formats of earlier records and out-of-range columns are skipped. The first format of a later
    // record stops the loop and stays current for the next call.
    for (; hasFormat_ && format_.record <= record; nextFormat()) {
        if (format_.record < record || format_.column < 1 || format_.column > columns)
            continue;
        Cell& cell = cells[format_.column];
        cell.Bold = format_.bold;
        cell.Itallic = format_.italic;
        cell.Underlined = format_.underline;
        cell.Color = format_.colour;
        // The typed text replaces the value's text only while the value still equals that typed
        // number.
        if (const std::optional<std::string_view> typed = typedText(s, format_.column - 1, format_))
            cell.Text.assign(*typed);
    }
}

std::string Reader::readRecord(sqlite3_stmt* s, int columns, int record, CellStore::RecordCells& cells,
                               ReadResult& result)
{
    // The cells are reused across records, so they are cleared to keep a previous record's text
    // out of cells that are empty in this one.
    cells.clear();
    for (int c = 1; c <= columns; ++c) {
        bool plain = true;
        const std::optional<std::string_view> text = valueText(s, c - 1, scratch_, plain);
        if (!text)
            return refusalAt(s, c - 1, record, store_.header(c));
        if (!text->empty())
            cells[c].Text.assign(cellText(*text, plain, cellScratch_, result.shortened));
    }
    applyFormats(s, record, columns, cells);
    // For the plain scan the store grows as records arrive.
    if (record > store_.listCount())
        store_.addRows(record - store_.listCount());
    store_.writeRecord(record, cells);
    return {};
}

} // namespace sqlitetable
