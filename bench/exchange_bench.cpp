// Tables out to CSV and SQLite and back in, on the 500,000 x 32 benchmark table.
//   exchange_bench export-sqlite IN.QEL OUT.sqlite   writes the table as Export To SQLite does
//   exchange_bench export-csv IN.QEL OUT.csv         writes the table as Export To CSV does
//   exchange_bench import-sqlite IN.sqlite           reads the table back as Open does
// Each prints the wall-clock seconds of the export or import alone (the .QEL is read before the
// clock starts), then the processor seconds (user and system, every thread) of it; an import
// then the records, the table's own heap and the peak resident memory the read added, in KiB.
// bench/exchange-bench.sh sets them beside the sqlite3 shell doing the same work, qel's CSV
// import and the save floor.
#include "dbfile/dbreader.h"
#include "exchange/csv.h"
#include "exchange/sqlitetable.h"
#include "table/cellstore.h"

#include "procstatus.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <malloc.h>
#include <string>
#include <sys/resource.h>

namespace {

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::size_t heapBytesInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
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
        const double cpuStart = processorSeconds();
        const std::string error =
            mode == "export-csv" ? csv::writeTable(argv[3], *store) : sqlitetable::writeTable(argv[3], *store);
        const double seconds = secondsSince(start);
        const double cpu = processorSeconds() - cpuStart;
        if (!error.empty()) {
            std::cerr << "exchange_bench: " << error << "\n";
            return 1;
        }
        std::printf("%.3f %.3f\n", seconds, cpu);
        return 0;
    }
    if (mode == "import-sqlite" && argc == 3) {
        const long before = statusKiB("VmRSS");
        const std::size_t heapBefore = heapBytesInUse();
        static CellStore* const store = new CellStore;
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = processorSeconds();
        const sqlitetable::ReadResult r = sqlitetable::readTable(argv[2], *store);
        const double seconds = secondsSince(start);
        const double cpu = processorSeconds() - cpuStart;
        const long own = static_cast<long>((heapBytesInUse() - heapBefore) / 1024);
        const long peak = statusKiB("VmHWM") - before;
        if (!r.ok()) {
            std::cerr << "exchange_bench: " << r.error << "\n";
            return 1;
        }
        std::printf("%.3f %.3f %d %ld %ld\n", seconds, cpu, store->listCount(), own, peak);
        return 0;
    }
    std::cerr << "usage: exchange_bench export-sqlite IN.QEL OUT.sqlite | export-csv IN.QEL OUT.csv | "
                 "import-sqlite IN.sqlite\n";
    return 1;
}
