// Any bytes as an SQLite database: the import reads a table of it or says why not (never hanging
// on a view that runs forever), leaving the table it was to fill alone; what it read stays within
// a table's limits (columns, records, the cell limit, no line break in a cell or caption), and
// written to a database of our own and read again it comes back exactly.
#include "sametable.h"
#include "scratchfolder.h"

#include "exchange/sqlitetable.h"
#include "table/cellstore.h"
#include "table/textrules.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Far below the program's bound: an endless view is stopped soon, so the fuzzer moves on.
const sqlitetable::ReadWatch kShortWatch{.stepLimit = 1'000'000};

void fail(const char* what, const std::string& detail = {})
{
    std::fprintf(stderr, "%s %s\n", what, detail.c_str());
    std::abort();
}

// What the table held before: a failed import must leave it so.
CellStore untouchedTable()
{
    CellStore table;
    table.setHeader(1, "Before");
    table.addRows(2);
    table.setCell(2, 1, Cell{"kept"});
    return table;
}

void checkLimits(const CellStore& table)
{
    if (table.columnCount() < 1 || table.columnCount() > CellStore::MaxColumns)
        fail("an imported table has", std::to_string(table.columnCount()) + " columns");
    if (table.listCount() < 1 || table.listCount() > CellStore::MaxRecords)
        fail("an imported table has", std::to_string(table.listCount()) + " records");
    for (int c = 1; c <= table.columnCount(); ++c)
        if (!textrules::isAllowedCaption(table.header(c)))
            fail("an imported caption cannot be stored:", table.header(c));
    for (int r = 1; r <= table.listCount(); ++r) {
        table.forEachCell(r, [&](int column, const CellView& cell) {
            if (cell.Text.size() > textrules::MaxCellTextBytes || textrules::hasLineBreak(cell.Text))
                fail("an imported cell cannot be stored, in column", std::to_string(column));
            return true;
        });
    }
}

// A table read whole: within the limits, and through a database of our own unchanged.
void checkImported(const CellStore& table, const ScratchFolder& scratch)
{
    checkLimits(table);
    const std::string copy = scratch.file("copy.sqlite");
    const std::string written = sqlitetable::writeTable(copy, table);
    if (!written.empty())
        fail("an imported table could not be written:", written);
    CellStore reread;
    const sqlitetable::ReadResult back = sqlitetable::readTable(copy, reread);
    if (!back.ok() || back.shortened != 0)
        fail("a table written by us does not read back whole:", back.error);
    requireSameTable(table, reread, "the SQLite import", true);
}

// Reads `name` (empty: the one table the import picks) into a table; a refusal leaves it alone.
void importOne(const std::string& database, const std::string& name, const ScratchFolder& scratch)
{
    const CellStore before = untouchedTable();
    CellStore table = before;
    const sqlitetable::ReadResult read = sqlitetable::readTable(database, table, name, {}, kShortWatch);
    if (!read.ok()) {
        requireSameTable(before, table, "a table after a refused import", true);
        return;
    }
    if (!name.empty() && read.table != name)
        fail("the import read another table than the one named:", read.table);
    checkImported(table, scratch);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The reader opens a path: the bytes go to a file in memory where the machine has one.
    static const ScratchFolder scratch;
    const std::string database = scratch.file("fuzz.sqlite");
    std::ofstream(database, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    importOne(database, {}, scratch);
    std::string error;
    const std::vector<std::string> names = sqlitetable::tableNames(database, error, kShortWatch);
    // A few of the tables a person could pick; enough to reach every kind a file can hold.
    for (std::size_t i = 0; i < names.size() && i < 3; ++i)
        importOne(database, names[i], scratch);
    return 0;
}
