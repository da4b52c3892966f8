#include "exchange/sqlitetable.h"

#include "platform/atomicfile.h"
#include "platform/regularfile.h"
#include "table/cellstore.h"
#include "table/textcodec.h"
#include "table/textrules.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <thread>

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

// Rows go in several to a statement: running a statement costs more than binding its values.
constexpr int kRecordsPerInsert = 16;
constexpr int kFormatsPerInsert = 64;

struct FormatRow {
    int record;
    int column;
    CellView cell;
};

// "(?, ?, ...), (?, ?, ...)": `rows` tuples of `width` parameters.
std::string valueTuples(int rows, int width)
{
    std::string tuple = "(?";
    for (int i = 1; i < width; ++i)
        tuple += ", ?";
    tuple += ")";
    std::string out = tuple;
    for (int i = 1; i < rows; ++i)
        out += ", " + tuple;
    return out;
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
        const int records = store_.listCount();
        for (int r = 1; r <= records && error.empty();) {
            const int rows = records - r + 1 >= kRecordsPerInsert ? kRecordsPerInsert : 1;
            error = writeRecords(r, rows);
            for (int done = r; done < r + rows; ++done) {
                if (progress && done % kProgressEvery == 0)
                    progress(done);
            }
            r += rows;
        }
        return error.empty() ? flushFormats() : error;
    }

  private:
    std::string prepareAll()
    {
        std::string error;
        // A new table numbers its rows 1, 2, ... in the order they come: the record numbers.
        // (A column may be called "rowid", so the row number is not named here.)
        std::string sql = "INSERT INTO " + sqlName(table_) + " (";
        const std::vector<std::string> names = columnNames(store_);
        for (std::size_t i = 0; i < names.size(); ++i)
            sql += (i > 0 ? ", " : "") + sqlName(names[i]);
        sql += ") VALUES ";
        const int columns = store_.columnCount();
        insertRecords_ = db_.prepare(sql + valueTuples(kRecordsPerInsert, columns), error);
        if (error.empty())
            insertRecord_ = db_.prepare(sql + valueTuples(1, columns), error);
        const std::string formats = "INSERT INTO " + std::string(kFormatsTable) + " VALUES ";
        if (error.empty())
            insertFormats_ = db_.prepare(formats + valueTuples(kFormatsPerInsert, 6), error);
        if (error.empty())
            insertFormat_ = db_.prepare(formats + valueTuples(1, 6), error);
        if (error.empty())
            insertColumn_ =
                db_.prepare("INSERT INTO " + std::string(kColumnsTable) + " VALUES " + valueTuples(1, 4), error);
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

    // Records first .. first + rows - 1 in one statement; their formats wait for a full batch.
    std::string writeRecords(int first, int rows)
    {
        sqlite3_stmt* s = rows == 1 ? insertRecord_.get() : insertRecords_.get();
        const int columns = store_.columnCount();
        std::string error;
        for (int i = 0; i < rows && error.empty(); ++i) {
            const int record = first + i;
            store_.forEachCell(record, [&](int c, const CellView& cell) {
                const int at = i * columns + c;
                if (cell.Text.empty())
                    sqlite3_bind_null(s, at);
                else
                    sqlite3_bind_text(s, at, cell.Text.data(), static_cast<int>(cell.Text.size()), SQLITE_STATIC);
                if (cell.Bold || cell.Itallic || cell.Underlined || cell.Color != 0)
                    pending_.push_back({record, c, cell});
                return true;
            });
        }
        error = run(s);
        if (error.empty() && pending_.size() >= kFormatsPerInsert)
            error = flushFormats();
        return error;
    }

    // The formats gathered so far: as many full batches as there are, then one by one.
    std::string flushFormats()
    {
        std::size_t done = 0;
        std::string error;
        while (error.empty() && done < pending_.size()) {
            const bool full = pending_.size() - done >= kFormatsPerInsert;
            sqlite3_stmt* s = full ? insertFormats_.get() : insertFormat_.get();
            const std::size_t rows = full ? kFormatsPerInsert : 1;
            for (std::size_t i = 0; i < rows; ++i)
                bindFormat(s, static_cast<int>(i) * 6, pending_[done + i]);
            error = run(s);
            done += rows;
        }
        pending_.clear();
        return error;
    }

    static void bindFormat(sqlite3_stmt* s, int at, const FormatRow& f)
    {
        sqlite3_bind_int(s, at + 1, f.record);
        sqlite3_bind_int(s, at + 2, f.column);
        sqlite3_bind_int(s, at + 3, f.cell.Bold ? 1 : 0);
        sqlite3_bind_int(s, at + 4, f.cell.Itallic ? 1 : 0);
        sqlite3_bind_int(s, at + 5, f.cell.Underlined ? 1 : 0);
        sqlite3_bind_int64(s, at + 6, static_cast<sqlite3_int64>(f.cell.Color));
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
    Statement insertRecords_;
    Statement insertRecord_;
    Statement insertFormats_;
    Statement insertFormat_;
    Statement insertColumn_;
    std::vector<FormatRow> pending_;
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
    return db.open(file, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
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

// ASCII without a line break: most texts, fit for a cell as they are. One pass over a short
// text costs less than the library calls that say the same; it has no early way out, so that
// it runs without a branch per byte.
bool isPlainAscii(std::string_view text)
{
    unsigned char any = 0;
    bool lineBreak = false;
    for (const char c : text) {
        any |= static_cast<unsigned char>(c);
        lineBreak |= c == '\n' || c == '\r';
    }
    return any < 0x80 && !lineBreak;
}

// A value as a cell shows it; nothing for a BLOB. The text lasts until the statement moves on
// or `scratch` changes. `plain` tells whether it is ASCII without a line break, which every
// number is. Read through the column's value: one library call per cell takes the statement's
// lock, where sqlite3_column_type, _text and _bytes would take it three times.
std::optional<std::string_view> valueText(sqlite3_stmt* s, int column, std::string& scratch, bool& plain)
{
    sqlite3_value* value = sqlite3_column_value(s, column);
    char buffer[40];
    plain = true;
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        return std::string_view();
    case SQLITE_INTEGER: {
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, sqlite3_value_int64(value)).ptr;
        return scratch.assign(buffer, end);
    }
    case SQLITE_FLOAT: {
        // As "%.15g" writes it, but with "." whatever the locale.
        const auto end =
            std::to_chars(buffer, buffer + sizeof buffer, sqlite3_value_double(value), std::chars_format::general, 15)
                .ptr;
        return scratch.assign(buffer, end);
    }
    case SQLITE_BLOB:
        return std::nullopt;
    default: {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value));
        const std::string_view text(bytes, static_cast<std::size_t>(sqlite3_value_bytes(value)));
        plain = isPlainAscii(text);
        if (plain || dbfile::isValidUtf8(text))
            return text;
        return scratch = dbfile::fromWindows1252(text);
    }
    }
}

