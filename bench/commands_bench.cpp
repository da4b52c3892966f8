// Record commands on a full table, end to end through the main window's menu entries:
// the command, its question answered Yes, and the repaint it leaves pending.
//
//   bench_commands [--benchmark_repetitions=N ...]
//
// Runs headless (offscreen) and keeps the program folder in a temporary directory.

#include "benchsupport.h"
#include "grid/list.h"
#include "mainwindow/frmdeleteselection.h"
#include "mainwindow/frmitems.h"
#include "mainwindow/recordcommands.h"
#include "platform/scriptedprompts.h"
#include "settings/settingsstore.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
