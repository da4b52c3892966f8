// Writes the 500,000 x 32 benchmark table to the file named on the command line.
#include "bigtable.h"

#include <iostream>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::cerr << "usage: make_big_table OUT.QEL\n";
        return 1;
    }
    CellStore store;
    bench::fillBigTable(store);
    const dbfile::WriteResult w = dbfile::writeDatabase(argv[1], store, bench::bigTableOptions());
    if (!w.ok) {
        std::cerr << "make_big_table: " << w.error << "\n";
        return 1;
    }
    return 0;
}
