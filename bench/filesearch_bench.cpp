// The database file search's walk, end to end through the search window's Find (one yield
// to the event loop per folder, counters shown as it goes), side by side with
// `find TREE -iname '*.QEL'` over the same tree in the same run.
//
//   bench_filesearch [TREE]
//
// Without TREE the tree $QEL_BENCH_DIR/walk-tree (default /tmp/qel-bench/walk-tree) is made
// once: 20,000 folders (100 with 199 subfolders each) holding 200,000 empty files, 1,000 of
// them named *.QEL. A TREE given is walked as it is and never changed.
// Goal: the walk takes at most 2 x find's time.

#include "benchsupport.h"
#include "mainwindow/frmfilesearch.h"
#include "mainwindow/frmitems.h"
#include "platform/scriptedprompts.h"
#include "settings/settingsstore.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

constexpr int kTopFolders = 100;
constexpr int kSubfolders = 199;
constexpr int kFilesPerFolder = 10;
constexpr int kDatabases = 1000;

fs::path tree;
bool generated = false;

void makeTree(const fs::path& root)
{
    const fs::path done = root / ".complete";
    if (fs::exists(done))
        return;
    // Only a tree this program began is ever removed and made again.
    const fs::path begun = root / ".begun";
    if (fs::exists(root) && !fs::exists(begun)) {
        std::fprintf(stderr, "%s exists and was not made by this benchmark; not touched\n", root.c_str());
        std::exit(1);
    }
    fs::remove_all(root);
    fs::create_directories(root);
    std::ofstream(begun) << "walk-tree";
    int file = 0;
    const int folders = kTopFolders * (kSubfolders + 1);
    const int every = folders * kFilesPerFolder / kDatabases;
    const auto fill = [&](const fs::path& folder) {
        fs::create_directories(folder);
        for (int i = 0; i < kFilesPerFolder; ++i, ++file) {
            const bool database = file % every == 0;
            std::ofstream(folder / ("file" + std::to_string(file) + (database ? ".QEL" : ".txt")));
        }
    };
    for (int t = 0; t < kTopFolders; ++t) {
        const fs::path top = root / ("top" + std::to_string(t));
        fill(top);
        for (int s = 0; s < kSubfolders; ++s)
            fill(top / ("sub" + std::to_string(s)));
    }
    std::ofstream(done) << "ok";
}

// find, with its output thrown away as the window keeps its own list.
void runFind()
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const std::string root = tree.string();
    char* argv[] = {const_cast<char*>("find"), const_cast<char*>(root.c_str()), const_cast<char*>("-iname"),
                    const_cast<char*>("*.QEL"), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "find", &actions, nullptr, argv, environ) == 0)
        waitpid(pid, nullptr, 0);
    posix_spawn_file_actions_destroy(&actions);
}

void BM_FindPeer(benchmark::State& state)
{
    runFind(); // the same warm cache for both sides
    for (auto _ : state)
        runFind();
}
BENCHMARK(BM_FindPeer)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_SearchWindowFind(benchmark::State& state)
{
    ScriptedPrompts prompts;
    SettingsStore settings;
    frmItems window(prompts, settings);
    window.activate();
    window.show();
    frmFileSearch& search = window.fileSearch();
    search.openSearch();
    search.Drives->addItem("bench", QString::fromStdString(tree.string()));
    search.Drives->setCurrentIndex(search.Drives->count() - 1);
    QApplication::processEvents();
    search.find();
    for (auto _ : state)
        search.find();
    const bool right = !generated || search.FundFileNumber->text() == QString::number(kDatabases);
    state.counters["found"] = search.FundFileNumber->text().toDouble();
    state.counters["entries"] = search.FileNumber->text().toDouble();
    if (!right)
        state.SkipWithError("the walk did not find every database");
}
BENCHMARK(BM_SearchWindowFind)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Prints the usual table and then the two sides' ratio.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            seconds_[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double find = seconds_["BM_FindPeer/iterations:5/real_time"];
        const double walk = seconds_["BM_SearchWindowFind/iterations:5/real_time"];
        if (find > 0)
            std::printf("search window walk %.1f ms, find %.1f ms: %.2f x find (goal: at most 2 x)\n", walk, find,
                        walk / find);
    }

  private:
    std::map<std::string, double> seconds_;
};

} // namespace

int main(int argc, char** argv)
{
    BenchApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (argc > 1) {
        tree = argv[1];
    } else {
        const char* dir = std::getenv("QEL_BENCH_DIR");
        tree = fs::path(dir != nullptr && *dir != '\0' ? dir : "/tmp/qel-bench") / "walk-tree";
        makeTree(tree);
        generated = true;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
