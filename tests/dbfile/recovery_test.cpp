#include "dbfile/dbreader.h"
#include "dbfile/recovery.h"
#include "support/sametable.h"
#include "support/tempfolder.h"
#include "table/cellstore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <random>
#include <string>

namespace fs = std::filesystem;
using recovery::Session;

namespace {

class RecoveryTest : public ::testing::Test {
  protected:
    fs::path root() const { return temp.path() / "Recovery"; }
    fs::path aside() const { return temp.path() / "Recovery aside"; }

    static CellStore table(int records)
    {
        CellStore s;
        s.setHeader(1, "Name");
        s.appendColumn(90, "Zürich");
        s.addRows(records - 1);
        for (int r = 1; r <= records; ++r)
            s.setCell(r, 1 + r % 2, Cell{"text " + std::to_string(r), static_cast<Colour>(r * 97), r % 3 == 0});
        return s;
    }

    static dbfile::WriteOptions protectedFile()
    {
        dbfile::WriteOptions o;
        o.password = "S3cret";
        return o;
    }

    // The copy as the next start reads it, with the table's password.
    static CellStore readCopy(const fs::path& file)
    {
        CellStore s;
        dbfile::ReadOptions o;
        o.acceptPassword = [](const std::string& stored) { return stored == "S3cret"; };
        const dbfile::ReadResult r = dbfile::readDatabase(file, s, o);
        EXPECT_TRUE(r.opened()) << r.error;
        EXPECT_FALSE(r.damaged()) << r.damageReport("copy");
        return s;
    }

    TempFolder temp{"qelrecovery"};
};

} // namespace

// The copy is the table as it was when the copy began, however it changes meanwhile, in
// the table's own scrambled format with its password line.
TEST_F(RecoveryTest, ACopyHoldsTheTableAsItWasWhenItBegan)
{
    auto session = Session::begin(root());
    ASSERT_TRUE(session);
    CellStore store = table(20000);
    const CellStore atStart = store;
    ASSERT_TRUE(session->snapshot(store, protectedFile()));
    EXPECT_FALSE(session->snapshot(store, protectedFile())) << "a second copy while the first is written";
    store.setCell(1, 1, Cell{"changed after the copy began"});
    store.removeRecords(5, 100);
    ASSERT_TRUE(session->finishSnapshot());
    EXPECT_EQ(tableDifference(atStart, readCopy(session->snapshotPath()), {.empty = EmptyCells::AsStored}), "");
    std::ifstream in(session->snapshotPath(), std::ios::binary);
    std::string head(3, '\0');
    in.read(head.data(), 3);
    EXPECT_NE(head, "#@#") << "the copy is scrambled as the table's file is";
    EXPECT_EQ(fs::status(session->folder()).permissions() & fs::perms::all, fs::perms::owner_all);
}

// A running program's folder is never offered; one whose program ended without a clean end
// is, with what the user needs to decide; a clean end and a discarded copy leave nothing.
TEST_F(RecoveryTest, OnlyCopiesOfProgramsThatEndedUncleanlyAreOffered)
{
    const fs::path file = temp.path() / "Contacts.QEL";
    std::ofstream(file) << "as opened";
    auto running = Session::begin(root());
    auto crashed = Session::begin(root());
    auto saved = Session::begin(root());
    auto clean = Session::begin(root());
    ASSERT_TRUE(running && crashed && saved && clean);
    const CellStore store = table(50);
    for (Session* s : {running.get(), crashed.get(), saved.get(), clean.get()}) {
        ASSERT_TRUE(s->describe(recovery::describeFile(file.string())));
        ASSERT_TRUE(s->snapshot(store, protectedFile()));
        ASSERT_TRUE(s->finishSnapshot());
    }
    saved->discard();
    clean->end();
    const fs::path crashedFolder = crashed->folder();
    crashed.reset(); // its lock goes as a killed program's does
    saved.reset();
    clean.reset();

    recovery::Found found = recovery::findRecoverable(root(), aside());
    ASSERT_EQ(found.recoverable.size(), 1U);
    EXPECT_TRUE(found.movedAside.empty());
    recovery::Recoverable& r = found.recoverable[0];
    EXPECT_EQ(r.lock->folder(), crashedFolder);
    EXPECT_EQ(r.info.file, file.string());
    EXPECT_FALSE(r.fileChangedSince);
    EXPECT_EQ(tableDifference(store, readCopy(r.snapshot()), {.empty = EmptyCells::AsStored}), "");
    // While one start decides, another does not see the copy.
    EXPECT_TRUE(recovery::findRecoverable(root(), aside()).recoverable.empty());
    // The folders of the saved and the clean ones are gone; the running one's stays.
    std::size_t folders = 0;
    for (const auto& e : fs::directory_iterator(root()))
        folders += e.is_directory() ? 1 : 0;
    EXPECT_EQ(folders, 2U);

    r.lock.reset();
    std::ofstream(file, std::ios::app) << " and written by another program";
    found = recovery::findRecoverable(root(), aside());
    ASSERT_EQ(found.recoverable.size(), 1U);
    EXPECT_TRUE(found.recoverable[0].fileChangedSince);
    recovery::remove(found.recoverable[0]);
    EXPECT_FALSE(fs::exists(crashedFolder));
    EXPECT_TRUE(recovery::findRecoverable(root(), aside()).recoverable.empty());
}

