// Record commands on a full table, end to end through the main window's menu entries:
// the command, its question answered Yes, and the repaint it leaves pending.
//
// Replace All of "1" by "x" over the benchmark table of bigtable.h (6.5 million of its 16
// million cells change), through the find bar as one step of the undo history, with the
// memory of that step, its Undo and Redo, and the floor: the same replacement on a bare
// store, without history or window. Targets: the step holds at most 20 bytes per replaced
// cell (the table's own memory goal); the window handles its events (and paints) at least
// every 100 ms. Sort Z to A and its Undo: each at most 0.5 s.
//
//   bench_commands [--benchmark_repetitions=N ...]
//
// Runs headless (offscreen) and keeps the program folder in a temporary directory.

#include "benchsupport.h"
#include "bigtable.h"
#include "grid/list.h"
#include "mainwindow/findbar.h"
#include "mainwindow/frmdeleteselection.h"
#include "mainwindow/frmitems.h"
#include "mainwindow/recordcommands.h"
#include "mainwindow/undocommands.h"
#include "platform/scriptedprompts.h"
#include "settings/settingsstore.h"
#include "table/findreplace.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr int kColumns = 32;
constexpr int kRecords = 500000;

// The main window on a table of `kRecords` records by `kColumns` columns, every cell filled.
class FullTable {
  public:
    FullTable()
    {
        window_ = std::make_unique<frmItems>(prompts, settings_);
        window_->activate();
        List& grid = *window_->List1;
        for (int c = 2; c <= kColumns; ++c)
            grid.AddColumn(0, 60, QString("C%1").arg(c));
        grid.AddMoreThanOneRow(kRecords - grid.ListCount());
        fillRecords(1, kRecords);
        window_->show();
        QApplication::processEvents();
    }

    frmItems& window() { return *window_; }
    List& grid() { return *window_->List1; }

    void fillRecords(int first, int last)
    {
        CellStore& store = grid().store();
        CellStore::RecordCells row;
        for (int r = first; r <= last; ++r) {
            store.readRecord(r, row);
            for (int c = 1; c <= kColumns; ++c)
                row[c].Text = std::to_string(r) + "," + std::to_string(c);
            store.writeRecord(r, row);
        }
    }

    // The cells of the benchmark table of bigtable.h, formatting included.
    void fillWithBigTable()
    {
        CellStore& store = grid().store();
        CellStore::RecordCells row;
        for (int r = 1; r <= kRecords; ++r) {
            row.clear();
            for (int c = 1; c <= kColumns; ++c)
                row[c] = bench::bigTableCell(r, c);
            store.writeRecord(r, row);
        }
    }

    // Runs a menu entry and the repaint it asks for.
    void run(const char* entry)
    {
        window_->action(entry)->trigger();
        QApplication::processEvents();
    }

    ScriptedPrompts prompts;

  private:
    SettingsStore settings_;
    std::unique_ptr<frmItems> window_;
};

FullTable* table = nullptr;

void InsertRecordAtRecord1(benchmark::State& state)
{
    FullTable& t = *table;
    // One record below the limit, so that the insertion is allowed.
    t.grid().store().removeRecord(t.grid().ListCount());
    for (auto _ : state) {
        t.grid().SelectItem(1, 1);
        t.run("InserRow");
        state.PauseTiming();
        t.grid().store().removeRecord(1);
        state.ResumeTiming();
    }
    t.grid().store().addRows(1);
    t.fillRecords(kRecords, kRecords);
}

void DeleteRecordAtRecord1(benchmark::State& state)
{
    FullTable& t = *table;
    for (auto _ : state) {
        t.prompts.answers = {Prompts::Answer::Yes};
        t.grid().SelectItem(1, 1);
        t.run("deleterow");
        state.PauseTiming();
        t.grid().store().addRow("", 1);
        t.fillRecords(1, 1);
        state.ResumeTiming();
    }
}

