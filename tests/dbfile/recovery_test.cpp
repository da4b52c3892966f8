#include "dbfile/dbformat.h"
#include "dbfile/dbreader.h"
#include "dbfile/recovery.h"
#include "support/filesizelimit.h"
#include "support/sametable.h"
#include "support/tempfolder.h"
#include "table/cellstore.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using recovery::Recoverable;
using recovery::Session;

namespace {

class RecoveryTest : public ::testing::Test {
  protected:
    fs::path root() const { return temp.path() / "Recovery"; }
    fs::path aside() const { return temp.path() / "Recovery aside"; }
    fs::path tableFile() const { return temp.path() / "Contacts.QEL"; }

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

    static void save(const CellStore& store, const fs::path& file)
    {
        dbfile::WriteOptions o;
        o.password = std::string(dbfile::NoPasswordSentinel);
        ASSERT_TRUE(dbfile::writeDatabase(file, store, o).ok);
    }

    // A table file or copy as the next start reads it, with the table's password.
    static CellStore read(const fs::path& file)
    {
        CellStore s;
        dbfile::ReadOptions o;
        o.acceptPassword = [](const std::string& stored) { return stored == "S3cret"; };
        const dbfile::ReadResult r = dbfile::readDatabase(file, s, o);
        EXPECT_TRUE(r.opened()) << r.error;
        EXPECT_FALSE(r.damaged()) << r.damageReport("copy");
        return s;
    }

    // The table the next start gives back from `r`.
    static CellStore rebuilt(const Recoverable& r, recovery::ReplayResult* result = nullptr)
    {
        CellStore s = read(r.source());
        const recovery::ReplayResult replayed = r.replayChanges(s, nullptr);
        if (result != nullptr)
            *result = replayed;
        return s;
    }

    // A program that recorded `store`'s changes made by `edit` into `session`, then was killed.
    static void recordInto(Session& session, CellStore& store, const std::function<void(CellStore&)>& edit)
    {
        const int id = store.listen(eachChange([&](const TableChange& c) { session.record(store, c); }));
        edit(store);
        store.unlisten(id);
        session.flushChanges();
        session.drain();
    }

    recovery::Found find() const { return recovery::findRecoverable(root(), aside()); }

    TempFolder temp{"qelrecovery"};
};

std::string same(const CellStore& a, const CellStore& b)
{
    return tableDifference(a, b, {.empty = EmptyCells::AsStored});
}

} // namespace

// The copy is the table as it was when the copy began, however the table changes while the
// thread writes it, in the table's own scrambled format with its password line.
TEST_F(RecoveryTest, ACopyHoldsTheTableAsItWasWhenItBegan)
{
    auto session = Session::begin(root());
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->beginWithoutBase(""));
    CellStore store = table(20000);
    const CellStore atStart = store;
    ASSERT_TRUE(session->beginCopy(store, protectedFile()));
    store.setCell(1, 1, Cell{"changed after the copy began"});
    store.removeRecords(5, 100);
    store.insertColumn(1, 50, "new");
    // The window looks in on the copy now and then while it is written.
    std::optional<bool> finished;
    while (!finished) {
        finished = session->copyFinished();
        if (!finished) {
            ASSERT_FALSE(session->beginCopy(store, protectedFile())) << "a second copy while the first is written";
        }
    }
    ASSERT_TRUE(*finished);
    EXPECT_TRUE(session->hasBase());
    EXPECT_EQ(same(atStart, read(session->copyPath())), "");
    std::ifstream in(session->copyPath(), std::ios::binary);
    std::string head(3, '\0');
    in.read(head.data(), 3);
    EXPECT_NE(head, "#@#") << "the copy is scrambled as the table's file is";
    EXPECT_EQ(fs::status(session->folder()).permissions() & fs::perms::all, fs::perms::owner_all);
}

