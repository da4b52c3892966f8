#include "exchange/sqlitetable.h"

#include "platform/atomicfile.h"
#include "platform/regularfile.h"
#include "table/cellstore.h"
#include "table/textcodec.h"
#include "table/textrules.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string_view>

namespace fs = std::filesystem;

namespace sqlitetable {

namespace {

constexpr std::string_view kColumnsTable = "qel_columns";
constexpr std::string_view kFormatsTable = "qel_formats";
constexpr int kColumnWidth = 100;
constexpr int kProgressEvery = 4096;
// Another program writing the database briefly is waited for; a lock held longer is refused.
constexpr int kBusyMilliseconds = 500;

struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct Finalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

std::string sqlName(std::string_view name)
{
    std::string out = "\"";
    for (const char c : name) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + '"';
}

std::string lowered(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// A failure of the library, in words a person can act on.
std::string whyFailed(sqlite3* db, int code)
{
    switch (code & 0xFF) {
    case SQLITE_NOTADB:
        return "it is not an SQLite database";
    case SQLITE_CORRUPT:
        return "the database is damaged";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return "the database is locked by another program; try again when it has finished";
    case SQLITE_FULL:
        return "the disk is full";
    case SQLITE_IOERR:
        // The system's reason ("File too large") says more than the library's.
        if (db != nullptr && sqlite3_system_errno(db) != 0)
            return std::strerror(sqlite3_system_errno(db));
        return sqlite3_errmsg(db);
    default:
        return db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    }
}

class Connection {
  public:
    std::string open(const fs::path& file, int flags)
    {
        sqlite3* raw = nullptr;
        const int code = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
        db_.reset(raw);
        if (code != SQLITE_OK)
            return whyFailed(raw, code);
        sqlite3_busy_timeout(raw, kBusyMilliseconds);
        return {};
    }

    std::string exec(const std::string& sql)
    {
        const int code = sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, nullptr);
        return code == SQLITE_OK ? std::string() : whyFailed(db_.get(), code);
    }

    Statement prepare(const std::string& sql, std::string& error)
    {
        sqlite3_stmt* raw = nullptr;
        const int code = sqlite3_prepare_v2(db_.get(), sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr);
        if (code != SQLITE_OK)
            error = whyFailed(db_.get(), code);
        return Statement(raw);
    }

    // Empty when the statement ran to its end.
    std::string step(sqlite3_stmt* statement, int& code)
    {
        code = sqlite3_step(statement);
        return code == SQLITE_ROW || code == SQLITE_DONE ? std::string() : whyFailed(db_.get(), code);
    }

    std::string close()
    {
        const int code = sqlite3_close(db_.get());
        if (code != SQLITE_OK)
            return whyFailed(db_.get(), code);
        db_.release();
        return {};
    }

    sqlite3* get() const { return db_.get(); }

  private:
    Db db_;
};

std::string text(sqlite3_stmt* s, int column)
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return bytes == nullptr ? std::string()
                            : std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(s, column)));
}

// ---- writing ----

// The data table's name: the file's, unless that is one SQLite or our layout keeps for itself.
std::string tableNameFor(const fs::path& file)
{
    std::string name = file.stem().string();
    if (name.empty())
        name = "table";
    const std::string low = lowered(name);
    if (low.starts_with("sqlite_") || low == kColumnsTable || low == kFormatsTable)
        name += "_table";
    return name;
}

// Column names from the captions: SQLite wants them non-empty and unique, ignoring case.
std::vector<std::string> columnNames(const CellStore& store)
{
    std::vector<std::string> names;
    std::set<std::string> taken;
    for (int c = 1; c <= store.columnCount(); ++c) {
        const std::string caption = store.header(c);
        const std::string base = caption.empty() ? "column " + std::to_string(c) : caption;
        std::string name = base;
        for (int n = 2; !taken.insert(lowered(name)).second; ++n)
            name = base + " (" + std::to_string(n) + ")";
        names.push_back(name);
    }
    return names;
}

std::string createStatements(const std::string& table, const std::vector<std::string>& columns)
{
    std::string sql = "CREATE TABLE " + sqlName(table) + " (";
    for (std::size_t i = 0; i < columns.size(); ++i)
        sql += (i > 0 ? ", " : "") + sqlName(columns[i]) + " TEXT";
    sql += ");\nCREATE TABLE " + std::string(kColumnsTable) +
           " (tbl TEXT NOT NULL, col INTEGER NOT NULL, caption TEXT NOT NULL, width INTEGER NOT NULL, "
           "PRIMARY KEY (tbl, col));\nCREATE TABLE " +
           std::string(kFormatsTable) +
           " (record INTEGER NOT NULL, col INTEGER NOT NULL, bold INTEGER NOT NULL, italic INTEGER NOT NULL, "
           "underline INTEGER NOT NULL, colour INTEGER NOT NULL, PRIMARY KEY (record, col)) WITHOUT ROWID;\n";
    return sql;
}

