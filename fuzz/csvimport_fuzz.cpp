// Any bytes imported as CSV: the import takes them or says why not, and an imported table
// exported and imported again is unchanged.
#include "sametable.h"

#include "memoryfile.h"
#include "scratchfolder.h"

#include "exchange/csv.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const MemoryFile input;
    input.fill(data, size);
    CellStore table;
    if (!csv::readTable(input.path(), table).ok())
        return 0;

    // The export writes atomically (a temporary file beside the target, then a rename), so it
    // needs a real folder rather than a file in memory.
    static const ScratchFolder scratch;
    const std::string exported = scratch.file("export.csv");
    const std::string written = csv::writeTable(exported, table);
    if (!written.empty()) {
        std::fprintf(stderr, "an imported table could not be exported: %s\n", written.c_str());
        std::abort();
    }
    CellStore reread;
    const csv::ReadResult again = csv::readTable(exported, reread);
    if (!again.ok()) {
        std::fprintf(stderr, "an exported table does not import: %s\n", again.error.c_str());
        std::abort();
    }
    requireSameTable(table, reread, "the CSV import");
    return 0;
}
