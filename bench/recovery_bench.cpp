// Keeping a 500,000 x 32 table safe from a crash, on the benchmark table (arg 0) and on the
// realistic one (arg 1), each beside its floor in the same run:
// - what the window pays to record a change (a cell edit, a Replace All of 25,000 cells, a
//   Delete Selection of 100,000 records, a sort of every record): at most 5 ms beyond the
//   change alone (the entry is written and synced on the log's own thread);
// - the first change after an open, from the edit to its entry on disk: at most 1 s;
// - beginning a whole copy (a snapshot sharing the records, a thread): at most 5 ms; the whole
//   copy on its thread beside the table's own save;
// - from the start to the recovered table (the file plus its log): at most 1.5 x opening it;
// - opening with the recovery machinery (the file's facts, the description, a new log): no
//   slower than opening alone.
#include "bigtable.h"
#include "realistictable.h"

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

CellStore& table(int kind)
{
    static CellStore* tables[2] = {};
    if (tables[kind] == nullptr) {
        tables[kind] = new CellStore;
        if (kind == 0)
            bench::fillBigTable(*tables[kind]);
        else
            bench::fillRealisticTable(*tables[kind]);
    }
    return *tables[kind];
}

// The table saved as its file, once.
fs::path tableFile(int kind)
{
    fs::create_directories(benchFolder());
    const fs::path file = benchFolder() / ("table-" + std::to_string(kind) + ".QEL");
    if (!fs::exists(file))
        dbfile::writeDatabase(file, table(kind), bench::bigTableOptions());
    return file;
}

void label(benchmark::State& state)
{
    state.SetLabel(state.range(0) == 0 ? "benchmark table" : "realistic table");
}

// The window's share of a whole copy: the snapshot and the thread's start.
void BM_BeginCopy(benchmark::State& state)
{
    CellStore& t = table(static_cast<int>(state.range(0)));
    auto session = recovery::Session::begin(benchFolder());
    session->beginWithoutBase("");
    for (auto _ : state) {
        benchmark::DoNotOptimize(session->beginCopy(t, bench::bigTableOptions()));
        state.PauseTiming();
        session->finishCopy();
        state.ResumeTiming();
    }
    session->end();
    label(state);
}
BENCHMARK(BM_BeginCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// A cell edited while the copy is written: the edited record is replaced, the old one kept
// for the copy.
void BM_EditWhileCopying(benchmark::State& state)
{
    CellStore t = table(static_cast<int>(state.range(0)));
    auto session = recovery::Session::begin(benchFolder());
    session->beginWithoutBase("");
    int record = 1;
    for (auto _ : state) {
        state.PauseTiming();
        session->beginCopy(t, bench::bigTableOptions());
        state.ResumeTiming();
        t.setCell(record, 3, Cell{"edited"});
        record += 9973;
        state.PauseTiming();
        session->finishCopy();
        state.ResumeTiming();
    }
    session->end();
    label(state);
}
BENCHMARK(BM_EditWhileCopying)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// From the snapshot to a whole copy on disk, beside the table's own save.
void BM_WholeCopy(benchmark::State& state)
{
    CellStore& t = table(static_cast<int>(state.range(0)));
    auto session = recovery::Session::begin(benchFolder());
    session->beginWithoutBase("");
    for (auto _ : state) {
        session->beginCopy(t, bench::bigTableOptions());
        session->finishCopy();
    }
    session->end();
    label(state);
}
BENCHMARK(BM_WholeCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_SaveFloor(benchmark::State& state)
{
    CellStore& t = table(static_cast<int>(state.range(0)));
    fs::create_directories(benchFolder());
    const fs::path file = benchFolder() / "floor.QEL";
    for (auto _ : state)
        benchmark::DoNotOptimize(dbfile::writeDatabase(file, t, bench::bigTableOptions()).ok);
    fs::remove(file);
    label(state);
}
BENCHMARK(BM_SaveFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// --- What the window pays to record a change, beside the change alone ---

// `change` made to a fresh copy of the table, recorded and handed to the log's writer
// (logged), or made alone (the floor).
void timeChange(benchmark::State& state, bool logged, const std::function<void(CellStore&)>& change)
{
    fs::create_directories(benchFolder());
    const fs::path file = benchFolder() / "changes.log";
    recovery::ChangeLog log;
    CellStore t;
    const dbfile::Scrambler warm(dbfile::Key::Database); // built once, by the program's first open
    for (auto _ : state) {
        state.PauseTiming();
        t = table(static_cast<int>(state.range(0)));
        if (logged)
            log.start(file);
        const int id = t.listen(eachChange([&](const TableChange& c) { log.record(t, c); }));
        state.ResumeTiming();
        change(t);
        log.flush();
        state.PauseTiming();
        t.unlisten(id);
        if (log.broken())
            state.SkipWithError("the change broke the log");
        log.drain();
        log.close();
        state.ResumeTiming();
    }
    fs::remove(file);
    label(state);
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
BENCHMARK(BM_CellEdit_Logged)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_CellEdit_Alone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ReplaceAll25k_Logged)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ReplaceAll25k_Alone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DeleteSelection100k_Logged)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DeleteSelection100k_Alone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SortAll_Logged)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SortAll_Alone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The first change after an open, from the edit to its entry synced to disk.
void BM_FirstChangeOnDisk(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0));
    const fs::path file = tableFile(kind);
    CellStore t = table(kind);
    auto session = recovery::Session::begin(benchFolder());
    for (auto _ : state) {
        state.PauseTiming();
        session->beginFromFile(file.string(), nullptr);
        const int id = t.listen(eachChange([&](const TableChange& c) { session->record(t, c); }));
        state.ResumeTiming();
        editOneCell(t);
        session->flushChanges();
        session->drain();
        state.PauseTiming();
        t.unlisten(id);
        state.ResumeTiming();
    }
    session->end();
    label(state);
}
BENCHMARK(BM_FirstChangeOnDisk)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// --- From the start to the recovered table, beside opening the table's file ---