class Writer {
  public:
    Writer(Connection& db, const CellStore& store, std::string table) : db_(db), store_(store), table_(std::move(table))
    {
    }

    std::string write(const Progress& progress)
    {
        std::string error = db_.exec(createStatements(table_, columnNames(store_)));
        if (error.empty())
            error = prepareAll();
        if (error.empty())
            error = writeColumns();
        for (int r = 1; r <= store_.listCount() && error.empty(); ++r) {
            error = writeRecord(r);
            if (progress && r % kProgressEvery == 0)
                progress(r);
        }
        return error;
    }

  private:
    std::string prepareAll()
    {
        std::string error;
        // A new table numbers its rows 1, 2, ... in the order they come: the record numbers.
        // (A column may be called "rowid", so the row number is not named here.)
        std::string sql = "INSERT INTO " + sqlName(table_) + " (";
        std::string values;
        for (const std::string& name : columnNames(store_)) {
            sql += (values.empty() ? "" : ", ") + sqlName(name);
            values += values.empty() ? "?" : ", ?";
        }
        insertRow_ = db_.prepare(sql + ") VALUES (" + values + ")", error);
        if (error.empty())
            insertFormat_ =
                db_.prepare("INSERT INTO " + std::string(kFormatsTable) + " VALUES (?1, ?2, ?3, ?4, ?5, ?6)", error);
        if (error.empty())
            insertColumn_ =
                db_.prepare("INSERT INTO " + std::string(kColumnsTable) + " VALUES (?1, ?2, ?3, ?4)", error);
        return error;
    }

