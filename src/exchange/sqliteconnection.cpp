#include "exchange/sqliteconnection.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace sqlitetable {

namespace {

// Another program writing the database briefly is waited for; a lock held longer is refused.
constexpr int kBusyMilliseconds = 500;
// Steps of the database's machine between two looks at the guard.
constexpr int kStepsPerLook = 10000;

// A database in WAL mode (bytes 18 and 19 of its header are 2) whose log file is absent or
// empty: everything it holds is in the file itself.
bool walWithoutLog(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    char head[20] = {};
    in.read(head, sizeof head);
    if (in.gcount() != sizeof head || head[18] != 2 || head[19] != 2)
        return false;
    std::error_code ec;
    const std::filesystem::path log = file.string() + "-wal";
    return !std::filesystem::exists(log, ec) || std::filesystem::file_size(log, ec) == 0;
}

// The file as an SQLite URI that reads it as it lies, without locks or files beside it.
std::string immutableUri(const std::filesystem::path& file)
{
    std::string uri = "file:";
    for (const char c : std::filesystem::absolute(file).string()) {
        const auto b = static_cast<unsigned char>(c);
        if (std::isalnum(b) || c == '/' || c == '.' || c == '_' || c == '-' || c == '~') {
            uri += c;
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", b);
            uri += hex;
        }
    }
    return uri + "?immutable=1";
}

} // namespace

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

std::string sqlText(std::string_view text)
{
    std::string out = "'";
    for (const char c : text) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + '\'';
}

std::string lowered(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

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

std::string text(sqlite3_stmt* s, int column)
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return bytes == nullptr ? std::string()
                            : std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(s, column)));
}

bool hasColumn(Connection& db, const std::string& table, const std::string& column)
{
    std::string error;
    Statement s = db.prepare("SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2", error);
    if (!error.empty())
        return false;
    sqlite3_bind_text(s.get(), 1, table.data(), static_cast<int>(table.size()), SQLITE_STATIC);
    sqlite3_bind_text(s.get(), 2, column.data(), static_cast<int>(column.size()), SQLITE_STATIC);
    int code = SQLITE_DONE;
    return db.step(s.get(), code).empty() && code == SQLITE_ROW;
}

std::string Connection::open(const std::filesystem::path& file, int flags)
{
    sqlite3* raw = nullptr;
    const int code = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
    db_.reset(raw);
    if (code != SQLITE_OK)
        return whyFailed(raw, code);
    sqlite3_busy_timeout(raw, kBusyMilliseconds);
    return {};
}

std::string stepLimitReached(std::int64_t limit)
{
    return "the database worked " + std::to_string(limit) +
           " steps without giving a row, so reading stopped: the table or view may never end";
}

void Connection::watch(ReadGuard& guard, bool asks)
{
    guard_ = &guard;
    asks_ = asks;
    sqlite3_progress_handler(db_.get(), kStepsPerLook, &Connection::onProgress, this);
}

int Connection::onProgress(void* self)
{
    auto& c = *static_cast<Connection*>(self);
    ReadGuard& guard = *c.guard_;
    c.stepsSinceRow_ += kStepsPerLook;
    if (guard.stepLimit > 0 && c.stepsSinceRow_ > guard.stepLimit)
        c.stopped_ = stepLimitReached(guard.stepLimit);
    else if (c.asks_)
        askGuard(guard);
    if (guard.cancelled && c.stopped_.empty())
        c.stopped_ = kCancelled;
    return c.stopped_.empty() ? 0 : 1;
}

// A WAL database is read as immutable when its log holds nothing: SQLite would otherwise make
// -wal and -shm files beside it (and fail in a folder it may not write). With a log, the log
// is read the ordinary way, as it holds committed rows.
std::string Connection::openToRead(const std::filesystem::path& file)
{
    if (walWithoutLog(file))
        return open(immutableUri(file), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI);
    return open(file, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
}

std::string Connection::exec(const std::string& sql)
{
    const int code = sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, nullptr);
    return code == SQLITE_OK ? std::string() : whyFailed(db_.get(), code);
}

Statement Connection::prepare(const std::string& sql, std::string& error)
{
    sqlite3_stmt* raw = nullptr;
    stepsSinceRow_ = 0;
    const int code = sqlite3_prepare_v2(db_.get(), sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr);
    if (code != SQLITE_OK)
        error = whyFailed(db_.get(), code);
    return Statement(raw);
}

std::string Connection::close()
{
    const int code = sqlite3_close(db_.get());
    if (code != SQLITE_OK)
        return whyFailed(db_.get(), code);
    static_cast<void>(db_.release()); // closed above: nothing is left to free
    return {};
}

} // namespace sqlitetable
