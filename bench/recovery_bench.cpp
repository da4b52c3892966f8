// Recovery copies of the 500,000 x 32 table. What the window pays is the fork that begins a
// copy, and then the pages it writes while the child still reads them; the copy itself is
// written beside, by the child. Goals: beginning a copy at most 5 ms on the window's thread;
// a whole copy at most 1.5 x the table's own save (the floor: writeDatabase in one thread).
// Between copies every change goes to a log: recording a cell edit, a Replace All of 25,000
// cells, a Delete Selection of 100,000 records or a sort of every record at most 5 ms more
// than the change alone (the entry is written and synced on the log's own thread);
// from the start to the recovered table at most 1.5 x opening the table's file.
#include "bigtable.h"

#include "dbfile/changelog.h"
#include "dbfile/dbreader.h"
#include "dbfile/dbwriter.h"
#include "dbfile/recovery.h"
#include "dbfile/scrambler.h"
#include "table/cellstore.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path benchFolder()
{
    const char* dir = std::getenv("QEL_BENCH_DIR");
    return fs::path(dir != nullptr ? dir : "/tmp/qel-bench") / "recovery";
}

CellStore& bigTable()
{
    static CellStore* table = [] {
        auto* s = new CellStore;
        bench::fillBigTable(*s);
        return s;
    }();
    return *table;
}

// The window's share: starting the forked child.
void BM_BeginCopy(benchmark::State& state)
{
    CellStore& table = bigTable();
    auto session = recovery::Session::begin(benchFolder());
    for (auto _ : state) {
        benchmark::DoNotOptimize(session->snapshot(table, bench::bigTableOptions()));
        state.PauseTiming();
        session->finishSnapshot();
        state.ResumeTiming();
    }
    session->end();
}
BENCHMARK(BM_BeginCopy)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// A cell edited while the child writes: the first write to a page copies it.
void BM_EditWhileCopying(benchmark::State& state)
{
    CellStore& table = bigTable();
    auto session = recovery::Session::begin(benchFolder());
    int record = 1;
    for (auto _ : state) {
        state.PauseTiming();
        session->snapshot(table, bench::bigTableOptions());
        state.ResumeTiming();
        table.setCell(record, 3, Cell{"edited"});
        record += 9973;
        state.PauseTiming();
        session->finishSnapshot();
        state.ResumeTiming();
    }
    session->end();
}
BENCHMARK(BM_EditWhileCopying)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// From the fork to a whole copy on disk, beside the floor.
void BM_WholeCopy(benchmark::State& state)
{
    CellStore& table = bigTable();
    auto session = recovery::Session::begin(benchFolder());
    for (auto _ : state) {
        session->snapshot(table, bench::bigTableOptions());
        session->finishSnapshot();
    }
    session->end();
}
BENCHMARK(BM_WholeCopy)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_SaveFloor(benchmark::State& state)
{
    CellStore& table = bigTable();
    fs::create_directories(benchFolder());
    const fs::path file = benchFolder() / "floor.QEL";
    for (auto _ : state)
        benchmark::DoNotOptimize(dbfile::writeDatabase(file, table, bench::bigTableOptions()).ok);
    fs::remove(file);
}
BENCHMARK(BM_SaveFloor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// --- The change log: what the window pays to record a change, beside the change alone ---

// A session whose copy of the table is whole, so that changes go to its log.
std::unique_ptr<recovery::Session> loggingSession(CellStore& table)
{
    auto session = recovery::Session::begin(benchFolder());
    session->snapshot(table, bench::bigTableOptions());
    session->finishSnapshot();
    return session;
}

// `change` made to the table, recorded in a log and written as one entry (logged), or made
// alone (the floor), each iteration on a fresh copy of the table and a fresh log.
void timeChange(benchmark::State& state, bool logged, const std::function<void(CellStore&)>& change)
{
    fs::create_directories(benchFolder());
    const fs::path file = benchFolder() / "changes.log";
    recovery::ChangeLog log;
    CellStore table;
    const dbfile::Scrambler warm(dbfile::Key::Database); // built once, by the program's first open
    for (auto _ : state) {
        state.PauseTiming();
        table = bigTable();
        if (logged)
            log.start(file);
        const int id = table.subscribeEach([&](const TableChange& c) { log.record(table, c); });
        state.ResumeTiming();
        change(table);
        log.flush();
        state.PauseTiming();
        table.unsubscribeEach(id);
        if (log.broken())
            state.SkipWithError("the change broke the log");
        log.close();
        state.ResumeTiming();
    }
    fs::remove(file);
}

void editOneCell(CellStore& t)
{
    t.setCell(250000, 7, Cell{"edited", 0x0000FF00U, true});
}

// Replace All: 25,000 cells of one column, in one batch as the command makes them.
void replaceAll25k(CellStore& t)
{
    const CellStore::Batch batch(t);
    for (int r = 1; r <= 100000; r += 4)
        t.setCell(r, 5, Cell{"replaced " + std::to_string(r)});
}

// Delete Selection of 100,000 records in one block.
void deleteSelection100k(CellStore& t)
{
    t.removeRecords(200001, 100000);
}

// A sort of every record: the store puts them in their new order at once.
void sortAll(CellStore& t)
{
    std::vector<int> order(static_cast<std::size_t>(t.listCount()));
    std::iota(order.rbegin(), order.rend(), 1);
    t.reorderRecords(order);
}

void BM_CellEdit_Logged(benchmark::State& s)
{
    timeChange(s, true, editOneCell);
}
void BM_CellEdit_Alone(benchmark::State& s)
{
    timeChange(s, false, editOneCell);
}
void BM_ReplaceAll25k_Logged(benchmark::State& s)
{
    timeChange(s, true, replaceAll25k);
}
void BM_ReplaceAll25k_Alone(benchmark::State& s)
{
    timeChange(s, false, replaceAll25k);
}
void BM_DeleteSelection100k_Logged(benchmark::State& s)
{
    timeChange(s, true, deleteSelection100k);
}
void BM_DeleteSelection100k_Alone(benchmark::State& s)
{
    timeChange(s, false, deleteSelection100k);
}
void BM_SortAll_Logged(benchmark::State& s)
{
    timeChange(s, true, sortAll);
}
void BM_SortAll_Alone(benchmark::State& s)
{
    timeChange(s, false, sortAll);
}
BENCHMARK(BM_CellEdit_Logged)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_CellEdit_Alone)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ReplaceAll25k_Logged)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ReplaceAll25k_Alone)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DeleteSelection100k_Logged)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DeleteSelection100k_Alone)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SortAll_Logged)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SortAll_Alone)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// --- From the start to the recovered table, beside opening the table's file ---

