#pragma once

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace sqlitetable {

// The side tables our layout keeps beside the data table (see sqlitetable.h).
inline constexpr std::string_view kColumnsTable = "qel_columns";
inline constexpr std::string_view kFormatsTable = "qel_formats";
// Records between two calls of a Progress.
inline constexpr int kProgressEvery = 4096;

struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct Finalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

// A name quoted for SQL.
std::string sqlName(std::string_view name);
// A text as an SQL literal.
std::string sqlText(std::string_view text);
// ASCII letters in lower case, as SQLite compares names.
std::string lowered(std::string_view text);
// A failure of the library, in words a person can act on.
std::string whyFailed(sqlite3* db, int code);
// Column `column` of the current row as text.
std::string text(sqlite3_stmt* s, int column);

// What keeps a read from running forever: a query that works on without giving a row (a
// recursive view that never ends) is stopped after a bound, or when the person cancels.
// Shared by the connections of one read, on their threads.
struct ReadGuard {
    // Steps of the database's machine without a row before the read stops; 0: no bound.
    std::int64_t stepLimit = 0;
    // Asked now and then on the thread that started the read; false cancels it.
    std::function<bool()> keepGoing;
    std::atomic<bool> cancelled{false};
};

// How often a thread waiting for another's rows asks the guard.
inline constexpr std::chrono::milliseconds kLookEvery{50};

// Asks the person through the guard whether to go on; a no reaches every connection it watches.
inline void askGuard(ReadGuard& guard)
{
    if (guard.keepGoing && !guard.cancelled && !guard.keepGoing())
        guard.cancelled = true;
}

// Why a read stopped for its guard, in words.
std::string stepLimitReached(std::int64_t limit);
inline constexpr std::string_view kCancelled = "cancelled";

class Connection;
// Whether table `table` of the database has a column named `column`.
bool hasColumn(Connection& db, const std::string& table, const std::string& column);

// One database connection whose failures come back as words.
class Connection {
  public:
    std::string open(const std::filesystem::path& file, int flags);
    // Opened to read only, writing nothing beside the file (see the .cpp).
    std::string openToRead(const std::filesystem::path& file);
    // Every statement from now on is watched by `guard`; `asks` on the thread that may ask
    // the person (keepGoing).
    void watch(ReadGuard& guard, bool asks);
    // Why the guard stopped a statement, sticky for the connection; empty when it did not.
    const std::string& stopped() const { return stopped_; }
    std::string exec(const std::string& sql);
    Statement prepare(const std::string& sql, std::string& error);

    // Empty when the statement ran to its end. Inline: readers step through it for every row.
    std::string step(sqlite3_stmt* statement, int& code)
    {
        code = sqlite3_step(statement);
        stepsSinceRow_ = 0;
        if (code == SQLITE_ROW || code == SQLITE_DONE)
            return {};
        return stopped_.empty() ? whyFailed(db_.get(), code) : stopped_;
    }

    std::string close();
    sqlite3* get() const { return db_.get(); }

  private:
    static int onProgress(void* self);

    Db db_;
    ReadGuard* guard_ = nullptr;
    bool asks_ = false;
    std::int64_t stepsSinceRow_ = 0;
    std::string stopped_;
};

} // namespace sqlitetable
