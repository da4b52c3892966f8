// Writes the 500,000 x 32 benchmark table to the file named on the command line; with
// --realistic, the table of the same size shaped as people fill them.
#include "bigtable.h"
#include "realistictable.h"

#include <iostream>
#include <string_view>

int main(int argc, char* argv[])
{
    const bool realistic = argc == 3 && std::string_view(argv[1]) == "--realistic";
    if (argc != 2 && !realistic) {
        std::cerr << "usage: make_big_table [--realistic] OUT.QEL\n";
        return 1;
    }
    CellStore store;
    if (realistic)
        bench::fillRealisticTable(store);
    else
        bench::fillBigTable(store);
    const dbfile::WriteResult w = dbfile::writeDatabase(argv[argc - 1], store, bench::bigTableOptions());
    if (!w.ok) {
        std::cerr << "make_big_table: " << w.error << "\n";
        return 1;
    }
    return 0;
}
