// Tables out to CSV and SQLite and back in, on the 500,000 x 32 benchmark table.
//   exchange_bench export-sqlite IN.QEL OUT.sqlite   writes the table as Export To SQLite does
//   exchange_bench export-csv IN.QEL OUT.csv         writes the table as Export To CSV does
//   exchange_bench import-sqlite IN.sqlite           reads the table back as Open does
// Each prints the seconds of the export or import alone (the .QEL is read before the clock
// starts). bench/exchange-bench.sh sets them beside the sqlite3 shell's .import of the same
// cells, qel's CSV import and the save floor.
#include "dbfile/dbreader.h"
#include "exchange/csv.h"
#include "exchange/sqlitetable.h"
#include "table/cellstore.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool load(const char* file, CellStore& store)
{
    const dbfile::ReadResult r = dbfile::readDatabase(file, store);
    if (!r.opened())
        std::cerr << "exchange_bench: " << r.error << "\n";
    return r.opened();
}

} // namespace

int main(int argc, char* argv[])
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if ((mode == "export-sqlite" || mode == "export-csv") && argc == 4) {
        // Kept to the process's end: freeing half a million records is no part of the export.
        static CellStore* const store = new CellStore;
        if (!load(argv[2], *store))
            return 1;
        std::remove(argv[3]);
        const auto start = std::chrono::steady_clock::now();
        const std::string error =
            mode == "export-csv" ? csv::writeTable(argv[3], *store) : sqlitetable::writeTable(argv[3], *store);
        const double seconds = secondsSince(start);
        if (!error.empty()) {
            std::cerr << "exchange_bench: " << error << "\n";
            return 1;
        }
        std::printf("%.3f\n", seconds);
        return 0;
    }
    if (mode == "import-sqlite" && argc == 3) {
        static CellStore* const store = new CellStore;
        const auto start = std::chrono::steady_clock::now();
        const sqlitetable::ReadResult r = sqlitetable::readTable(argv[2], *store);
        const double seconds = secondsSince(start);
        if (!r.ok()) {
            std::cerr << "exchange_bench: " << r.error << "\n";
            return 1;
        }
        std::printf("%.3f %d\n", seconds, store->listCount());
        return 0;
    }
    std::cerr << "usage: exchange_bench export-sqlite IN.QEL OUT.sqlite | export-csv IN.QEL OUT.csv | "
                 "import-sqlite IN.sqlite\n";
    return 1;
}