// A folder left by a killed program: a whole copy, then a log of a Replace All of 25,000
// cells, a Delete Selection of 100,000 records and 1,000 single edits.
fs::path leftFolder()
{
    CellStore table = bigTable();
    auto session = loggingSession(table);
    table.subscribeEach([&](const TableChange& c) { session->record(table, c); });
    replaceAll25k(table);
    session->flushChanges();
    deleteSelection100k(table);
    session->flushChanges();
    for (int i = 1; i <= 1000; ++i) {
        table.setCell(i * 397, 1 + i % 32, Cell{"edit " + std::to_string(i)});
        session->flushChanges();
    }
    const fs::path folder = session->folder();
    session.reset(); // left as a killed program leaves it
    return folder;
}

void BM_StartToRecovered(benchmark::State& state)
{
    const fs::path folder = leftFolder();
    for (auto _ : state) {
        CellStore recovered;
        const int generation = recovery::newestCopy(folder).value_or(0);
        dbfile::readDatabase(recovery::copyPath(folder, generation), recovered);
        benchmark::DoNotOptimize(recovery::replayLogs(folder, generation, recovered));
    }
    fs::remove_all(folder);
}
BENCHMARK(BM_StartToRecovered)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_OpenFloor(benchmark::State& state)
{
    fs::create_directories(benchFolder());
    const fs::path file = benchFolder() / "open.QEL";
    dbfile::writeDatabase(file, bigTable(), bench::bigTableOptions());
    for (auto _ : state) {
        CellStore opened;
        benchmark::DoNotOptimize(dbfile::readDatabase(file, opened).opened());
    }
    fs::remove(file);
}
BENCHMARK(BM_OpenFloor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