// Damaged or foreign folders are moved aside with a sentence for the user, never deleted;
// a copy cut off by a kill was never renamed into place and counts as no copy.
TEST_F(RecoveryTest, DamagedForeignAndCutOffCopiesAreHandledWithoutHarm)
{
    const auto leftBehind = [&](const std::string& name) {
        const fs::path folder = root() / name;
        fs::create_directories(folder);
        return folder;
    };
    const fs::path badInfo = leftBehind("1-bad-info");
    std::ofstream(badInfo / "table.json") << "{not json";
    std::ofstream(badInfo / "table-1.QEL") << "x";
    const fs::path foreign = leftBehind("2-foreign");
    std::ofstream(foreign / "notes.txt") << "mine";
    const fs::path cutOff = leftBehind("3-cut-off");
    std::ofstream(cutOff / "table.json") << R"({"file":"","size":0,"modified":0})";
    std::ofstream(cutOff / ".table-1.QEL.Ab12Cd.qelsave") << "#@#\r\npartial";

    const recovery::Found found = recovery::findRecoverable(root(), aside());
    EXPECT_TRUE(found.recoverable.empty());
    ASSERT_EQ(found.movedAside.size(), 2U);
    EXPECT_EQ(found.movedAside[0], "Recovery data in " + badInfo.string() + " could not be read; it was moved to " +
                                       (aside() / "1-bad-info").string() + ".");
    EXPECT_TRUE(fs::exists(aside() / "1-bad-info" / "table-1.QEL"));
    EXPECT_TRUE(fs::exists(aside() / "2-foreign" / "notes.txt"));
    EXPECT_FALSE(fs::exists(cutOff));
}

// Copies begun at random moments of random editing, some killed while they are written:
// the copy on disk is always whole, and it is the table as it was when the last copy that
// finished began.
TEST_F(RecoveryTest, AKilledCopyLeavesTheLastWholeOne)
{
    std::mt19937 random(20261213);
    const auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    auto session = Session::begin(root());
    ASSERT_TRUE(session);
    CellStore store = table(3000);
    std::optional<CellStore> lastWhole;
    for (int round = 0; round < 12; ++round) {
        for (int edit = pick(1, 40); edit > 0; --edit) {
            const int r = pick(1, store.listCount());
            switch (pick(0, 3)) {
            case 0:
                store.setCell(r, pick(1, store.columnCount()), Cell{"e" + std::to_string(pick(0, 999))});
                break;
            case 1:
                store.addRow("new", r);
                break;
            case 2:
                store.removeRecords(r, pick(1, 3));
                break;
            default:
                store.setHeader(pick(1, store.columnCount()), "h" + std::to_string(round));
                break;
            }
        }
        const CellStore atStart = store;
        ASSERT_TRUE(session->snapshot(store, protectedFile()));
        SCOPED_TRACE("round " + std::to_string(round));
        switch (pick(0, 3)) {
        case 0: // the copy is killed while it is written, or just after it finished
            session->stopSnapshot();
            if (const std::optional<int> newest = recovery::newestCopy(session->folder())) {
                const CellStore copy = readCopy(recovery::copyPath(session->folder(), *newest));
                const bool isNew = tableDifference(atStart, copy, {.empty = EmptyCells::AsStored}).empty();
                ASSERT_TRUE(isNew ||
                            (lastWhole && tableDifference(*lastWhole, copy, {.empty = EmptyCells::AsStored}).empty()));
                if (isNew)
                    lastWhole = atStart;
            } else {
                ASSERT_FALSE(lastWhole.has_value());
            }
            break;
        case 1: // the table was saved: nothing is left to lose
            session->discard();
            lastWhole.reset();
            ASSERT_FALSE(recovery::newestCopy(session->folder()).has_value());
            break;
        default:
            ASSERT_TRUE(session->finishSnapshot());
            lastWhole = atStart;
            ASSERT_EQ(tableDifference(atStart, readCopy(session->snapshotPath()), {.empty = EmptyCells::AsStored}), "");
        }
    }
}
