#pragma once

#include "exchange/sqlitetable.h"

#include <filesystem>
#include <string>

class CellStore;

namespace sqlitetable {

class Connection;

// The data table's name for a file: the file's, unless that is one SQLite or our layout keeps
// for itself.
std::string tableNameFor(const std::filesystem::path& file);

// Writes `store` in our layout as table `table` of the empty database `db`, inside the
// transaction the caller opened. Empty on success, else why it failed.
std::string writeLayout(Connection& db, const CellStore& store, const std::string& table, const Progress& progress);

} // namespace sqlitetable
