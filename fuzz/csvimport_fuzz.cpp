// Any bytes imported as CSV: the import takes them or says why not, and an imported table
// exported and imported again is unchanged.
#include "sametable.h"

#include "csvtable.h"

#include "memoryfile.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const MemoryFile input;
    input.fill(data, size);
    CellStore table;
    if (!csvtable::readCsv(input.path(), table).empty())
        return 0;

    const MemoryFile exported;
    const std::string written = csvtable::writeCsv(exported.path(), table);
    if (!written.empty()) {
        std::fprintf(stderr, "an imported table could not be exported: %s\n", written.c_str());
        std::abort();
    }
    CellStore reread;
    const std::string again = csvtable::readCsv(exported.path(), reread);
    if (!again.empty()) {
        std::fprintf(stderr, "an exported table does not import: %s\n", again.c_str());
        std::abort();
    }
    requireSameTable(table, reread, "the CSV import");
    return 0;
}