// A folder left by a killed program that had opened the file: its log holds a Replace All
// of 25,000 cells, a Delete Selection of 100,000 records and 1,000 single edits.
fs::path leftFolder(int kind)
{
    const fs::path file = tableFile(kind);
    CellStore t = table(kind);
    auto session = recovery::Session::begin(benchFolder());
    session->beginFromFile(file.string(), nullptr);
    t.listen(eachChange([&](const TableChange& c) { session->record(t, c); }));
    replaceAll25k(t);
    session->flushChanges();
    deleteSelection100k(t);
    session->flushChanges();
    for (int i = 1; i <= 1000; ++i) {
        t.setCell(i * 397, 1 + i % 32, Cell{"edit " + std::to_string(i)});
        session->flushChanges();
    }
    session->drain();
    const fs::path folder = session->folder();
    session.reset(); // left as a killed program leaves it
    return folder;
}

void BM_StartToRecovered(benchmark::State& state)
{
    const fs::path folder = leftFolder(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const std::optional<recovery::Recoverable> left = recovery::peek(folder);
        if (!left) {
            state.SkipWithError("nothing to recover");
            break;
        }
        CellStore recovered;
        dbfile::readDatabase(left->source(), recovered);
        benchmark::DoNotOptimize(left->replayChanges(recovered, nullptr).complete);
    }
    fs::remove_all(folder);
    label(state);
}
BENCHMARK(BM_StartToRecovered)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_OpenFloor(benchmark::State& state)
{
    const fs::path file = tableFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CellStore opened;
        benchmark::DoNotOptimize(dbfile::readDatabase(file, opened).opened());
    }
    label(state);
}
BENCHMARK(BM_OpenFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same open as the program makes it: then the recovery session starts from the file.
void BM_OpenWithRecovery(benchmark::State& state)
{
    const fs::path file = tableFile(static_cast<int>(state.range(0)));
    auto session = recovery::Session::begin(benchFolder());
    for (auto _ : state) {
        CellStore opened;
        benchmark::DoNotOptimize(dbfile::readDatabase(file, opened).opened());
        benchmark::DoNotOptimize(session->beginFromFile(file.string(), nullptr));
    }
    session->end();
    label(state);
}
BENCHMARK(BM_OpenWithRecovery)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
