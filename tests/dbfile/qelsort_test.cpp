// qel sort, run as a user runs it.
#include "dbfile/dbreader.h"
#include "dbfile/dbwriter.h"
#include "support/tempfolder.h"
#include "table/cellstore.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Only the exit status and standard error are kept; standard output is not redirected and goes to
// the test's own output.
struct SortRun {
    int code;
    std::string err;
};

class QelSortTest : public ::testing::Test {
  protected:
    fs::path at(const std::string& name) const { return temp.path() / name; }

    // The tool in the root collation, with `input` on its standard input.
    SortRun qel(const std::string& args, const std::string& input = {}) const
    {
        std::ofstream(at("stdin.txt"), std::ios::binary) << input;
        // LC_ALL=C.UTF-8 fixes the collation whatever locale the test runs under. Standard input
        // and standard error go through files in the temporary folder.
        const std::string command = "LC_ALL=C.UTF-8 " + std::string(QEL_TOOL) + " " + args + " <" +
                                    at("stdin.txt").string() + " 2>" + at("stderr.txt").string();
        const int status = std::system(command.c_str());
        std::ifstream err(at("stderr.txt"), std::ios::binary);
        // std::system returns a wait status, so WEXITSTATUS takes the tool's exit code out of it.
        return {WEXITSTATUS(status), std::string(std::istreambuf_iterator<char>(err), {})};
    }

    // Name, Qty; the second record bold.
    fs::path write(const std::string& name, const std::string& password) const
    {
        CellStore s;
        s.setHeader(1, "Name");
        s.appendColumn(90, "Qty");
        // With the record a new store starts with, addRows(3) gives four records, one per entry
        // below. The fourth has an empty name and "2.0", which equals "2" as a number.
        s.addRows(3);
        const std::vector<std::pair<std::string, std::string>> records = {
            {"pear", "10"}, {"Apple", "2"}, {"fig", "-1"}, {"", "2.0"}};
        for (std::size_t i = 0; i < records.size(); ++i) {
            const int r = static_cast<int>(i) + 1;
            s.setCell(r, 1, Cell{records[i].first, 0, r == 2});
            s.setCell(r, 2, Cell{records[i].second});
        }
        dbfile::WriteOptions o;
        o.password = password;
        // The format is always scrambled password format; an empty password gives an unprotected
        // file.
        o.passwordFormat = true;
        o.scrambled = true;
        EXPECT_TRUE(dbfile::writeDatabase(at(name), s, o).ok);
        return at(name);
    }

    // The cells of one column of a written file, read with `password`.
    std::vector<std::string> column(const fs::path& file, int c, const std::string& password = {}) const
    {
        CellStore s;
        dbfile::ReadOptions o;
        // readDatabase passes the password stored in the file, and the file opens only when it
        // equals `password`.
        o.acceptPassword = [&](const std::string& stored) { return stored == password; };
        EXPECT_TRUE(dbfile::readDatabase(file, s, o).opened());
        std::vector<std::string> out;
        for (int r = 1; r <= s.listCount(); ++r)
            out.push_back(s.cell(r, c).Text + (s.cell(r, c).Bold ? " (bold)" : ""));
        return out;
    }

    TempFolder temp{"qelsort"};
};

} // namespace

TEST_F(QelSortTest, SortsByAColumnEitherWay)
{
    const std::string in = write("in.QEL", "").string();
    const std::string out = at("out.QEL").string();
    struct Case {
        std::string options;
        std::vector<std::string> first, second;
    };
    // By column 2 the order is numeric: -1, 2, 2.0, 10. "2" (Apple) and "2.0" (empty name) compare
    // equal and keep their file order in both directions, so Apple stays ahead even when
    // descending. By column 1 descending, the empty name still sorts last.
    const std::vector<Case> cases = {
        {"--column 2", {"fig", "Apple (bold)", "", "pear"}, {"-1", "2", "2.0", "10"}},
        {"--descending --column 2", {"pear", "Apple (bold)", "", "fig"}, {"10", "2", "2.0", "-1"}},
        {"--column 1 --descending", {"pear", "fig", "Apple (bold)", ""}, {"10", "-1", "2", "2.0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const SortRun run = qel("sort " + in + " " + out + " " + c.options);
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(column(at("out.QEL"), 1), c.first);
        EXPECT_EQ(column(at("out.QEL"), 2), c.second);
    }
}

TEST_F(QelSortTest, AProtectedFileSortsWithItsPasswordAndKeepsIt)
{
    const std::string in = write("in.QEL", "S3cret").string();
    const std::string out = at("out.QEL").string();
    // Without --password-stdin the protected file is refused with status 2 and no output is
    // written.
    const SortRun refused = qel("sort " + in + " " + out + " --column 1");
    EXPECT_EQ(refused.code, 2);
    EXPECT_FALSE(fs::exists(out));
    const SortRun run = qel("--password-stdin sort " + in + " " + out + " --column 1", "S3cret\n");
    ASSERT_EQ(run.code, 0) << run.err;
    // Ascending by name also puts the empty name last. The output opens only with "S3cret", so the
    // sort kept the password.
    EXPECT_EQ(column(out, 1, "S3cret"), (std::vector<std::string>{"Apple (bold)", "fig", "pear", ""}));
}

TEST_F(QelSortTest, ABadColumnOrUsageExitsOne)
{
    const std::string in = write("in.QEL", "").string();
    const std::string out = at("out.QEL").string();
    // Columns count from 1, and both out-of-range messages give the file's 2 columns.
    const std::string noColumn = "qel: column 0 is not a column of " + in + ", which has 2 columns\n";
    const std::string pastTheEnd = "qel: column 3 is not a column of " + in + ", which has 2 columns\n";
    // A non-numeric, missing or repeated column option, no option at all, and an unknown option
    // are all usage errors with status 1.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"--column 0", noColumn},
        {"--column 3", pastTheEnd},
        {"--column x", "usage:"},
        {"--column", "usage:"},
        {"", "usage:"},
        {"--column 1 --column 2", "usage:"},
        {"--column 1 --reverse", "usage:"},
    };
    for (const auto& [options, err] : cases) {
        SCOPED_TRACE(options);
        const SortRun run = qel("sort " + in + " " + out + " " + options);
        EXPECT_EQ(run.code, 1);
        // Only the start of standard error is compared, which is enough for the usage text that
        // follows "usage:".
        EXPECT_EQ(run.err.substr(0, err.size()), err);
        EXPECT_FALSE(fs::exists(out));
    }
}
