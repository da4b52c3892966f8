// Sorting the records of the largest table by one column.
//
//   bench_sort [--benchmark_...]      the benchmarks below
//   bench_sort --write-keys DIR       the two sort columns, one cell per line, as texts.txt
//                                     and numbers.txt (for GNU sort beside it)
//
// SortByTexts / SortByNumbers: the 500,000 x 32 benchmark table sorted A to Z by a column of
// random 8-character texts, or of random numbers, as Sort A to Z and qel sort do it: keys in
// the locale of the environment, the order, the records moved. Before each run the table is
// put back in its first order (not timed). Goal: each at most 0.5 s, and faster than GNU sort
// -s on the same keys (sort-bench.sh runs both and prints the ratio). The counters give the
// table's memory, the peak memory a sort adds (goal: at most 64 MiB) and the processor time
// of one sort on all its threads.

#include "bigtable.h"
#include "procstatus.h"

#include "table/cellstore.h"
#include "table/recordorder.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

namespace {

constexpr int kTextColumn = 5;
constexpr int kNumberColumn = 9;

std::string randomText(std::mt19937& rng)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string t(8, ' ');
    for (char& c : t)
        c = letters[rng() % (sizeof letters - 1)];
    return t;
}

std::string randomNumber(std::mt19937& rng)
{
    const long long whole = static_cast<long long>(rng() % 2000001) - 1000000;
    return rng() % 2 == 0 ? std::to_string(whole) : std::to_string(whole) + "." + std::to_string(rng() % 100);
}

// The benchmark table with a column of random texts and one of random numbers.
CellStore& table()
{
    static CellStore* const t = [] {
        auto* s = new CellStore;
        bench::fillBigTable(*s);
        std::mt19937 rng(500000);
        for (int r = 1; r <= bench::kRecords; ++r) {
            s->setCell(r, kTextColumn, Cell{randomText(rng)});
            s->setCell(r, kNumberColumn, Cell{randomNumber(rng)});
        }
        return s;
    }();
    return *t;
}

void writeKeys(const std::string& dir)
{
    for (const auto& [name, column] : {std::pair{"texts.txt", kTextColumn}, std::pair{"numbers.txt", kNumberColumn}}) {
        std::ofstream out(dir + "/" + name, std::ios::binary);
        for (int r = 1; r <= bench::kRecords; ++r)
            out << table().cell(r, column).Text << '\n';
    }
}

// User and system time of every thread of the process.
double processCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000 + t.tv_usec / 1000.0; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

// Peak memory from here on: the kernel's high-water mark is reset to the present.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void sortBy(benchmark::State& state, int column)
{
    CellStore& t = table();
    const auto sorter = recordorder::RecordSorter::fromEnvironment();
    for (auto _ : state) {
        const std::vector<int> order = sorter.sort(t, column, false);
        state.PauseTiming();
        t.reorderRecords(recordorder::inverseOrder(order));
        state.ResumeTiming();
    }
    const long before = statusKiB("VmRSS");
    resetPeak();
    const double cpuBefore = processCpuMs();
    const std::vector<int> order = sorter.sort(t, column, false);
    state.counters["sort_cpu_ms"] = processCpuMs() - cpuBefore;
    const long peak = statusKiB("VmHWM");
    t.reorderRecords(recordorder::inverseOrder(order));
    state.counters["table_MiB"] = static_cast<double>(before) / 1024;
    state.counters["sort_peak_MiB"] = static_cast<double>(peak - before) / 1024;
}

void SortByTexts(benchmark::State& state)
{
    sortBy(state, kTextColumn);
}

void SortByNumbers(benchmark::State& state)
{
    sortBy(state, kNumberColumn);
}

BENCHMARK(SortByTexts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(SortByNumbers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-keys") == 0) {
        writeKeys(argv[2]);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
