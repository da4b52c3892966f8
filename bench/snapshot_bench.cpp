// Snapshots of the 500,000 x 32 table, which a recovery copy is written from on another thread.
// Goal: taking one costs the window at most 5 ms, about what copying 500,000 pointers costs (the
// floor beside it). While one lives a change replaces the records it touches rather than
// editing them: a cell edit and a column inserted are timed with and without a snapshot, and so
// is the first change after the last snapshot ended, which lets go of what was kept for it.
#include "bigtable.h"

#include "table/cellstore.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

CellStore& bigTable()
{
    static CellStore* table = [] {
        auto* s = new CellStore;
        bench::fillBigTable(*s);
        return s;
    }();
    return *table;
}

// Taking the snapshot; it ends untimed, as it does on the writer's thread.
void BM_ShareSnapshot(benchmark::State& state)
{
    CellStore& table = bigTable();
    for (auto _ : state) {
        auto snapshot = table.shareSnapshot();
        benchmark::DoNotOptimize(snapshot.get());
        state.PauseTiming();
        snapshot.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShareSnapshot)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// The floor: 500,000 pointers copied into a new array.
void BM_CopyRecordPointersFloor(benchmark::State& state)
{
    std::vector<std::unique_ptr<int>> records(bench::kRecords);
    for (auto& r : records)
        r = std::make_unique<int>(1);
    for (auto _ : state) {
        auto copy = std::make_unique<std::vector<const int*>>();
        copy->reserve(records.size());
        for (const auto& r : records)
            copy->push_back(r.get());
        benchmark::DoNotOptimize(copy->data());
        state.PauseTiming();
        copy.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CopyRecordPointersFloor)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// `change` timed on the table, with a snapshot alive (shared) or not.
template <typename Change> void timeChange(benchmark::State& state, Change&& change, bool shared)
{
    CellStore& table = bigTable();
    for (auto _ : state) {
        state.PauseTiming();
        std::shared_ptr<const CellStore> snapshot = shared ? table.shareSnapshot() : nullptr;
        state.ResumeTiming();
        change(table);
        state.PauseTiming();
        snapshot.reset();
        table.setCell(1, 1, Cell{"lets go"}); // untimed: frees what the snapshot kept
        state.ResumeTiming();
    }
}

void BM_CellEdit(benchmark::State& state)
{
    int record = 1;
    timeChange(
        state,
        [&](CellStore& t) {
            t.setCell(record, 7, Cell{"edited", 0x0000FF00U, true});
            record = (record + 9973 - 1) % bench::kRecords + 1;
        },
        state.range(0) != 0);
}
BENCHMARK(BM_CellEdit)->ArgName("shared")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(50)->UseRealTime();

// A column inserted at the front and taken out again: every record changes twice.
void BM_InsertAndRemoveColumn(benchmark::State& state)
{
    timeChange(
        state,
        [](CellStore& t) {
            t.insertColumn(1, 100, "new");
            t.removeColumn(1);
        },
        state.range(0) != 0);
}
BENCHMARK(BM_InsertAndRemoveColumn)
    ->ArgName("shared")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// The first change after the last snapshot ended, when a column was inserted while it lived:
// the window's thread frees every block that was kept for it.
void BM_FirstEditAfterSnapshot(benchmark::State& state)
{
    CellStore& table = bigTable();
    for (auto _ : state) {
        state.PauseTiming();
        auto snapshot = table.shareSnapshot();
        table.insertColumn(1, 100, "new");
        snapshot.reset();
        state.ResumeTiming();
        table.setCell(1, 1, Cell{"first"});
        state.PauseTiming();
        table.removeColumn(1);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstEditAfterSnapshot)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
