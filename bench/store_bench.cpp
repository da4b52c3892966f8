// Record and column operations of the grid on a 500,000-record table, and the
// memory such a table takes. Targets: AddRow/RemoveItem at record 1 <= 5 ms,
// AddColumn at column 1 of 31 columns <= 300 ms, <= 20 bytes per cell (per-record
// overhead included).
#include "benchsupport.h"

#include "grid/list.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kRecords = 500000;

std::unique_ptr<List> bigGrid(int columns)
{
    return makeFilledGrid(kRecords, columns, 1200, 800);
}

void BM_AddRowAtFirstRecord(benchmark::State& state)
{
    auto grid = bigGrid(32);
    for (auto _ : state) {
        grid->AddRow("new", 1);
        state.PauseTiming();
        grid->RemoveItem(1);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddRowAtFirstRecord)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_RemoveItemFirstRecord(benchmark::State& state)
{
    auto grid = bigGrid(32);
    for (auto _ : state) {
        grid->RemoveItem(1);
        state.PauseTiming();
        grid->AddRow("again", 1);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RemoveItemFirstRecord)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_AddColumnAtFirstOf31(benchmark::State& state)
{
    auto grid = bigGrid(31);
    for (auto _ : state) {
        grid->AddColumn(1, 100, "new");
        state.PauseTiming();
        grid->RemoveColumn(1);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddColumnAtFirstOf31)->Unit(benchmark::kMillisecond)->Iterations(5);

// Heap memory of a full table divided by its cells, per-record overhead included.
void BM_MemoryPerCell(benchmark::State& state)
{
    const int columns = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const std::size_t before = heapBytesInUse();
        auto store = std::make_unique<CellStore>();
        fillTable(*store, kRecords, columns);
        const std::size_t after = heapBytesInUse();
        const double cells = static_cast<double>(kRecords) * columns;
        state.counters["bytes_per_cell"] = static_cast<double>(after - before) / cells;
        state.counters["table_MB"] = static_cast<double>(after - before) / (1024.0 * 1024.0);
    }
}
BENCHMARK(BM_MemoryPerCell)->Arg(32)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
