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

// Our side tables in database `db` made ready for table `table`: made where missing, an older
// layout brought up to this one, and the rows of an earlier table of that name removed.
std::string makeRoomFor(Connection& db, const std::string& table);

// Writes `store` in our layout as table `table` of database `db`, which does not hold it, inside
// the transaction the caller opened. Empty on success, else why it failed.
std::string writeLayout(Connection& db, const CellStore& store, const std::string& table, const Progress& progress);

} // namespace sqlitetable