struct Format {
    int record;
    int column;
    bool bold, italic, underline;
    Colour colour;
};

// The format in the current row of SELECT record, col, bold, italic, underline, colour.
Format formatAt(sqlite3_stmt* f)
{
    const auto flag = [&](int i) { return sqlite3_column_int(f, i) != 0; };
    return {sqlite3_column_int(f, 0),
            sqlite3_column_int(f, 1),
            flag(2),
            flag(3),
            flag(4),
            static_cast<Colour>(sqlite3_column_int64(f, 5))};
}

// Our layout's formats in record order, read on a thread and connection of their own while
// the records are read, and handed over a block at a time (a few blocks held at most).
class FormatFeed {
  public:
    FormatFeed() = default;
    FormatFeed(const FormatFeed&) = delete;
    FormatFeed& operator=(const FormatFeed&) = delete;
    ~FormatFeed() { stop(); }

    void start(const fs::path& file)
    {
        thread_ = std::thread([this, file] { produce(file); });
    }

    // The next format; false at the end (or after a failure, see error()).
    bool next(Format& format)
    {
        if (at_ == block_.size() && !take())
            return false;
        format = block_[at_++];
        return true;
    }

    void stop()
    {
        {
            const std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

    std::string error()
    {
        const std::lock_guard lock(mutex_);
        return error_;
    }

  private:
    static constexpr std::size_t kBlock = 16384;
    static constexpr std::size_t kBlocksAhead = 4;

    bool take()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !ready_.empty() || finished_; });
        if (ready_.empty())
            return false;
        block_ = std::move(ready_.front());
        ready_.pop_front();
        at_ = 0;
        changed_.notify_all();
        return !block_.empty();
    }

    void produce(const fs::path& file)
    {
        Connection db;
        std::string error = db.open(file, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
        Statement f;
        if (error.empty())
            f = db.prepare("SELECT record, col, bold, italic, underline, colour FROM " + std::string(kFormatsTable) +
                               " ORDER BY record, col",
                           error);
        std::vector<Format> block;
        int code = SQLITE_ROW;
        while (error.empty() && code == SQLITE_ROW) {
            error = db.step(f.get(), code);
            if (code == SQLITE_ROW)
                block.push_back(formatAt(f.get()));
            if (block.size() < kBlock && code == SQLITE_ROW)
                continue;
            if (!block.empty() && !hand(std::move(block)))
                return;
            block.clear();
        }
        const std::lock_guard lock(mutex_);
        error_ = error;
        finished_ = true;
        changed_.notify_all();
    }

    // False when the reader stopped listening.
    bool hand(std::vector<Format>&& block)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return ready_.size() < kBlocksAhead || stopped_; });
        if (stopped_)
            return false;
        ready_.push_back(std::move(block));
        changed_.notify_all();
        return true;
    }

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<Format>> ready_;
    bool finished_ = false;
    bool stopped_ = false;
    std::string error_;
    std::vector<Format> block_; // the reader's
    std::size_t at_ = 0;
};

