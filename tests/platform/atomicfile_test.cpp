#include "platform/atomicfile.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <chrono>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class AtomicFileTest : public ::testing::Test {
  protected:
    fs::path at(const std::string& name) const { return folder / name; }

    static std::string contents(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static void put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

    std::set<std::string> names() const
    {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(folder))
            out.insert(e.path().filename().string());
        return out;
    }

    static fs::perms modeOf(const fs::path& p) { return fs::status(p).permissions() & fs::perms::mask; }

    TempFolder temp{"qelatomic"};
    const fs::path folder = temp.path();
};

} // namespace

TEST_F(AtomicFileTest, AReadOnlyFileIsRefusedAndLeftAsItWas)
{
    put(at("t.QEL"), "old");
    fs::permissions(at("t.QEL"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(writeFileAtomically(at("t.QEL"), "new"), "The file is read-only");
    EXPECT_EQ(contents(at("t.QEL")), "old");
    EXPECT_EQ(modeOf(at("t.QEL")), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(names(), std::set<std::string>{"t.QEL"});
}

TEST_F(AtomicFileTest, TheNewFileKeepsThePermissionsOfTheOneItReplaces)
{
    put(at("t.QEL"), "old");
    const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(at("t.QEL"), mode);
    EXPECT_EQ(writeFileAtomically(at("t.QEL"), "new"), "");
    EXPECT_EQ(contents(at("t.QEL")), "new");
    EXPECT_EQ(modeOf(at("t.QEL")), mode);
    // A new file gets the usual permissions, not a temporary file's 0600.
    const mode_t mask = umask(022);
    EXPECT_EQ(writeFileAtomically(at("fresh.QEL"), "x"), "");
    umask(mask);
    EXPECT_EQ(modeOf(at("fresh.QEL")),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

// A save that was killed leaves its temporary file; the next save of the same file removes
// it, and nothing else: not a look-alike, not another file's, not one a live save holds.
TEST_F(AtomicFileTest, TheNextSaveRemovesLeftoversOfItsOwnAndNothingElse)
{
    {
        // A save that never finished: the process died between open() and commit().
        AtomicFile interrupted(at("t.QEL"));
        ASSERT_TRUE(interrupted.open());
        ASSERT_TRUE(interrupted.write("half"));
        fs::copy_file(interrupted.temporaryPath(), at(interrupted.temporaryPath().filename().string() + ".copy"));
    }
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.ends_with(".copy"))
            fs::rename(e.path(), at(name.substr(0, name.size() - 5)));
    }
    ASSERT_EQ(names().size(), 1U);
    const std::string leftover = *names().begin();
    EXPECT_TRUE(AtomicFile::isTemporaryOf(at("t.QEL"), leftover)) << leftover;

    const std::string keep[] = {".t.QEL.Ab12Cd",        ".t.QEL.Ab12C.qelsave",  ".t.QEL.Ab-2Cd.qelsave",
                                "t.QEL.Ab12Cd.qelsave", ".u.QEL.Ab12Cd.qelsave", ".t.QEL.Ab12Cd.qelsave.x"};
    for (const std::string& name : keep)
        put(at(name), "user's");
    fs::create_directory(at(".t.QEL.Dir123.qelsave"));
    // One held by a save still running.
    put(at(".t.QEL.Live12.qelsave"), "busy");
    const int live = ::open(at(".t.QEL.Live12.qelsave").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);

    EXPECT_EQ(writeFileAtomically(at("t.QEL"), "whole"), "");
    ::close(live);
    std::set<std::string> expected(std::begin(keep), std::end(keep));
    expected.insert({"t.QEL", ".t.QEL.Dir123.qelsave", ".t.QEL.Live12.qelsave"});
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(contents(at("t.QEL")), "whole");
}

// A write into a folder also removes what killed saves of other files left there, once it
// is ten seconds old (a save just begun may not hold its lock yet), and never one held, one
// of another shape of name, or anything but a regular file.
TEST_F(AtomicFileTest, AWriteRemovesOldUnheldTemporariesOfOtherFilesInItsFolder)
{
    const auto age = [&](const std::string& name) {
        fs::last_write_time(at(name), fs::last_write_time(at(name)) - std::chrono::minutes(5));
    };
    const std::string gone[] = {".u.QEL.Ab12Cd.qelsave", ".Contacts 2.csv.x9Y8z7.qelsave"};
    for (const std::string& name : gone) {
        put(at(name), "killed save");
        age(name);
    }
    const std::string keep[] = {".u.QEL.Ab12C.qelsave", "u.QEL.Ab12Cd.qelsave", "..Ab12Cd.qelsave",
                                ".u.QEL.Ab12Cd.qelsave.x", ".v.QEL.Held12.qelsave"};
    for (const std::string& name : keep) {
        put(at(name), "user's");
        age(name);
    }
    put(at(".w.QEL.Fresh1.qelsave"), "a save just begun");
    fs::create_directory(at(".x.QEL.Dir123.qelsave"));
    const int held = ::open(at(".v.QEL.Held12.qelsave").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    EXPECT_EQ(writeFileAtomically(at("t.QEL"), "whole"), "");
    ::close(held);
    std::set<std::string> expected(std::begin(keep), std::end(keep));
    expected.insert({"t.QEL", ".w.QEL.Fresh1.qelsave", ".x.QEL.Dir123.qelsave"});
    EXPECT_EQ(names(), expected);
}

// A library that writes a file by name (the workbook writer) writes to the temporary path.
TEST_F(AtomicFileTest, AWriterByNameReplacesTheFileOnlyOnCommit)
{
    put(at("book.xlsx"), "old");
    {
        AtomicFile file(at("book.xlsx"));
        ASSERT_TRUE(file.open());
        std::ofstream(file.temporaryPath(), std::ios::binary | std::ios::trunc) << "half";
        // Dropped without commit: the old file stays and nothing is left beside it.
    }
    EXPECT_EQ(contents(at("book.xlsx")), "old");
    EXPECT_EQ(names(), std::set<std::string>{"book.xlsx"});
    AtomicFile file(at("book.xlsx"));
    ASSERT_TRUE(file.open());
    // Even one that makes the file anew under the same name.
    fs::remove(file.temporaryPath());
    std::ofstream(file.temporaryPath(), std::ios::binary) << "new book";
    ASSERT_TRUE(file.commit()) << file.error();
    EXPECT_EQ(contents(at("book.xlsx")), "new book");
    EXPECT_EQ(names(), std::set<std::string>{"book.xlsx"});

    // A new document never replaces one that appeared while it was written.
    AtomicFile fresh(at("new.xlsx"));
    ASSERT_TRUE(fresh.open());
    ASSERT_TRUE(fresh.write("mine"));
    put(at("new.xlsx"), "made meanwhile");
    EXPECT_FALSE(fresh.commitAsNew());
    EXPECT_EQ(fresh.errorNumber(), EEXIST);
    EXPECT_EQ(contents(at("new.xlsx")), "made meanwhile");
    EXPECT_EQ(names(), (std::set<std::string>{"book.xlsx", "new.xlsx"}));
    AtomicFile other(at("other.xlsx"));
    ASSERT_TRUE(other.open() && other.write("other") && other.commitAsNew()) << other.error();
    EXPECT_EQ(contents(at("other.xlsx")), "other");
}

// Saving through a link writes the file the link names, whether it exists yet or not, and
// leaves the link a link; a link that cannot lead to a file is refused and left alone.
TEST_F(AtomicFileTest, ALinkIsWrittenThroughAndStaysALink)
{
    fs::create_directory(at("real"));
    struct Case {
        std::string name;
        fs::path linkTo; // relative to the link's folder unless absolute
        bool targetExists;
        fs::path written; // the file that must end up holding the bytes
    };
    const Case cases[] = {
        {"to an existing file", "real/a.QEL", true, at("real/a.QEL")},
        {"to a file not made yet", "real/b.QEL", false, at("real/b.QEL")},
        {"absolute, to a file not made yet", at("real/c.QEL"), false, at("real/c.QEL")},
        {"through a second link", "hop.QEL", false, at("real/d.QEL")},
    };
    fs::create_symlink("real/d.QEL", at("hop.QEL"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.targetExists)
            put(c.written, "old");
        const fs::path link = at("link.QEL");
        fs::remove(link);
        fs::create_symlink(c.linkTo, link);
        EXPECT_EQ(writeFileAtomically(link, "new"), "");
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), c.linkTo);
        EXPECT_EQ(contents(c.written), "new");
    }
    EXPECT_TRUE(fs::is_symlink(at("hop.QEL")));
}

TEST_F(AtomicFileTest, ALinkIntoAMissingFolderOrALoopIsRefusedAndLeftAsItWas)
{
    fs::create_symlink("missing/t.QEL", at("lost.QEL"));
    EXPECT_EQ(writeFileAtomically(at("lost.QEL"), "new"),
              "The link points into a folder that does not exist: " + at("missing").string());
    fs::create_symlink("loop2.QEL", at("loop1.QEL"));
    fs::create_symlink("loop1.QEL", at("loop2.QEL"));
    EXPECT_EQ(writeFileAtomically(at("loop1.QEL"), "new"), std::strerror(ELOOP));
    EXPECT_TRUE(fs::is_symlink(at("lost.QEL")));
    EXPECT_TRUE(fs::is_symlink(at("loop1.QEL")));
    EXPECT_TRUE(fs::is_symlink(at("loop2.QEL")));
    EXPECT_EQ(names(), (std::set<std::string>{"lost.QEL", "loop1.QEL", "loop2.QEL"}));
}

TEST_F(AtomicFileTest, AFolderIsRefusedBeforeAnythingIsWritten)
{
    fs::create_directory(at("book.xlsx"));
    AtomicFile file(at("book.xlsx"));
    EXPECT_FALSE(file.open());
    EXPECT_EQ(file.error(), std::strerror(EISDIR));
    EXPECT_EQ(names(), std::set<std::string>{"book.xlsx"});
    EXPECT_TRUE(fs::is_directory(at("book.xlsx")));
}
