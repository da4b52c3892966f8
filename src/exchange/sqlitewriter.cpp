#include "exchange/sqlitewriter.h"

#include "exchange/sqliteconnection.h"
#include "exchange/sqlitevalue.h"
#include "table/cellstore.h"
#include "table/computablenumber.h"

#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace sqlitetable {

namespace {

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

std::string createData(const std::string& table, const std::vector<std::string>& columns)
{
    std::string sql = "CREATE TABLE " + sqlName(table) + " (";
    for (std::size_t i = 0; i < columns.size(); ++i)
        // No declared type: a column keeps each value as it was given, numbers as numbers.
        sql += (i > 0 ? ", " : "") + sqlName(columns[i]);
    return sql + ");\n";
}

std::string createSideTables()
{
    return "CREATE TABLE IF NOT EXISTS " + std::string(kColumnsTable) +
           " (tbl TEXT NOT NULL, col INTEGER NOT NULL, caption TEXT NOT NULL, width INTEGER NOT NULL, PRIMARY KEY "
           "(tbl, col));\n"
           "CREATE TABLE IF NOT EXISTS " +
           std::string(kFormatsTable) +
           " (tbl TEXT NOT NULL, record INTEGER NOT NULL, col INTEGER NOT NULL, bold INTEGER NOT NULL, italic "
           "INTEGER NOT NULL, underline INTEGER NOT NULL, colour INTEGER NOT NULL, text TEXT, PRIMARY KEY (tbl, "
           "record, col)) WITHOUT ROWID;\n";
}

// Rows go in several to a statement: running a statement costs more than binding its values.
constexpr int kRecordsPerInsert = 16;
constexpr int kFormatsPerInsert = 64;

// Each row's own values after the table's name, which every row shares as ?1.
constexpr int kFormatValues = 7;

struct FormatRow {
    int record;
    int column;
    CellView cell;
    bool typedText; // the cell's text is kept beside its number
};

bool mayBeNumber(std::string_view text)
{
    const char c = text.front();
    return (c >= '0' && c <= '9') || c == '-';
}

// A cell's text as its value: a computable text as its number (INTEGER without decimals, else
// REAL), any other as TEXT, an empty one as NULL. True when reading the value gives the text back; false when the
// text is kept beside it ("1.50", "1,234").
bool bindCell(sqlite3_stmt* s, int at, std::string_view text)
{
    if (text.empty()) {
        sqlite3_bind_null(s, at);
        return true;
    }
    const std::optional<ComputableNumber> number = mayBeNumber(text) ? computableNumber(text) : std::nullopt;
    if (!number) {
        sqlite3_bind_text(s, at, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
        return true;
    }
    if (number->decimals == 0) {
        sqlite3_bind_int64(s, at, static_cast<sqlite3_int64>(number->value));
        // A computable whole number has no leading zeros and at most 15 digits, so the integer
        // reads back as its text unless the text was grouped.
        return !number->grouped;
    }
    char buffer[40];
    sqlite3_bind_double(s, at, number->value);
    return !number->grouped && shortestText(number->value, buffer) == text;
}

// "(?, ?, ...), (?, ?, ...)": `rows` tuples of `width` parameters, each tuple starting with
// `first` ("?", or "?1" for a value every row shares).
std::string valueTuples(int rows, int width, const std::string& first = "?")
{
    std::string tuple = "(" + first;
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
        std::string error = db_.exec(createData(table_, columnNames(store_)) + createSideTables());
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
            insertFormats_ = db_.prepare(formats + valueTuples(kFormatsPerInsert, 1 + kFormatValues, "?1"), error);
        if (error.empty())
            insertFormat_ = db_.prepare(formats + valueTuples(1, 1 + kFormatValues, "?1"), error);
        // The table's name is bound once for all the rows.
        for (sqlite3_stmt* s : {insertFormats_.get(), insertFormat_.get()}) {
            if (s != nullptr)
                sqlite3_bind_text(s, 1, table_.data(), static_cast<int>(table_.size()), SQLITE_STATIC);
        }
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
                const bool asTyped = bindCell(s, at, cell.Text);
                if (cell.Bold || cell.Itallic || cell.Underlined || cell.Color != 0 || !asTyped)
                    pending_.push_back({record, c, cell, !asTyped});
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
                bindFormat(s, 1 + static_cast<int>(i) * kFormatValues, pending_[done + i]);
            error = run(s);
            done += rows;
        }
        pending_.clear();
        return error;
    }

    void bindFormat(sqlite3_stmt* s, int at, const FormatRow& f) const
    {
        sqlite3_bind_int(s, at + 1, f.record);
        sqlite3_bind_int(s, at + 2, f.column);
        sqlite3_bind_int(s, at + 3, f.cell.Bold ? 1 : 0);
        sqlite3_bind_int(s, at + 4, f.cell.Itallic ? 1 : 0);
        sqlite3_bind_int(s, at + 5, f.cell.Underlined ? 1 : 0);
        sqlite3_bind_int64(s, at + 6, static_cast<sqlite3_int64>(f.cell.Color));
        if (f.typedText)
            sqlite3_bind_text(s, at + 7, f.cell.Text.data(), static_cast<int>(f.cell.Text.size()), SQLITE_STATIC);
        else
            sqlite3_bind_null(s, at + 7);
    }

    std::string run(sqlite3_stmt* s)
    {
        int code = 0;
        std::string error = db_.step(s, code);
        // Bindings stay: the shared table name once bound, every other parameter bound again
        // before the next run.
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

} // namespace

std::string tableNameFor(const fs::path& file)
{
    std::string name = file.stem().string();
    if (name.empty())
        name = "table";
    // Names SQLite or our layout keep for themselves get a word in front: "table sqlite_x".
    const std::string low = lowered(name);
    if (low.starts_with("sqlite_") || low == kColumnsTable || low == kFormatsTable)
        name = "table " + name;
    return name;
}

std::string makeRoomFor(Connection& db, const std::string& table)
{
    std::string error = db.exec(createSideTables());
    const std::string formats(kFormatsTable);
    // Files written before several tables shared one database keep the formats of their one
    // table without its name: they are given it.
    if (error.empty() && !hasColumn(db, formats, "tbl"))
        error = db.exec("ALTER TABLE " + formats + " RENAME TO qel_formats_before;\n" + createSideTables() +
                        "INSERT INTO " + formats + " SELECT (SELECT coalesce(min(tbl), '') FROM " +
                        std::string(kColumnsTable) + "), record, col, bold, italic, underline, colour, " +
                        (hasColumn(db, "qel_formats_before", "text") ? "text" : "NULL") +
                        " FROM qel_formats_before;\nDROP TABLE qel_formats_before;\n");
    if (error.empty())
        error = db.exec("DELETE FROM " + std::string(kColumnsTable) + " WHERE tbl = " + sqlText(table) +
                        ";\nDELETE FROM " + formats + " WHERE tbl = " + sqlText(table) + ";\n");
    return error;
}

std::string writeLayout(Connection& db, const CellStore& store, const std::string& table, const Progress& progress)
{
    return Writer(db, store, table).write(progress);
}

} // namespace sqlitetable