void DeleteSelectionOf100000Records(benchmark::State& state)
{
    FullTable& t = *table;
    constexpr int first = 200001;
    constexpr int count = 100000;
    for (auto _ : state) {
        state.PauseTiming();
        t.run("deleteselection");
        frmDeleteSelection* dialog = t.window().recordCommands().deleteSelectionDialog();
        dialog->lblFromRow->setText(QString::number(first));
        dialog->lblToRow->setText(QString::number(first + count - 1));
        t.prompts.answers = {Prompts::Answer::Yes};
        state.ResumeTiming();
        dialog->cmdOK->click();
        QApplication::processEvents();
        state.PauseTiming();
        if (t.grid().ListCount() != kRecords - count)
            state.SkipWithError("the selection was not deleted");
        // Back to a full table; where the records come back does not matter for the next run.
        t.grid().store().addRows(count);
        t.fillRecords(kRecords - count + 1, kRecords);
        state.ResumeTiming();
    }
}

// Replace All of "1" by "x" through the find bar, with the figures of the step it records.
class ReplaceAllRun {
  public:
    explicit ReplaceAllRun(FullTable& t) : t_(t)
    {
        if (t_.grid().GetItem(1, 1) != QString::fromStdString(bench::bigTableCell(1, 1).Text))
            t_.fillWithBigTable();
        t_.window().ClearUndoRedo();
        FindBar& bar = *t_.window().Find;
        bar.txttoFind->setText("1");
        bar.txttoReplace->setText("x");
        bar.ReplaceAll->setChecked(true);
        bar.ExactMatch->setChecked(true);
        // A timer fires whenever the window handles its events, as it must to paint.
        QObject::connect(&ticks_, &QTimer::timeout, [this] { painted(); });
        ticks_.setInterval(1);
    }

    // The replacement; returns the longest time in ms the window went without handling its events.
    double run()
    {
        clock_.start();
        last_ = 0;
        longest_ = 0;
        ticks_.start();
        t_.window().Find->replace();
        painted();
        ticks_.stop();
        return static_cast<double>(longest_);
    }

    const undo::Slot& step() const
    {
        const undo::History& h = t_.window().undoCommands().history();
        return h.slot(h.pointer());
    }
    void undo() { click(t_.window().cmdUndo); }
    void redo() { click(t_.window().cmdRedo); }

  private:
    void painted()
    {
        const qint64 now = clock_.elapsed();
        longest_ = std::max(longest_, now - last_);
        last_ = now;
    }
    static void click(QToolButton* button)
    {
        button->click();
        QApplication::processEvents();
    }

