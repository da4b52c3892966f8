// Open and save of the 500,000 x 32 table in-process, repeated (the ratios to their floor
// are printed by dbfile-bench.sh).
#include "bigtable.h"

#include "dbfile/dbreader.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

fs::path benchFolder()
{
    const char* dir = std::getenv("QEL_BENCH_DIR");
    return dir != nullptr && *dir != '\0' ? fs::path(dir) : fs::temp_directory_path();
}

const fs::path& bigFile()
{
    static const fs::path file = [] {
        const fs::path f = benchFolder() / "bench-500000x32.QEL";
        if (!fs::exists(f)) {
            CellStore store;
            bench::fillBigTable(store);
            if (!dbfile::writeDatabase(f, store, bench::bigTableOptions()).ok)
                std::abort();
        }
        return f;
    }();
    return file;
}

void BM_OpenBigTable(benchmark::State& state)
{
    const fs::path& file = bigFile();
    for (auto _ : state) {
        auto store = std::make_unique<CellStore>();
        const dbfile::ReadResult r = dbfile::readDatabase(file, *store);
        if (!r.opened() || r.cells != static_cast<std::int64_t>(bench::kRecords) * bench::kColumns)
            state.SkipWithError("the table did not open whole");
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.counters["MB"] = static_cast<double>(fs::file_size(file)) / 1e6;
}
BENCHMARK(BM_OpenBigTable)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_SaveBigTable(benchmark::State& state)
{
    CellStore store;
    bench::fillBigTable(store);
    const fs::path out = benchFolder() / "bench-save.QEL";
    for (auto _ : state) {
        if (!dbfile::writeDatabase(out, store, bench::bigTableOptions()).ok)
            state.SkipWithError("the save failed");
    }
    std::error_code ec;
    fs::remove(out, ec);
}
BENCHMARK(BM_SaveBigTable)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