// A value's text as a cell keeps it: most as they are, the rest with their line breaks made
// the cell's and cut to the cell limit (into `scratch`, counted in `shortened`).
std::string_view cellText(std::string_view text, bool plain, std::string& scratch, int& shortened)
{
    if (text.size() <= textrules::MaxCellTextBytes && (plain || !textrules::hasLineBreak(text)))
        return text;
    bool cut = false;
    scratch = textrules::cellTextFrom(text, cut);
    shortened += cut ? 1 : 0;
    return scratch;
}

std::string blobRefused(int record, const std::string& caption)
{
    return "record " + std::to_string(record) + " holds binary data (a BLOB) in column " + caption +
           ", which a table cannot hold";
}

// Records of our table read a range at a time, on a connection of its own: their cells
// packed with their formats laid in.
struct RecordRange {
    int first = 0; // the record (and rowid) of the first
    int count = 0;
    CellStore::PackedRecords packed;
    std::string error;
    int shortened = 0;
    bool done = false;
};

// Our table whose rowids are its record numbers 1..N, read by two threads a range of records
// at a time, each range with its formats, and placed into the store in record order.
class RangeReader {
  public:
    struct Source {
        fs::path file;
        // From rowid or record ?1 on, read only as far as the range goes (an end bound would
        // be tested on every row).
        std::string select;  // the records, in rowid order
        std::string formats; // the formats, in record and column order
        std::vector<std::string> captions;
    };

    RangeReader(Source source, int records) : source_(std::move(source)), records_(records)
    {
        const int ranges = (records + kRangeRecords - 1) / kRangeRecords;
        ranges_.resize(static_cast<std::size_t>(ranges));
    }
    RangeReader(const RangeReader&) = delete;
    RangeReader& operator=(const RangeReader&) = delete;
    ~RangeReader() { stop(); }

    // Fills records 1..N of `store`, which holds them already, empty.
    void read(CellStore& store, const Progress& progress, ReadResult& result)
    {
        for (int t = 0; t < kRangeThreads; ++t)
            workers_.emplace_back([this] { work(); });
        for (std::size_t k = 0; k < ranges_.size() && result.ok(); ++k) {
            std::unique_ptr<RecordRange> range = take(k);
            result.error = range->error;
            result.shortened += range->shortened;
            if (!result.ok())
                break;
            for (int i = 0; i < range->count; ++i)
                store.place(range->first + i, range->packed, i, ~std::uint32_t{0});
            if (progress)
                progress(range->first + range->count - 1);
            giveBack(std::move(range));
        }
        stop();
    }