// A table opened from a file is safe from its first change, without any copy: the next start
// gives it back as the file plus the log. After a save the log starts again from the saved
// file, and the changes after the save are given back too.
TEST_F(RecoveryTest, ATableFromAFileIsItsFilePlusTheChangesSinceItsLastSave)
{
    CellStore store = table(300);
    save(store, tableFile());
    const fs::path file = tableFile();
    std::string folder;
    {
        auto session = Session::begin(root());
        ASSERT_TRUE(session);
        folder = session->folder().string();
        ASSERT_TRUE(session->beginFromFile(file.string(), nullptr));
        EXPECT_FALSE(session->wantsCopy()) << "the file is the base: no copy is needed";
        recordInto(*session, store, [](CellStore& s) { s.setCell(7, 2, Cell{"first change", 255, true}); });
        // Killed: the session goes without end().
    }
    recovery::Found found = find();
    ASSERT_EQ(found.recoverable.size(), 1U);
    Recoverable& r = found.recoverable[0];
    EXPECT_EQ(r.lock->folder().string(), folder);
    EXPECT_TRUE(r.baseIsFile);
    EXPECT_EQ(r.source(), file);
    EXPECT_EQ(r.info.file, file.string());
    EXPECT_EQ(r.fileState, Recoverable::FileState::Unchanged);
    EXPECT_EQ(same(store, rebuilt(r)), "");
    recovery::remove(r);

    auto session = Session::begin(root());
    ASSERT_TRUE(session->beginFromFile(file.string(), nullptr));
    recordInto(*session, store, [](CellStore& s) { s.setCell(1, 1, Cell{"before the save"}); });
    save(store, file);
    ASSERT_TRUE(session->beginFromFile(file.string(), nullptr)) << "the save";
    EXPECT_TRUE(find().recoverable.empty()) << "a running program's folder is not offered";
    recordInto(*session, store, [](CellStore& s) {
        s.addRow("after the save", 3);
        s.removeColumn(1);
    });
    session.reset();
    found = find();
    ASSERT_EQ(found.recoverable.size(), 1U);
    EXPECT_EQ(same(store, rebuilt(found.recoverable[0])), "");
}

// Saved, or opened and never changed: nothing is offered and the folder goes.
TEST_F(RecoveryTest, NothingIsOfferedWhenNothingWasLost)
{
    save(table(10), tableFile());
    for (const bool changedThenSaved : {false, true}) {
        SCOPED_TRACE(changedThenSaved ? "saved" : "never changed");
        CellStore store = table(10);
        {
            auto session = Session::begin(root());
            ASSERT_TRUE(session->beginFromFile(tableFile().string(), nullptr));
            if (changedThenSaved) {
                recordInto(*session, store, [](CellStore& s) { s.setCell(1, 1, Cell{"x"}); });
                save(store, tableFile());
                ASSERT_TRUE(session->beginFromFile(tableFile().string(), nullptr));
            }
        }
        const recovery::Found found = find();
        EXPECT_TRUE(found.recoverable.empty());
        EXPECT_TRUE(found.notes.empty());
        EXPECT_TRUE(fs::is_empty(root()));
    }
}

// The log was made against the file as it was: once another program changed or deleted the
// file, the log is not put on it. A copy made since needs no file; without one the user is
// told and the data is kept aside.
TEST_F(RecoveryTest, AFileChangedSinceIsNeverTheBaseOfItsLog)
{
    struct Case {
        const char* what;
        bool copyAfter;
        std::function<void(const fs::path&)> meanwhile;
        Recoverable::FileState state;
        const char* said;
    };
    const std::vector<Case> cases = {
        {"rewritten, same size", false, [](const fs::path& f) { save(table(31), f); }, Recoverable::FileState::Changed,
         "has been changed by another program"},
        {"deleted", false, [](const fs::path& f) { fs::remove(f); }, Recoverable::FileState::Deleted,
         "has been deleted"},
        {"rewritten, copy since", true, [](const fs::path& f) { save(table(31), f); }, Recoverable::FileState::Changed,
         nullptr},
        {"deleted, copy since", true, [](const fs::path& f) { fs::remove(f); }, Recoverable::FileState::Deleted,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root());
        fs::remove_all(aside());
        CellStore store = table(30);
        save(store, tableFile());
        {
            auto session = Session::begin(root());
            ASSERT_TRUE(session->beginFromFile(tableFile().string(), nullptr));
            recordInto(*session, store, [](CellStore& s) { s.setCell(2, 2, Cell{"mine"}); });
            if (c.copyAfter) {
                ASSERT_TRUE(session->beginCopy(store, protectedFile()));
                ASSERT_TRUE(session->finishCopy());
                recordInto(*session, store, [](CellStore& s) { s.setCell(3, 2, Cell{"after the copy"}); });
            }
        }
        c.meanwhile(tableFile());
        recovery::Found found = find();
        if (c.copyAfter) {
            ASSERT_EQ(found.recoverable.size(), 1U);
            EXPECT_FALSE(found.recoverable[0].baseIsFile);
            EXPECT_EQ(found.recoverable[0].fileState, c.state);
            EXPECT_EQ(same(store, rebuilt(found.recoverable[0])), "");
            continue;
        }
        EXPECT_TRUE(found.recoverable.empty());
        ASSERT_EQ(found.notes.size(), 1U);
        EXPECT_TRUE(found.notes[0].starts_with("The unsaved changes to " + tableFile().string() +
                                               " cannot be recovered: the file " + c.said +
                                               " since, and the changes were recorded against the file as it was."))
            << found.notes[0];
        EXPECT_EQ(std::distance(fs::directory_iterator(aside()), fs::directory_iterator()), 1);
    }
}

