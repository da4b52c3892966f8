#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The folders of src/ (and the tool) are layers: each may include only the folders listed
// for it here. The list itself must be free of loops, so no set of includes can close one.
namespace {

namespace fs = std::filesystem;

using Layers = std::map<std::string, std::set<std::string>>;

const Layers& allowedIncludes()
{
    static const std::set<std::string> model = {"platform", "table", "dbfile",        "undo",   "settings",
                                                "exchange", "excel", "custombuttons", "formats"};
    static const Layers layers = {
        {"platform", {}},
        {"table", {"platform"}},
        {"dbfile", {"table", "platform"}},
        {"undo", {"table", "platform"}},
        {"settings", {"table", "platform"}},
        {"exchange", {"table", "platform"}},
        {"excel", {"exchange", "table", "platform"}},
        {"custombuttons", {"dbfile", "table", "platform"}},
        // The format registry names the workbook, so it sits above excel/ and exchange/.
        {"formats", {"excel", "exchange", "dbfile", "table", "platform"}},
        // Qt's side of model values (texts, paths, colours), for every widget folder above it.
        {"qtconvert", {"table", "platform"}},
        {"grid",
         {"qtconvert", "formats", "custombuttons", "excel", "exchange", "settings", "undo", "dbfile", "table",
          "platform"}},
        // Beside the grid, not above it: a dialog needs no grid.
        {"dialogs",
         {"qtconvert", "formats", "custombuttons", "excel", "exchange", "settings", "undo", "dbfile", "table",
          "platform"}},
        {"mainwindow",
         {"dialogs", "grid", "qtconvert", "formats", "custombuttons", "excel", "exchange", "settings", "undo", "dbfile",
          "table", "platform"}},
        {"app", {"mainwindow", "dialogs", "grid", "qtconvert", "settings", "platform"}},
        {"qel", model}, // the tool links model code only
    };
    return layers;
}

struct Include {
    std::string file; // relative to the tree's root
    std::string from; // the folder the file is in
    std::string to;   // the folder it includes from
};

// The folder of a quoted include, `#include "folder/name.h"`; empty for any other line.
std::string includedFolder(std::string_view line)
{
    const auto skipBlanks = [&] {
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
    };
    skipBlanks();
    if (!line.starts_with('#'))
        return {};
    line.remove_prefix(1);
    skipBlanks();
    if (!line.starts_with("include"))
        return {};
    line.remove_prefix(7);
    skipBlanks();
    if (!line.starts_with('"'))
        return {};
    line.remove_prefix(1);
    const std::size_t slash = line.find('/');
    const std::size_t quote = line.find('"');
    if (slash == std::string_view::npos || quote == std::string_view::npos || slash > quote || slash == 0)
        return {};
    const std::string_view folder = line.substr(0, slash);
    const bool plain = std::all_of(folder.begin(), folder.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
    return plain ? std::string(folder) : std::string();
}

// Every include of a header in another folder, given as "folder/name.h".
std::vector<Include> crossFolderIncludes(const fs::path& root)
{
    std::vector<Include> found;
    for (const char* top : {"src", "tools"}) {
        if (!fs::exists(root / top))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            const auto ext = entry.path().extension();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h"))
                continue;
            const std::string from = entry.path().parent_path().filename().string();
            std::ifstream in(entry.path());
            for (std::string line; std::getline(in, line);) {
                const std::string to = includedFolder(line);
                if (!to.empty() && to != from)
                    found.push_back({fs::relative(entry.path(), root).string(), from, to});
            }
        }
    }
    return found;
}

// One line for each include the layers do not allow, and for each loop among the folders.
std::vector<std::string> layeringFaults(const fs::path& root, const Layers& layers)
{
    std::vector<std::string> faults;
    std::map<std::string, std::set<std::string>> graph;
    for (const Include& inc : crossFolderIncludes(root)) {
        graph[inc.from].insert(inc.to);
        const auto allowed = layers.find(inc.from);
        if (allowed == layers.end())
            faults.push_back(inc.file + ": folder " + inc.from + " is not in the list of layers");
        else if (!allowed->second.contains(inc.to))
            faults.push_back(inc.file + " includes " + inc.to + "/: " + inc.from + " may not include " + inc.to);
    }
    // Depth-first search for a folder that reaches itself.
    std::map<std::string, int> state; // 1 on the path, 2 done
    std::vector<std::string> path;
    std::function<void(const std::string&)> visit = [&](const std::string& folder) {
        state[folder] = 1;
        path.push_back(folder);
        for (const std::string& next : graph[folder]) {
            if (state[next] == 1) {
                std::string loop;
                for (auto it = std::find(path.begin(), path.end(), next); it != path.end(); ++it)
                    loop += *it + " -> ";
                faults.push_back("loop: " + loop + next);
            } else if (state[next] == 0) {
                visit(next);
            }
        }
        path.pop_back();
        state[folder] = 2;
    };
    for (const auto& [folder, _] : graph) {
        if (state[folder] == 0)
            visit(folder);
    }
    return faults;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& l : lines)
        out += l + "\n";
    return out;
}

