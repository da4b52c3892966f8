#pragma once

#include <optional>
#include <string>
#include <vector>

class CellStore;

// qel's SQLite forms of export and import; failures are thrown as std::runtime_error with
// the one line the tool prints.
namespace sqlitecommands {

// Takes "--table NAME" out of the arguments; nullopt when it is not there.
std::optional<std::string> takeTableOption(std::vector<std::string>& args);

// True when `file` is to be read or written as an SQLite database: by its extension (.sqlite,
// .sqlite3, .db), or, when the extension says nothing, by its first bytes.
bool isDatabaseFile(const std::string& file);

void exportDatabase(const CellStore& store, const std::string& out);

// The table of `in` into `store`; returns the count of texts cut to the cell limit.
int importDatabase(const std::string& in, const std::optional<std::string>& table, CellStore& store);

} // namespace sqlitecommands