// A program killed while saving its table left the save's temporary file beside the table:
// the next start removes it, and only it, whatever becomes of the folder.
TEST_F(RecoveryTest, TheNextStartRemovesWhatAKilledSaveLeftBesideItsTable)
{
    const fs::path tables = temp.path() / "tables";
    fs::create_directories(tables);
    const fs::path file = tables / "Contacts.QEL";
    std::ofstream(file) << "the table as saved before";
    std::ofstream(tables / ".Contacts.QEL.Ab12Cd.qelsave") << "#@#\r\nhalf a save";
    std::ofstream(tables / "Contacts.QEL.Ab12Cd.qelsave") << "the user's";
    const fs::path folder = root() / "1-killed";
    fs::create_directories(folder);
    std::ofstream(folder / "table.json") << R"({"file":")" + file.string() +
                                                R"(","first":1,"fileBase":0,"size":0,"modified":0,"digest":""})";

    const recovery::Found found = find();
    EXPECT_TRUE(found.recoverable.empty());
    EXPECT_FALSE(fs::exists(tables / ".Contacts.QEL.Ab12Cd.qelsave"));
    EXPECT_TRUE(fs::exists(tables / "Contacts.QEL.Ab12Cd.qelsave"));
    EXPECT_TRUE(fs::exists(file));
}

// Damaged or foreign folders, and anything in them that is no regular file of ours, are moved
// aside with a paragraph for the user, never deleted and never followed; a copy cut off by a
// kill was never renamed into place and counts as no copy.
TEST_F(RecoveryTest, DamagedForeignAndCutOffFoldersAreHandledWithoutHarm)
{
    const auto leftBehind = [&](const std::string& name) {
        const fs::path folder = root() / name;
        fs::create_directories(folder);
        return folder;
    };
    const fs::path outside = temp.path() / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "precious.txt") << "not the program's";

    const fs::path badInfo = leftBehind("1-bad-info");
    std::ofstream(badInfo / "table.json") << "{not json";
    std::ofstream(badInfo / "table-1.QEL") << "x";
    const fs::path foreign = leftBehind("2-foreign");
    std::ofstream(foreign / "notes.txt") << "mine";
    const fs::path cutOff = leftBehind("3-cut-off");
    std::ofstream(cutOff / "table.json") << R"({"file":"","first":1,"fileBase":0,"size":0,"modified":0,"digest":""})";
    std::ofstream(cutOff / ".table-1.QEL.Ab12Cd.qelsave") << "#@#\r\npartial";
    const fs::path pipe = leftBehind("4-pipe");
    ASSERT_EQ(::mkfifo((pipe / "table.json").c_str(), 0600), 0);
    const fs::path linked = leftBehind("5-linked");
    std::ofstream(linked / "table.json") << R"({"file":"","first":1,"fileBase":0,"size":0,"modified":0,"digest":""})";
    fs::create_symlink("/dev/zero", linked / "changes-1.log");
    fs::create_symlink(outside, root() / "6-link-to-a-folder");
    const fs::path relative = leftBehind("7-relative-file");
    std::ofstream(relative / "table.json")
        << R"({"file":"passwd","first":1,"fileBase":1,"size":0,"modified":0,"digest":""})";
    std::ofstream(relative / "changes-1.log") << "QeL Desktop change log 2\nxx";

    const recovery::Found found = find();
    EXPECT_TRUE(found.recoverable.empty());
    ASSERT_EQ(found.notes.size(), 5U);
    const std::string hint = " Only the newest 5 folders in " + aside().string() +
                             " are kept; you may delete it there yourself once you no longer need it.";
    EXPECT_EQ(found.notes[0], "Recovery data in " + badInfo.string() +
                                  " could not be read (its description is missing or damaged); it was moved to " +
                                  (aside() / "1-bad-info").string() + "." + hint);
    EXPECT_TRUE(found.notes[1].starts_with("Recovery data in " + foreign.string() +
                                           " could not be read (it holds notes.txt, which this program did not put "
                                           "there); it was moved to "))
        << found.notes[1];
    for (const char* name : {"1-bad-info", "2-foreign", "4-pipe", "5-linked", "7-relative-file"})
        EXPECT_TRUE(fs::is_directory(aside() / name)) << name;
    EXPECT_TRUE(fs::exists(aside() / "1-bad-info" / "table-1.QEL"));
    EXPECT_FALSE(fs::exists(cutOff));
    EXPECT_TRUE(fs::is_symlink(root() / "6-link-to-a-folder")) << "a link is left alone";
    EXPECT_TRUE(fs::exists(outside / "precious.txt"));
    EXPECT_FALSE(fs::exists(outside / "lock"));
}

