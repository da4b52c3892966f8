// Opens a database file once into the cell store and reports the memory it took:
// the table's own memory and the peak while opening, from /proc/self/status.
#include "dbfile/dbreader.h"
#include "grid/cellstore.h"

#include <fstream>
#include <iostream>
#include <string>

namespace {

long statusKiB(const std::string& field)
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::cerr << "usage: open_once FILE.QEL\n";
        return 1;
    }
    const long before = statusKiB("VmRSS");
    CellStore store;
    const dbfile::ReadResult r = dbfile::readDatabase(argv[1], store);
    if (!r.opened()) {
        std::cerr << "open_once: " << r.error << "\n";
        return 1;
    }
    const long table = statusKiB("VmRSS") - before;
    const long peak = statusKiB("VmHWM") - before;
    std::cout << "records " << store.listCount() << " cells " << r.cells << "\n"
              << "table memory MiB " << table / 1024 << "\n"
              << "peak while opening MiB " << peak / 1024 << "\n"
              << "peak above the table MiB " << (peak - table) / 1024 << " (goal: at most 64)\n";
    return 0;
}
