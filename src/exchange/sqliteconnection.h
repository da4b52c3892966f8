#pragma once

#include <sqlite3.h>

#include <filesystem>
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
// ASCII letters in lower case, as SQLite compares names.
std::string lowered(std::string_view text);
// A failure of the library, in words a person can act on.
std::string whyFailed(sqlite3* db, int code);
// Column `column` of the current row as text.
std::string text(sqlite3_stmt* s, int column);

// One database connection whose failures come back as words.
class Connection {
  public:
    std::string open(const std::filesystem::path& file, int flags);
    std::string exec(const std::string& sql);
    Statement prepare(const std::string& sql, std::string& error);

    // Empty when the statement ran to its end. Inline: readers step through it for every row.
    std::string step(sqlite3_stmt* statement, int& code)
    {
        code = sqlite3_step(statement);
        return code == SQLITE_ROW || code == SQLITE_DONE ? std::string() : whyFailed(db_.get(), code);
    }

    std::string close();
    sqlite3* get() const { return db_.get(); }

  private:
    Db db_;
};

} // namespace sqlitetable