  private:
    static constexpr int kRangeRecords = 4096;
    static constexpr int kRangeThreads = 2;
    static constexpr std::size_t kRangesAhead = 8; // ranges read but not yet placed, at most

    // A worker's own.
    struct Statements {
        Connection db;
        Statement records;
        Statement formats;
        CellStore::Packer packer;
        std::string scratch;
        std::string cellScratch;
        Format format{}; // the formats' current row, when hasFormat
        bool hasFormat = false;
    };

    std::unique_ptr<RecordRange> take(std::size_t k)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return ranges_[k] != nullptr && ranges_[k]->done; });
        placed_ = k + 1;
        changed_.notify_all();
        return std::move(ranges_[k]);
    }

    void stop()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : workers_)
            t.join();
        workers_.clear();
    }

    // A placed range, for a worker to fill again: its buffer has grown to the size a range
    // takes, so it is not grown again from nothing.
    void giveBack(std::unique_ptr<RecordRange> range)
    {
        range->packed.clear();
        range->error.clear();
        range->shortened = 0;
        range->done = false;
        const std::lock_guard lock(mutex_);
        spare_.push_back(std::move(range));
    }

    // The next range for a worker, or none when all are claimed or reading stopped.
    RecordRange* claim()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock,
                      [&] { return stopping_ || claimed_ >= ranges_.size() || claimed_ < placed_ + kRangesAhead; });
        if (stopping_ || claimed_ >= ranges_.size())
            return nullptr;
        const std::size_t k = claimed_++;
        if (spare_.empty()) {
            ranges_[k] = std::make_unique<RecordRange>();
        } else {
            ranges_[k] = std::move(spare_.back());
            spare_.pop_back();
        }
        RecordRange* range = ranges_[k].get();
        range->first = static_cast<int>(k) * kRangeRecords + 1;
        range->count = std::min(kRangeRecords, records_ - range->first + 1);
        return range;
    }

    void work()
    {
        Statements s;
        std::string error = s.db.open(source_.file, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
        // Pages read in place from the mapped file, not copied in by read().
        if (error.empty())
            error = s.db.exec("PRAGMA mmap_size = 1073741824");
        if (error.empty())
            s.records = s.db.prepare(source_.select, error);
        if (error.empty())
            s.formats = s.db.prepare(source_.formats, error);
        while (RecordRange* range = claim()) {
            range->error = error.empty() ? fill(s, *range) : error;
            const std::lock_guard lock(mutex_);
            range->done = true;
            changed_.notify_all();
        }
    }

    std::string fill(Statements& s, RecordRange& range)
    {
        for (sqlite3_stmt* statement : {s.records.get(), s.formats.get()}) {
            sqlite3_reset(statement);
            sqlite3_bind_int(statement, 1, range.first);
        }
        std::string error = stepFormats(s);
        for (int i = 0; i < range.count && error.empty(); ++i) {
            int code = SQLITE_ROW;
            error = s.db.step(s.records.get(), code);
            if (error.empty() && code != SQLITE_ROW)
                error = "the table changed while it was read";
            if (error.empty())
                error = pack(s, range, range.first + i);
        }
        return error;
    }

    // The current row of the records as record `record`, with the formats of that record
    // (the formats' statement stands at the first that may belong to it).
    std::string pack(Statements& s, RecordRange& range, int record)
    {
        const int columns = static_cast<int>(source_.captions.size());
        const Format& f = s.format;
        std::string error;
        s.packer.clear();
        for (int c = 1; c <= columns && error.empty(); ++c) {
            bool plain = true;
            const std::optional<std::string_view> value = valueText(s.records.get(), c - 1, s.scratch, plain);
            if (!value)
                return blobRefused(record, source_.captions[static_cast<std::size_t>(c - 1)]);
            CellView cell{cellText(*value, plain, s.cellScratch, range.shortened)};
            // Formats of columns the table lacks are passed over.
            while (s.hasFormat && error.empty() && f.record == record && f.column < c)
                error = stepFormats(s);
            if (s.hasFormat && f.record == record && f.column == c) {
                cell.Bold = f.bold;
                cell.Itallic = f.italic;
                cell.Underlined = f.underline;
                cell.Color = f.colour;
                error = stepFormats(s);
            }
            s.packer.add(c, cell);
        }
        while (s.hasFormat && error.empty() && f.record <= record)
            error = stepFormats(s);
        s.packer.take(range.packed);
        return error;
    }

    static std::string stepFormats(Statements& s)
    {
        int code = SQLITE_ROW;
        std::string error = s.db.step(s.formats.get(), code);
        s.hasFormat = code == SQLITE_ROW;
        if (s.hasFormat)
            s.format = formatAt(s.formats.get());
        return error;
    }

    const Source source_;
    const int records_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<RecordRange>> ranges_;
    std::vector<std::unique_ptr<RecordRange>> spare_;
    std::size_t claimed_ = 0;
    std::size_t placed_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

class Reader {
  public:
    Reader(Connection& db, fs::path file, std::string table, bool ours)
        : db_(db), table_(std::move(table)), ours_(ours), file_(std::move(file))
    {
    }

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
            if (++record > CellStore::MaxRecords) {
                error = "the table has more than 500000 records";
                break;
            }
            error = readRecord(s.get(), columns, record, cells, result);
            if (progress && record % kProgressEvery == 0)
                progress(record);
        }
        feed_.stop();
        if (error.empty())
            error = feed_.error();
    }

    CellStore& table() { return store_; }

  private:
    void makeColumns(sqlite3_stmt* s, int columns)
    {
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

    // Our captions and widths as written.
    void readOurColumns(int columns, std::string& error)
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
    }

    // The formats in record order, beside the records.
    void startFormats()
    {
        feed_.start(file_);
        nextFormat();
    }

    // The rowid's name in the select: one of its names that no column takes for its own.
    std::optional<std::string> rowidName()
    {
        for (const char* name : {"_rowid_", "rowid", "oid"}) {
            bool taken = false;
            for (std::size_t c = 1; c <= names_.size(); ++c)
                taken = taken || lowered(names_[c - 1]) == name;
            if (!taken)
                return std::string(name);
        }
        return std::nullopt;
    }

    // Records whose rowids run 1..N (as we write them) are read a range at a time on two
    // threads; false, and nothing read, when the rowids run otherwise.
    bool readInRanges(int columns, const Progress& progress, ReadResult& result)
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
        if (!error.empty() || sqlite3_step(s.get()) != SQLITE_ROW)
            return false;
        const sqlite3_int64 records = sqlite3_column_int64(s.get(), 0);
        if (records == 0 || sqlite3_column_int64(s.get(), 1) != 1 || sqlite3_column_int64(s.get(), 2) != records)
            return false;
        if (records > CellStore::MaxRecords) {
            result.error = "the table has more than 500000 records";
            return true;
        }
        RangeReader::Source source{file_,
                                   "SELECT *" + from + " WHERE " + *rowid + " >= ?1 ORDER BY " + *rowid,
                                   "SELECT record, col, bold, italic, underline, colour FROM " +
                                       std::string(kFormatsTable) + " WHERE record >= ?1 ORDER BY record, col",
                                   {}};
        for (int c = 1; c <= columns; ++c)
            source.captions.push_back(store_.header(c));
        store_.addRows(static_cast<int>(records) - store_.listCount());
        RangeReader(std::move(source), static_cast<int>(records)).read(store_, progress, result);
        return true;
    }

    void nextFormat() { hasFormat_ = feed_.next(format_); }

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
            bool plain = true;
            const std::optional<std::string_view> text = valueText(s, c - 1, scratch_, plain);
            if (!text)
                return blobRefused(record, store_.header(c));
            if (!text->empty())
                cells[c].Text.assign(cellText(*text, plain, cellScratch_, result.shortened));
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
    CellStore store_; // one column 100 wide without a caption, one record
    const fs::path file_;
    FormatFeed feed_;
    Format format_{}; // the next of the formats, when hasFormat_
    bool hasFormat_ = false;
    std::string scratch_;
    std::string cellScratch_;
    std::vector<std::string> names_; // the columns' names in the select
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
    std::string error =
        db.open(target.temporaryPath(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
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
    Reader reader(db, file, result.table, isOurs);
    reader.read(progress, result);
    if (result.ok())
        store = std::move(reader.table());
    return result;
}

} // namespace sqlitetable