    FullTable& t_;
    QTimer ticks_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

void ReplaceAllAsOneStep(benchmark::State& state)
{
    ReplaceAllRun r(*table);
    double withoutEvents = 0;
    for (auto _ : state) {
        withoutEvents = std::max(withoutEvents, r.run());
        state.PauseTiming();
        const CellPatch& cells = r.step().cells;
        state.counters["replaced_cells"] = static_cast<double>(cells.cellCount());
        state.counters["step_MB"] = static_cast<double>(cells.memory()) / (1024.0 * 1024.0);
        state.counters["step_bytes_per_cell"] =
            static_cast<double>(cells.memory()) / static_cast<double>(cells.cellCount());
        r.undo(); // back to the table as it was, for the next run
        state.ResumeTiming();
    }
    state.counters["longest_without_events_ms"] = withoutEvents;
}

void UndoReplaceAll(benchmark::State& state)
{
    ReplaceAllRun r(*table);
    for (auto _ : state) {
        state.PauseTiming();
        r.run();
        state.ResumeTiming();
        r.undo();
    }
}

void RedoReplaceAll(benchmark::State& state)
{
    ReplaceAllRun r(*table);
    for (auto _ : state) {
        state.PauseTiming();
        r.run();
        r.undo();
        state.ResumeTiming();
        r.redo();
        state.PauseTiming();
        r.undo();
        state.ResumeTiming();
    }
}

// Sort Z to A by column 1 (texts "1,1" to "500000,1") through its menu entry, and its Undo,
// each with the repaint it leaves pending. Target: each at most 0.5 s.
void SortZToA(benchmark::State& state)
{
    FullTable& t = *table;
    for (auto _ : state) {
        t.grid().SelectItem(1, 1);
        t.run("sortztoa");
        state.PauseTiming();
        t.window().cmdUndo->click();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

void UndoSortZToA(benchmark::State& state)
{
    FullTable& t = *table;
    for (auto _ : state) {
        state.PauseTiming();
        t.grid().SelectItem(1, 1);
        t.run("sortztoa");
        state.ResumeTiming();
        t.window().cmdUndo->click();
        QApplication::processEvents();
    }
}

// Insert Record at record 1 while the history holds a Replace All's step, whose cells
// follow the records down.
void InsertRecordAfterReplaceAll(benchmark::State& state)
{
    ReplaceAllRun r(*table);
    FullTable& t = *table;
    t.grid().store().removeRecord(t.grid().ListCount()); // room for one more
    r.run();
    for (auto _ : state) {
        t.grid().SelectItem(1, 1);
        t.run("InserRow");
        state.PauseTiming();
        t.grid().store().removeRecord(1);
        state.ResumeTiming();
    }
    r.undo();
    t.grid().store().addRows(1);
    t.grid().store().writeRecord(kRecords, [] {
        CellStore::RecordCells row;
        for (int c = 1; c <= kColumns; ++c)
            row[c] = bench::bigTableCell(kRecords, c);
        return row;
    }());
}

// The same replacement on a bare copy of the table: no history, no window. Also the least a
// step could hold: the replaced cells' texts alone, without their places or formatting.
void ReplaceAllFloor(benchmark::State& state)
{
    ReplaceAllRun prepare(*table); // the benchmark table in the window
    const CellStore pristine = table->grid().store();
    std::size_t replacedTextBytes = 0;
    std::size_t replacedCells = 0;
    for (int r = 1; r <= pristine.listCount(); ++r) {
        pristine.forEachCell(r, [&](int, const CellView& v) {
            if (v.Text.find('1') != std::string_view::npos) {
                replacedTextBytes += v.Text.size();
                ++replacedCells;
            }
            return true;
        });
    }
    CellStore work;
    for (auto _ : state) {
        state.PauseTiming();
        work = pristine;
        state.ResumeTiming();
        replaceFrom(work, "1", "x", true, true, 1);
    }
    state.counters["replaced_cells"] = static_cast<double>(replacedCells);
    state.counters["texts_MB"] = static_cast<double>(replacedTextBytes) / (1024.0 * 1024.0);
    state.counters["text_bytes_per_cell"] = static_cast<double>(replacedTextBytes) / static_cast<double>(replacedCells);
}

} // namespace

int main(int argc, char** argv)
{
    BenchApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    FullTable full;
    table = &full;
    benchmark::RegisterBenchmark("InsertRecordAtRecord1/500000x32", InsertRecordAtRecord1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("DeleteRecordAtRecord1/500000x32", DeleteRecordAtRecord1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("DeleteSelection/100000of500000x32", DeleteSelectionOf100000Records)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(5);
    benchmark::RegisterBenchmark("SortZToA/500000x32", SortZToA)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark("UndoSortZToA/500000x32", UndoSortZToA)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark("ReplaceAllAsOneStep/500000x32", ReplaceAllAsOneStep)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark("UndoReplaceAll/500000x32", UndoReplaceAll)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark("RedoReplaceAll/500000x32", RedoReplaceAll)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark("InsertRecordAfterReplaceAll/500000x32", InsertRecordAfterReplaceAll)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(20);
    benchmark::RegisterBenchmark("ReplaceAllFloor/500000x32", ReplaceAllFloor)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
