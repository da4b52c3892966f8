#include "exchange/sqlitetable.h"

#include "exchange/sqliteconnection.h"
#include "exchange/sqlitereader.h"
#include "exchange/sqlitewriter.h"
#include "platform/atomicfile.h"
#include "platform/regularfile.h"
#include "table/cellstore.h"

#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string_view>
#include <utility>

namespace fs = std::filesystem;

namespace sqlitetable {

namespace {

// Which table of a database to read.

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

// Every table and view a name may reach, our side tables and SQLite's own among them.
std::vector<std::string> everyName(Connection& db, std::string& error)
{
    std::vector<std::string> names{"sqlite_schema"};
    Statement s = db.prepare("SELECT name FROM sqlite_master WHERE type IN ('table', 'view')", error);
    int code = SQLITE_ROW;
    while (error.empty() && code == SQLITE_ROW) {
        error = db.step(s.get(), code);
        if (code == SQLITE_ROW)
            names.push_back(text(s.get(), 0));
    }
    return names;
}

std::string openForReading(Connection& db, const fs::path& file, ReadGuard& guard)
{
    if (std::string why = whyNotARegularFile(file); !why.empty())
        return why;
    std::error_code ec;
    if (!fs::exists(file, ec))
        return "the file does not exist";
    // SQLite itself takes an empty file for an empty database.
    if (fs::file_size(file, ec) == 0 && !ec)
        return "the database holds no table";
    if (!looksLikeDatabase(file))
        return "it is not an SQLite database";
    std::string error = db.openToRead(file);
    if (error.empty())
        db.watch(guard, true);
    return error;
}

void guardFrom(const ReadWatch& watch, ReadGuard& guard)
{
    guard.stepLimit = watch.stepLimit;
    guard.keepGoing = watch.keepGoing;
}

std::string listed(const std::vector<std::string>& names)
{
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : ", ") + n;
    return out;
}

// The table to read: the one asked for, else the only one; among several the person chooses
// (ours first).
std::string chooseTable(const std::vector<std::string>& names, const std::string& asked, ReadResult& result)
{
    if (!asked.empty()) {
        for (const std::string& n : names) {
            if (lowered(n) == lowered(asked))
                return n;
        }
        result.error = "the database has no table named " + asked;
        return {};
    }
    // (Names asked for are looked up among all tables, system ones included, by the caller.)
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
        error = writeLayout(db, store, tableNameFor(file), progress);
    if (error.empty())
        error = db.exec("COMMIT");
    if (const std::string closed = db.close(); error.empty())
        error = closed;
    if (error.empty() && !target.commit())
        error = target.error();
    return error;
}

namespace {

// The kind ("table", "view", ...) and name of what the database holds under `name` (SQLite
// names ignore case); nothing when it holds nothing of that name.
std::optional<std::pair<std::string, std::string>> objectNamed(Connection& db, const std::string& name)
{
    std::string error;
    Statement s = db.prepare("SELECT type, name FROM sqlite_master WHERE name = ?1 COLLATE NOCASE", error);
    if (!error.empty())
        return std::nullopt;
    sqlite3_bind_text(s.get(), 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    int code = SQLITE_DONE;
    if (!db.step(s.get(), code).empty() || code != SQLITE_ROW)
        return std::nullopt;
    return std::pair(text(s.get(), 0), text(s.get(), 1));
}

// Inside the caller's transaction: the table of that name dropped when it may be, else why not.
std::string clearName(Connection& db, const std::string& table, bool replaceTable)
{
    const auto taken = objectNamed(db, table);
    if (!taken)
        return {};
    if (taken->first != "table")
        return "the database holds a " + taken->first + " named " + taken->second + ", which an export cannot replace";
    if (!replaceTable)
        return "the database already holds a table named " + taken->second;
    return db.exec("DROP TABLE " + sqlName(taken->second));
}

} // namespace

std::string addTable(const fs::path& file, const CellStore& store, const Progress& progress, bool replaceTable)
{
    Connection db;
    std::string error = db.open(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    // The write lock is taken first (waiting briefly for another program), so that nothing
    // another program commits meanwhile is lost or half seen.
    if (error.empty())
        error = db.exec("BEGIN IMMEDIATE");
    if (!error.empty())
        return error;
    const std::string table = tableNameFor(file);
    error = clearName(db, table, replaceTable);
    if (error.empty())
        error = makeRoomFor(db, table);
    if (error.empty())
        error = writeLayout(db, store, table, progress);
    if (error.empty())
        error = db.exec("COMMIT");
    if (!error.empty())
        static_cast<void>(db.exec("ROLLBACK")); // the failure that led here is the one to tell
    return error;
}

std::optional<std::string> tableTaken(const fs::path& file)
{
    if (!looksLikeDatabase(file))
        return std::nullopt;
    ReadGuard guard;
    Connection db;
    if (!openForReading(db, file, guard).empty())
        return std::nullopt;
    const auto taken = objectNamed(db, tableNameFor(file));
    return taken ? taken->second : std::string();
}

std::vector<std::string> tableNames(const fs::path& file, std::string& error, const ReadWatch& watch)
{
    ReadGuard guard;
    guardFrom(watch, guard);
    Connection db;
    error = openForReading(db, file, guard);
    std::vector<std::string> names = error.empty() ? namesIn(db, error) : std::vector<std::string>{};
    if (error.empty())
        error = db.stopped();
    return error.empty() ? names : std::vector<std::string>{};
}

namespace {

void readChosen(Connection& db, const fs::path& file, CellStore& store, const std::string& table,
                const Progress& progress, ReadGuard& guard, ReadResult& result)
{
    const std::vector<std::string> names = namesIn(db, result.error);
    const std::vector<std::string> ours = result.ok() ? ourTables(db) : std::vector<std::string>{};
    // A side table made to run forever stops the read here, not later.
    if (result.ok())
        result.error = db.stopped();
    if (!result.ok())
        return;
    result.table = chooseTable(table.empty() ? names : everyName(db, result.error), table, result);
    if (!result.ok())
        return;
    const bool isOurs = std::find(ours.begin(), ours.end(), result.table) != ours.end();
    Reader reader(db, file, result.table, isOurs, guard);
    reader.read(progress, result);
    if (result.ok())
        store = std::move(reader.table());
}

} // namespace

ReadResult readTable(const fs::path& file, CellStore& store, const std::string& table, const Progress& progress,
                     const ReadWatch& watch)
{
    ReadResult result;
    ReadGuard guard;
    guardFrom(watch, guard);
    Connection db;
    result.error = openForReading(db, file, guard);
    if (result.ok())
        readChosen(db, file, store, table, progress, guard, result);
    result.cancelled = guard.cancelled;
    if (result.cancelled)
        result.error = kCancelled;
    return result;
}

} // namespace sqlitetable
