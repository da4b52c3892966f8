// A table of an SQLite database: exchange's sqlitetable.
#include "exchange/sqlitetable.h"
#include "formats/tableformat.h"

#include <array>

namespace formats {

namespace {

// The first, ".sqlite", is the extension an exported database is given.
constexpr std::array<std::string_view, 3> kExtensions{".sqlite", ".sqlite3", ".db"};

ReadOutcome readDatabase(const std::filesystem::path& file, CellStore& store, const ReadRequest& request)
{
    sqlitetable::ReadWatch watch;
    // With no keepGoing the default watch stands. With one, the step limit is set to 0 and
    // stopping is left to the caller's keepGoing.
    if (request.keepGoing)
        watch = {.stepLimit = 0, .keepGoing = request.keepGoing};
    sqlitetable::ReadResult r = sqlitetable::readTable(file, store, request.table, request.progress, watch);
    // Only the error, choices, shortened and cancelled fields are filled; cells and notice keep
    // their defaults.
    return {.error = r.error, .choices = std::move(r.choices), .shortened = r.shortened, .cancelled = r.cancelled};
}

std::string writeDatabase(const std::filesystem::path& file, const CellStore& store, const WriteRequest& request)
{
    // An existing database gets the table added; any other file is replaced whole.
    if (sqlitetable::looksLikeDatabase(file))
        return sqlitetable::addTable(file, store, request.progress, request.replaceTable);
    // Not a database: writeTable makes the file over as a new database.
    return sqlitetable::writeTable(file, store, request.progress);
}

} // namespace

extern const TableFormat SqliteFormat;
// Because holdsTables is set, formatOf turns a request that names a table toward a format like
// this one.
constinit const TableFormat SqliteFormat{
    .name = "SQLite",
    .extensions = kExtensions,
    .dialogFilter = "SQLite Database|*.sqlite;*.db|",
    .exportTitle = "Export to SQLite Database",
    .exportAction = "exporttosqlite",
    .exportMenuText = "To SQLite Database",
    .holdsTables = true,
    .recognise = sqlitetable::looksLikeDatabase,
    .read = readDatabase,
    .write = writeDatabase,
    .tableTaken = sqlitetable::tableTaken,
};

} // namespace formats