// A recovery root, or the aside root, that is a link is never used: it could lead the start
// to make, move or delete folders anywhere.
TEST_F(RecoveryTest, ALinkedRecoveryRootIsNeverUsed)
{
    const fs::path elsewhere = temp.path() / "elsewhere";
    fs::create_directories(elsewhere / "1-old");
    fs::create_directories(elsewhere / "2-foreign");
    std::ofstream(elsewhere / "2-foreign" / "notes.txt") << "mine";
    fs::create_symlink(elsewhere, root());
    std::string why;
    EXPECT_EQ(Session::begin(root(), &why), nullptr);
    EXPECT_EQ(why, root().string() + " is a link to another place");
    const recovery::Found found = find();
    EXPECT_TRUE(found.recoverable.empty() && found.notes.empty());
    EXPECT_TRUE(fs::exists(elsewhere / "1-old"));
    EXPECT_TRUE(fs::exists(elsewhere / "2-foreign" / "notes.txt"));
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 2);

    fs::remove(root());
    fs::create_directories(root() / "3-foreign");
    std::ofstream(root() / "3-foreign" / "notes.txt") << "mine";
    fs::create_symlink(elsewhere, aside());
    const recovery::Found again = find();
    ASSERT_EQ(again.notes.size(), 1U);
    EXPECT_EQ(again.notes[0], "Recovery data in " + (root() / "3-foreign").string() +
                                  " could not be read (it holds notes.txt, which this program did not put there) and "
                                  "could not be moved aside (" +
                                  aside().string() + " is a link to another place); it was left where it is.");
    EXPECT_TRUE(fs::exists(root() / "3-foreign" / "notes.txt"));
    EXPECT_FALSE(fs::exists(elsewhere / "3-foreign"));
}

// A folder that cannot be read (another user's, no permission) is named, not passed over in
// silence, and left where it is.
TEST_F(RecoveryTest, AnUnreadableFolderIsNamed)
{
    const fs::path folder = root() / "1-unreadable";
    // Its lock cannot be opened for writing, as in a folder of another user's (a test run as
    // root passes every permission, so the lock is a folder here).
    fs::create_directories(folder / "lock");
    const recovery::Found found = find();
    ASSERT_EQ(found.notes.size(), 1U);
    EXPECT_EQ(found.notes[0], "Recovery data in " + folder.string() +
                                  " cannot be read (no permission, or it belongs to another user); it was left "
                                  "where it is.");
    EXPECT_TRUE(fs::exists(folder / "lock"));
}