TEST(Layering, TheListOfLayersHasNoLoop)
{
    // Each folder may include only folders that come before it; that order exists only
    // when the list has no loop.
    std::map<std::string, int> depth;
    std::function<int(const std::string&, int)> depthOf = [&](const std::string& folder, int guard) {
        EXPECT_LT(guard, 64) << "the list of layers loops through " << folder;
        if (guard >= 64)
            return 0;
        int d = 0;
        for (const auto& below : allowedIncludes().at(folder))
            d = std::max(d, depthOf(below, guard + 1) + 1);
        return d;
    };
    for (const auto& [folder, below] : allowedIncludes()) {
        for (const auto& b : below)
            EXPECT_TRUE(allowedIncludes().contains(b)) << folder << " names an unknown folder " << b;
        depthOf(folder, 0);
    }
}

TEST(Layering, SourceIncludesOnlyPointDownTheLayers)
{
    const auto faults = layeringFaults(QEL_SOURCE_DIR, allowedIncludes());
    EXPECT_TRUE(faults.empty()) << joined(faults);
    EXPECT_FALSE(crossFolderIncludes(QEL_SOURCE_DIR).empty()) << "no include was read from " << QEL_SOURCE_DIR;
}

void writeFile(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// The loops the tree once had: each must be caught, by the rule and as a loop.
TEST(Layering, IncludesThatClimbOrLoopAreReported)
{
    struct Case {
        std::string upperFile, upperInclude, lowerFile, lowerInclude;
    };
    const std::vector<Case> cases = {
        {"src/grid/list.cpp", "dbfile/dbwriter.h", "src/dbfile/cellblocks.h", "grid/cellstore.h"},
        {"src/settings/general.cpp", "platform/programfolder.h", "src/platform/desktop.cpp", "settings/general.h"},
        {"src/mainwindow/frmitems.cpp", "custombuttons/buttonfile.h", "src/custombuttons/frmcustomize.cpp",
         "mainwindow/twips.h"},
        {"src/settings/settingsfile.cpp", "dbfile/textcodec.h", "src/dbfile/dbreader.cpp", "settings/settingsfile.h"},
        {"src/grid/listfile.cpp", "dialogs/frmpassword.h", "src/dialogs/frmpassword.cpp", "grid/qttext.h"},
    };
    for (const Case& c : cases) {
        TempFolder tree("qel-layers-");
        writeFile(tree.path() / c.upperFile, "#include \"" + c.upperInclude + "\"\n");
        writeFile(tree.path() / c.lowerFile, "#include <string>\n  #include \"" + c.lowerInclude + "\" // here\n");
        const std::string report = joined(layeringFaults(tree.path(), allowedIncludes()));
        const std::string lower = fs::path(c.lowerFile).parent_path().filename().string();
        const std::string upper = fs::path(c.upperFile).parent_path().filename().string();
        EXPECT_NE(report.find(c.lowerFile + " includes " + upper + "/: " + lower + " may not include " + upper),
                  std::string::npos)
            << report;
        EXPECT_NE(report.find("loop: "), std::string::npos) << report;
    }
}

TEST(Layering, AFolderOutsideTheLayersIsReported)
{
    TempFolder tree("qel-layers-");
    writeFile(tree.path() / "src/misc/thing.cpp", "#include \"table/cell.h\"\n");
    const auto faults = layeringFaults(tree.path(), allowedIncludes());
    ASSERT_EQ(faults.size(), 1U);
    EXPECT_EQ(faults[0], "src/misc/thing.cpp: folder misc is not in the list of layers");
}

} // namespace