    std::string writeColumns()
    {
        sqlite3_stmt* s = insertColumn_.get();
        for (int c = 1; c <= store_.columnCount(); ++c) {
            const std::string caption = store_.header(c);
            sqlite3_bind_text(s, 1, table_.data(), static_cast<int>(table_.size()), SQLITE_STATIC);
            sqlite3_bind_int(s, 2, c);
            sqlite3_bind_text(s, 3, caption.data(), static_cast<int>(caption.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(s, 4, store_.width(c));
            if (std::string error = run(s); !error.empty())
                return error;
        }
        return {};
    }

    std::string writeRecord(int record)
    {
        sqlite3_stmt* s = insertRow_.get();
        std::string error;
        store_.forEachCell(record, [&](int c, const CellView& cell) {
            if (cell.Text.empty())
                sqlite3_bind_null(s, c);
            else
                sqlite3_bind_text(s, c, cell.Text.data(), static_cast<int>(cell.Text.size()), SQLITE_STATIC);
            if (cell.Bold || cell.Itallic || cell.Underlined || cell.Color != 0)
                error = writeFormat(record, c, cell);
            return error.empty();
        });
        return error.empty() ? run(s) : error;
    }

    std::string writeFormat(int record, int column, const CellView& cell)
    {
        sqlite3_stmt* s = insertFormat_.get();
        sqlite3_bind_int(s, 1, record);
        sqlite3_bind_int(s, 2, column);
        sqlite3_bind_int(s, 3, cell.Bold ? 1 : 0);
        sqlite3_bind_int(s, 4, cell.Itallic ? 1 : 0);
        sqlite3_bind_int(s, 5, cell.Underlined ? 1 : 0);
        sqlite3_bind_int64(s, 6, static_cast<sqlite3_int64>(cell.Color));
        return run(s);
    }

    std::string run(sqlite3_stmt* s)
    {
        int code = 0;
        std::string error = db_.step(s, code);
        // Every parameter is bound again before the next run.
        sqlite3_reset(s);
        return error;
    }

    Connection& db_;
    const CellStore& store_;
    const std::string table_;
    Statement insertRow_;
    Statement insertFormat_;
    Statement insertColumn_;
};

// ---- reading ----

bool tableExists(Connection& db, std::string_view name)
{
    std::string error;
    Statement s = db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1", error);
    if (!error.empty())
        return false;
    sqlite3_bind_text(s.get(), 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    return sqlite3_step(s.get()) == SQLITE_ROW;
}

// The tables our layout describes, found in qel_columns.
std::vector<std::string> ourTables(Connection& db)
{
    std::vector<std::string> out;
    if (!tableExists(db, kColumnsTable))
        return out;
    std::string error;
    Statement s = db.prepare("SELECT DISTINCT tbl FROM " + std::string(kColumnsTable) + " ORDER BY tbl", error);
    while (error.empty() && sqlite3_step(s.get()) == SQLITE_ROW)
        out.push_back(text(s.get(), 0));
    return out;
}

std::vector<std::string> namesIn(Connection& db, std::string& error)
{
    std::vector<std::string> names;
    Statement s = db.prepare("SELECT name FROM sqlite_master WHERE type IN ('table', 'view') AND name NOT LIKE "
                             "'sqlite\\_%' ESCAPE '\\' ORDER BY name",
                             error);
    int code = SQLITE_ROW;
    while (error.empty() && code == SQLITE_ROW) {
        error = db.step(s.get(), code);
        if (code == SQLITE_ROW)
            names.push_back(text(s.get(), 0));
    }
    std::erase_if(names, [](const std::string& n) { return n == kColumnsTable || n == kFormatsTable; });
    // Our own table first: it is the one a person most likely wants.
    const std::vector<std::string> ours = ourTables(db);
    std::stable_partition(names.begin(), names.end(),
                          [&](const std::string& n) { return std::find(ours.begin(), ours.end(), n) != ours.end(); });
    return names;
}

std::string openForReading(Connection& db, const fs::path& file)
{
    if (std::string why = whyNotARegularFile(file); !why.empty())
        return why;
    std::error_code ec;
    if (!fs::exists(file, ec))
        return "the file does not exist";
    if (!looksLikeDatabase(file))
        return "it is not an SQLite database";
    return db.open(file, SQLITE_OPEN_READONLY);
}

std::string listed(const std::vector<std::string>& names)
{
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : ", ") + n;
    return out;
}

// The table to read: the one asked for, else ours, else the only one.
std::string chooseTable(const std::vector<std::string>& names, const std::vector<std::string>& ours,
                        const std::string& asked, ReadResult& result)
{
    if (!asked.empty()) {
        for (const std::string& n : names) {
            if (lowered(n) == lowered(asked))
                return n;
        }
        result.error = "the database has no table named " + asked;
        return {};
    }
    if (ours.size() == 1 && std::find(names.begin(), names.end(), ours.front()) != names.end())
        return ours.front();
    if (names.size() == 1)
        return names.front();
    if (names.empty()) {
        result.error = "the database holds no table";
        return {};
    }
    result.choices = names;
    result.error = "the database holds several tables: " + listed(names);
    return {};
}

// A value as a cell shows it.
bool cellText(sqlite3_stmt* s, int column, std::string& out)
{
    switch (sqlite3_column_type(s, column)) {
    case SQLITE_NULL:
        out.clear();
        return true;
    case SQLITE_INTEGER:
        out = std::to_string(sqlite3_column_int64(s, column));
        return true;
    case SQLITE_FLOAT: {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%.15g", sqlite3_column_double(s, column));
        out = buffer;
        return true;
    }
    case SQLITE_BLOB:
        return false;
    default: {
        const std::string bytes = text(s, column);
        out = dbfile::isValidUtf8(bytes) ? bytes : dbfile::fromWindows1252(bytes);
        return true;
    }
    }
}

struct Format {
    int record;
    int column;
    bool bold, italic, underline;
    Colour colour;
};

class Reader {
  public:
    Reader(Connection& db, std::string table, bool ours) : db_(db), table_(std::move(table)), ours_(ours) {}

    void read(const Progress& progress, ReadResult& result)
    {
        std::string& error = result.error;
        // A table is scanned in the order of its rows, which for ours is the record order.
        Statement s = db_.prepare("SELECT * FROM " + sqlName(table_), error);
        if (!error.empty())
            return;
        const int columns = sqlite3_column_count(s.get());
        if (columns > CellStore::MaxColumns) {
            error = "the table has " + std::to_string(columns) + " columns; a table holds at most 32";
            return;
        }
        makeColumns(s.get(), columns);
        if (ours_)
            readOurLayout(columns, error);
        int code = SQLITE_ROW;
        int record = 0;
        CellStore::RecordCells cells;
        while (error.empty()) {
            error = db_.step(s.get(), code);
            if (!error.empty() || code != SQLITE_ROW)
                break;
            if (++record > CellStore::MaxRecords) {
                error = "the table has more than 500000 records";
                break;
            }
            error = readRecord(s.get(), columns, record, cells, result);
            if (progress && record % kProgressEvery == 0)
                progress(record);
        }
    }

    CellStore& table() { return store_; }

  private:
    void makeColumns(sqlite3_stmt* s, int columns)
    {
        for (int c = 1; c <= columns; ++c) {
            const char* name = sqlite3_column_name(s, c - 1);
            const std::string caption = textrules::captionFrom(name == nullptr ? "" : name);
            if (c > store_.columnCount())
                store_.appendColumn(kColumnWidth, caption);
            else
                store_.setHeader(c, caption);
        }
    }

    // Our captions and widths as written, and the formats in record order.
    void readOurLayout(int columns, std::string& error)
    {
        Statement s =
            db_.prepare("SELECT col, caption, width FROM " + std::string(kColumnsTable) + " WHERE tbl = ?1", error);
        if (!error.empty())
            return;
        sqlite3_bind_text(s.get(), 1, table_.data(), static_cast<int>(table_.size()), SQLITE_STATIC);
        while (sqlite3_step(s.get()) == SQLITE_ROW) {
            const int c = sqlite3_column_int(s.get(), 0);
            if (c < 1 || c > columns)
                continue;
            store_.setHeader(c, textrules::captionFrom(text(s.get(), 1)));
            store_.setWidth(c, sqlite3_column_int(s.get(), 2));
        }
        // Read alongside the records, so that they are never all held at once.
        formats_ = db_.prepare("SELECT record, col, bold, italic, underline, colour FROM " +
                                   std::string(kFormatsTable) + " ORDER BY record, col",
                               error);
        nextFormat();
    }

    void nextFormat()
    {
        sqlite3_stmt* f = formats_.get();
        hasFormat_ = f != nullptr && sqlite3_step(f) == SQLITE_ROW;
        if (!hasFormat_)
            return;
        const auto flag = [&](int i) { return sqlite3_column_int(f, i) != 0; };
        format_ = {sqlite3_column_int(f, 0),
                   sqlite3_column_int(f, 1),
                   flag(2),
                   flag(3),
                   flag(4),
                   static_cast<Colour>(sqlite3_column_int64(f, 5))};
    }

    void applyFormats(int record, int columns, CellStore::RecordCells& cells)
    {
        for (; hasFormat_ && format_.record <= record; nextFormat()) {
            if (format_.record < record || format_.column < 1 || format_.column > columns)
                continue;
            Cell& cell = cells[format_.column];
            cell.Bold = format_.bold;
            cell.Itallic = format_.italic;
            cell.Underlined = format_.underline;
            cell.Color = format_.colour;
        }
    }

    std::string readRecord(sqlite3_stmt* s, int columns, int record, CellStore::RecordCells& cells, ReadResult& result)
    {
        cells.clear();
        for (int c = 1; c <= columns; ++c) {
            if (!cellText(s, c - 1, scratch_))
                return "record " + std::to_string(record) + " holds binary data (a BLOB) in column " +
                       store_.header(c) + ", which a table cannot hold";
            if (scratch_.empty())
                continue;
            bool shortened = false;
            cells[c].Text = textrules::cellTextFrom(scratch_, shortened);
            result.shortened += shortened ? 1 : 0;
        }
        applyFormats(record, columns, cells);
        if (record > store_.listCount())
            store_.addRows(record - store_.listCount());
        store_.writeRecord(record, cells);
        return {};
    }

    Connection& db_;
    const std::string table_;
    const bool ours_;
    CellStore store_;   // one column 100 wide without a caption, one record
    Statement formats_; // our layout's formats, in record order
    Format format_{};   // the next of them, when hasFormat_
    bool hasFormat_ = false;
    std::string scratch_;
};

} // namespace

bool looksLikeDatabase(const fs::path& file)
{
    static constexpr std::string_view kHeader{"SQLite format 3\0", 16};
    std::ifstream in(file, std::ios::binary);
    char head[16] = {};
    in.read(head, sizeof head);
    return in.gcount() == sizeof head && std::string_view(head, sizeof head) == kHeader;
}

std::string writeTable(const fs::path& file, const CellStore& store, const Progress& progress)
{
    // Written beside the target and moved into place when complete, as every file we write.
    AtomicFile target(file);
    if (!target.open())
        return target.error();
    Connection db;
    std::string error = db.open(target.temporaryPath(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // A new file that is renamed into place when complete needs no journal of its own.
    if (error.empty())
        error = db.exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN");
    if (error.empty())
        error = Writer(db, store, tableNameFor(file)).write(progress);
    if (error.empty())
        error = db.exec("COMMIT");
    if (const std::string closed = db.close(); error.empty())
        error = closed;
    if (error.empty() && !target.commit())
        error = target.error();
    return error;
}

std::vector<std::string> tableNames(const fs::path& file, std::string& error)
{
    Connection db;
    error = openForReading(db, file);
    return error.empty() ? namesIn(db, error) : std::vector<std::string>{};
}

ReadResult readTable(const fs::path& file, CellStore& store, const std::string& table, const Progress& progress)
{
    ReadResult result;
    Connection db;
    result.error = openForReading(db, file);
    if (!result.ok())
        return result;
    const std::vector<std::string> names = namesIn(db, result.error);
    if (!result.ok())
        return result;
    const std::vector<std::string> ours = ourTables(db);
    result.table = chooseTable(names, ours, table, result);
    if (!result.ok())
        return result;
    const bool isOurs = std::find(ours.begin(), ours.end(), result.table) != ours.end();
    Reader reader(db, result.table, isOurs);
    reader.read(progress, result);
    if (result.ok())
        store = std::move(reader.table());
    return result;
}

} // namespace sqlitetable