// Every folder put aside may hold a whole copy of a large table: only the newest few stay.
TEST_F(RecoveryTest, OnlyTheNewestFoldersAsideAreKept)
{
    for (int i = 1; i <= recovery::KeptAside + 3; ++i) {
        const fs::path folder = root() / ("f" + std::to_string(i));
        fs::create_directories(folder);
        std::ofstream(folder / "foreign.txt") << i;
        ASSERT_EQ(find().notes.size(), 1U);
    }
    std::vector<std::string> kept;
    for (const auto& e : fs::directory_iterator(aside()))
        kept.push_back(e.path().filename().string());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"f4", "f5", "f6", "f7", "f8"}));
}

// Copies begun at random moments of random editing, some stopped while they are written, the
// table saved now and then: what the next start rebuilds is always the table as it was.
TEST_F(RecoveryTest, RandomEditingCopiesAndSavesAlwaysRebuildTheTable)
{
    std::mt19937 random(20261213);
    const auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    for (int run = 0; run < 6; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        fs::remove_all(root());
        CellStore store = table(2000);
        save(store, tableFile());
        auto session = Session::begin(root());
        ASSERT_TRUE(session->beginFromFile(tableFile().string(), nullptr));
        const int rounds = pick(1, 10);
        for (int round = 0; round < rounds; ++round) {
            recordInto(*session, store, [&](CellStore& s) {
                for (int edit = pick(1, 30); edit > 0; --edit) {
                    const int r = pick(1, s.listCount());
                    switch (pick(0, 4)) {
                    case 0:
                        s.setCell(r, pick(1, s.columnCount()), Cell{"e" + std::to_string(pick(0, 999))});
                        break;
                    case 1:
                        s.addRow("new", r);
                        break;
                    case 2:
                        s.removeRecords(r, pick(1, 3));
                        break;
                    case 3:
                        s.setHeader(pick(1, s.columnCount()), "h" + std::to_string(round));
                        break;
                    default:
                        s = table(pick(5, 50)); // another table read in: the log cannot carry it
                        break;
                    }
                }
            });
            switch (pick(0, 5)) {
            case 0:
                save(store, tableFile());
                ASSERT_TRUE(session->beginFromFile(tableFile().string(), nullptr));
                break;
            case 1:
                ASSERT_TRUE(session->beginCopy(store, protectedFile()));
                session->stopCopy();
                break;
            case 2:
                if (session->wantsCopy() || pick(0, 1) == 0) {
                    ASSERT_TRUE(session->beginCopy(store, protectedFile()));
                    ASSERT_TRUE(session->finishCopy());
                }
                break;
            default:
                if (session->wantsCopy()) {
                    ASSERT_TRUE(session->beginCopy(store, protectedFile()));
                    ASSERT_TRUE(session->finishCopy());
                }
                break;
            }
        }
        const bool safe = session->hasBase() && !session->wantsCopy();
        session.reset(); // killed
        recovery::Found found = find();
        if (!safe)
            continue; // the last turn's change was waiting for a copy
        CellStore onDisk = read(tableFile());
        if (found.recoverable.empty()) {
            EXPECT_EQ(same(store, onDisk), "") << "nothing offered, yet the file is not the table";
            continue;
        }
        ASSERT_EQ(found.recoverable.size(), 1U);
        recovery::ReplayResult replayed;
        EXPECT_EQ(same(store, rebuilt(found.recoverable[0], &replayed)), "");
        EXPECT_FALSE(replayed.damaged);
    }
}

// When the disk refuses a copy or a log, the reason is kept for the user and nothing is left
// behind: no half copy, no empty log.
TEST_F(RecoveryTest, AWriteTheDiskRefusesIsReportedAndLeavesNothing)
{
    CellStore store = table(3000);
    save(store, tableFile());
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_IGN);
            limitFileSize(16 << 10);
            auto session = Session::begin(root());
            if (!session || !session->beginWithoutBase(tableFile().string()))
                std::exit(2);
            bool refused = true;
            for (int attempt = 0; attempt < 3; ++attempt) {
                if (session->beginCopy(store, protectedFile()))
                    refused = !session->finishCopy() && refused;
            }
            int numbered = 0;
            for (const auto& e : fs::directory_iterator(session->folder())) {
                const std::string name = e.path().filename().string();
                numbered += name != "lock" && name != "table.json" ? 1 : 0;
            }
            std::exit(refused && session->failure() == "the file size limit was reached" && numbered == 0 ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}
