// Any bytes as a custom button file, read as the program reads one and its functions run
// on a small table: nothing but the table's texts may change, and nothing may hang.
#include "custombuttons/functionengine.h"
#include "dbfile/dbreader.h"
#include "dbfile/scrambler.h"
#include "table/cellstore.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Numbers in both spellings, texts, blanks and extremes, so the functions meet each kind.
CellStore sampleTable()
{
    static const char* const texts[] = {"1", "2.5", "-3",   "1,000.5", "abc", "",   "1E+300",
                                        "0", "7,5", "  4 ", "1e-9",    "-0",  "x1", "2,147,483,648"};
    CellStore table;
    for (int c = 2; c <= 6; ++c)
        table.appendColumn(100, "C" + std::to_string(c));
    table.addRows(11);
    int i = 0;
    for (int r = 1; r <= table.listCount(); ++r) {
        for (int c = 1; c <= table.columnCount(); ++c)
            table.setCell(r, c, Cell{texts[i++ % std::size(texts)]});
    }
    return table;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the separators; the rest is the button file's plain text.
    const bool commaDecimal = (data[0] & 1) != 0;
    std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    dbfile::scrambleAll(bytes, dbfile::Key::Button);
    dbfile::ReadOptions options;
    options.key = dbfile::Key::Button;
    options.ignorePassword = true;
    CellStore functions;
    if (!dbfile::readDatabaseBytes(bytes, functions, options, "fuzz.cusbtn").opened())
        return 0;

    CellStore table = sampleTable();
    const int records = table.listCount();
    const int columns = table.columnCount();
    custombuttons::StoreTable target(table);
    const NumberSeparators locale = commaDecimal ? NumberSeparators{",", "."} : NumberSeparators{};
    custombuttons::FunctionEngine engine(functions, target, locale, [](const std::string&, const std::string&) {});
    engine.run();
    if (table.listCount() != records || table.columnCount() != columns) {
        std::fprintf(stderr, "running a button changed the table's shape\n");
        std::abort();
    }
    return 0;
}
