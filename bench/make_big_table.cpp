// Writes the 500,000 x 32 benchmark table to the file named on the command line; with
// --realistic, the table of the same size shaped as people fill them; with --windows1252,
// that shape with Windows-1252's letters from 0x80 to 0x9F (some texts valid UTF-8 by chance).
#include "bigtable.h"
#include "realistictable.h"

#include <iostream>
#include <string_view>

namespace {

constexpr std::string_view kUsage = "usage: make_big_table [--realistic | --windows1252] OUT.QEL\n";

} // namespace

int main(int argc, char* argv[])
{
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (argc == 2 && (first == "--help" || first == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    const bool realistic = argc == 3 && first == "--realistic";
    const bool windows1252 = argc == 3 && first == "--windows1252";
    // A name that looks like an option is a mistyped one, never a table to write.
    const std::string_view out = argc > 1 ? argv[argc - 1] : "";
    if ((argc != 2 && !realistic && !windows1252) || out.empty() || out.front() == '-') {
        std::cerr << kUsage;
        return 1;
    }
    CellStore store;
    if (realistic)
        bench::fillRealisticTable(store);
    else if (windows1252)
        bench::fillRealisticTable(store, bench::kRecords, bench::kAccentedHigh);
    else
        bench::fillBigTable(store);
    const dbfile::WriteResult w = dbfile::writeDatabase(argv[argc - 1], store, bench::bigTableOptions());
    if (!w.ok) {
        std::cerr << "make_big_table: " << w.error << "\n";
        return 1;
    }
    return 0;
}
