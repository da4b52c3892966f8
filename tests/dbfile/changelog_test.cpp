#include "dbfile/changelog.h"
#include "dbfile/dbreader.h"
#include "dbfile/recovery.h"
#include "dbfile/sealedfile.h"
#include "support/sametable.h"
#include "support/tempfolder.h"
#include "table/cellpatch.h"
#include "table/cellstore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using recovery::ChangeLog;

namespace {

Cell randomCell(std::mt19937& rng)
{
    static const std::vector<std::string> texts = {"", "Ann", "Zürich", "a|b", "x\ty", "€ 12,50", "long text here"};
    return Cell{texts[rng() % texts.size()], rng() % 4 == 0 ? static_cast<Colour>(rng()) : 0, rng() % 3 == 0,
                rng() % 4 == 0, rng() % 5 == 0};
}

CellStore startingTable(std::mt19937& rng)
{
    CellStore s;
    s.setHeader(1, "First");
    s.appendColumn(80, "Second");
    s.appendColumn(120, "Third");
    s.addRows(30);
    for (int r = 1; r <= s.listCount(); ++r)
        for (int c = 1; c <= s.columnCount(); ++c)
            if (rng() % 2 == 0)
                s.setCell(r, c, randomCell(rng));
    return s;
}

// One edit of the kinds the program's commands make, at a random place.
void randomEdit(CellStore& s, std::mt19937& rng)
{
    const auto record = [&] { return 1 + static_cast<int>(rng() % static_cast<unsigned>(s.listCount())); };
    const auto column = [&] { return 1 + static_cast<int>(rng() % static_cast<unsigned>(s.columnCount())); };
    switch (rng() % 14) {
    case 0:
    case 1:
    case 2:
        s.setCell(record(), column(), randomCell(rng));
        break;
    case 3: {
        CellStore::RecordCells cells;
        for (int c = 1; c <= s.columnCount(); ++c)
            cells[c] = randomCell(rng);
        s.writeRecord(record(), cells);
        break;
    }
    case 4:
        s.addRow(randomCell(rng).Text, record());
        break;
    case 5:
        s.addRows(1 + static_cast<int>(rng() % 3));
        break;
    case 6:
        s.removeRecords(record(), 1 + static_cast<int>(rng() % 4));
        break;
    case 7:
        s.removeRecord(record());
        break;
    case 8:
        if (rng() % 6 == 0)
            s.clearRecords();
        break;
    case 9:
        s.insertColumn(column(), 40 + static_cast<int>(rng() % 100), "Inserted");
        break;
    case 10:
        s.removeColumn(column());
        break;
    case 11:
        s.setHeader(column(), rng() % 2 == 0 ? "Renamed" : "Ünïcode");
        break;
    case 12:
        s.setWidth(column(), static_cast<int>(rng() % 600));
        break;
    case 13: { // a batch, as Replace All and an import into the table make
        const CellStore::Batch batch(s);
        for (int i = 0; i < 5; ++i)
            s.setCell(record(), column(), randomCell(rng));
        break;
    }
    }
}

std::string fileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

class ChangeLogTest : public ::testing::Test {
  protected:
    // Edits `store` in turns, logging each turn as one entry; returns the table after each
    // entry (a turn whose edits changed nothing writes none).
    std::vector<CellStore> editInTurns(CellStore& store, ChangeLog& log, std::mt19937& rng, int turns)
    {
        const int id = store.subscribeEach([&](const TableChange& c) { log.record(store, c); });
        std::vector<CellStore> after;
        for (int t = 0; t < turns; ++t) {
            const int edits = 1 + static_cast<int>(rng() % 4);
            for (int e = 0; e < edits; ++e)
                randomEdit(store, rng);
            const std::size_t written = log.bytesWritten();
            log.flush();
            if (log.bytesWritten() != written)
                after.push_back(store);
        }
        store.unsubscribeEach(id);
        return after;
    }

    // A logged run: the table it began from, the table edited, and the table after each entry.
    struct Run {
        CellStore base;
        CellStore edited;
        std::vector<CellStore> after;

        const CellStore& afterEntries(int entries) const
        {
            return entries == 0 ? base : after[static_cast<std::size_t>(entries - 1)];
        }
    };
    Run loggedRun(unsigned seed, int turns)
    {
        std::mt19937 rng(seed);
        Run run;
        run.edited = startingTable(rng);
        run.base = run.edited;
        ChangeLog log;
        EXPECT_TRUE(log.start(logFile()));
        run.after = editInTurns(run.edited, log, rng, turns);
        EXPECT_FALSE(log.broken());
        return run;
    }

    fs::path logFile() const { return temp.path() / "changes-1.log"; }
    TempFolder temp{"qelchangelog"};
};

} // namespace

// Replaying the log over the table it began from gives exactly the table edited, for every
// kind of change, and a log cut at any byte gives the table as it was after the last whole
// entry before the cut: never a half-applied turn, never a crash.
TEST_F(ChangeLogTest, ReplayGivesTheEditedTableAndACutLogItsLastWholeEntry)
{
    std::mt19937 cuts(2026);
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const Run run = loggedRun(seed, 40);
        CellStore replayed = run.base;
        const recovery::ReplayResult whole = recovery::replay(logFile(), replayed);
        EXPECT_TRUE(whole.complete);
        EXPECT_EQ(whole.entries, static_cast<int>(run.after.size()));
        ASSERT_EQ(tableDifference(run.edited, replayed), "");

        const std::string bytes = fileBytes(logFile());
        for (int cut = 0; cut < 6; ++cut) {
            const std::size_t at = cuts() % bytes.size();
            writeBytes(logFile(), bytes.substr(0, at));
            CellStore partial = run.base;
            const recovery::ReplayResult r = recovery::replay(logFile(), partial);
            ASSERT_EQ(tableDifference(run.afterEntries(r.entries), partial), "") << "cut at byte " << at;
            EXPECT_LT(r.entries, static_cast<int>(run.after.size()));
        }
    }
}

// A flipped byte anywhere in an entry stops the replay before that entry.
TEST_F(ChangeLogTest, ADamagedEntryEndsTheReplay)
{
    const Run run = loggedRun(99, 3);
    const std::string bytes = fileBytes(logFile());
    for (std::size_t at = 0; at < bytes.size(); at += 7) {
        std::string damaged = bytes;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
        writeBytes(logFile(), damaged);
        CellStore replayed = run.base;
        const recovery::ReplayResult r = recovery::replay(logFile(), replayed);
        EXPECT_FALSE(r.complete) << "byte " << at;
        ASSERT_EQ(tableDifference(run.afterEntries(r.entries), replayed), "") << "byte " << at;
    }
}

// Another table in the store, records put in another order, or one turn's changes too large
// for an entry, cannot be logged: the log keeps the turns before, says it is broken, and a
// replay stops there.
TEST_F(ChangeLogTest, ChangesItCannotCarryBreakTheLog)
{
    struct Case {
        const char* what;
        std::function<void(CellStore&)> change;
    };
    const std::vector<Case> cases = {
        {"another table", [](CellStore& s) { s = CellStore(); }},
        {"records reordered",
         [](CellStore& s) {
             std::vector<int> reversed(static_cast<std::size_t>(s.listCount()));
             std::iota(reversed.rbegin(), reversed.rend(), 1);
             ASSERT_TRUE(s.reorderRecords(reversed));
         }},
        {"a huge batch",
         [](CellStore& s) {
             const CellStore::Batch batch(s);
             s.addRows(40000);
             const std::string text(250, 'x');
             for (int r = 1; r <= s.listCount(); ++r)
                 s.setCell(r, 1, Cell{text});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::mt19937 rng(5);
        CellStore store = startingTable(rng);
        const CellStore base = store;
        ChangeLog log;
        ASSERT_TRUE(log.start(logFile()));
        const int id = store.subscribeEach([&](const TableChange& change) { log.record(store, change); });
        store.setCell(2, 2, Cell{"kept"});
        log.flush();
        const CellStore beforeBreak = store;
        c.change(store);
        log.flush();
        store.setCell(1, 1, Cell{"after the break"});
        log.flush();
        store.unsubscribeEach(id);
        EXPECT_TRUE(log.broken());
        log.close();

        CellStore replayed = base;
        const recovery::ReplayResult r = recovery::replay(logFile(), replayed);
        EXPECT_FALSE(r.complete);
        EXPECT_EQ(tableDifference(beforeBreak, replayed), "");
    }
}

// The session level: copies are numbered, the logs follow them, a copy that was stopped or
// never finished leaves the chain intact, and the start gives back the table as it was left.
TEST_F(ChangeLogTest, TheLastWholeCopyAndTheLogsAfterItGiveBackTheTable)
{
    const fs::path root = temp.path() / "Recovery";
    auto session = recovery::Session::begin(root);
    ASSERT_TRUE(session);
    std::mt19937 rng(7);
    CellStore store = startingTable(rng);
    const int id = store.subscribeEach([&](const TableChange& c) { session->record(store, c); });
    dbfile::WriteOptions options;
    options.password = "S3cret";
    ASSERT_TRUE(session->describe(recovery::describeFile("")));
    ASSERT_TRUE(session->snapshot(store, options));
    for (int i = 0; i < 20; ++i)
        randomEdit(store, rng);
    session->flushChanges();
    ASSERT_TRUE(session->finishSnapshot());
    EXPECT_FALSE(session->wantsSnapshot());
    ASSERT_TRUE(session->snapshot(store, options));
    for (int i = 0; i < 20; ++i)
        randomEdit(store, rng);
    session->flushChanges();
    session->stopSnapshot(); // killed before it was whole: the first copy and both logs carry on
    for (int i = 0; i < 20; ++i)
        randomEdit(store, rng);
    session->flushChanges();
    store.unsubscribeEach(id);
    session.reset(); // the program ends as a killed one does

    recovery::Found found = recovery::findRecoverable(root, temp.path() / "aside");
    ASSERT_EQ(found.recoverable.size(), 1U);
    EXPECT_TRUE(found.movedAside.empty());
    const recovery::Recoverable& left = found.recoverable[0];
    EXPECT_EQ(left.generation, 1);
    CellStore recovered;
    dbfile::ReadOptions read;
    read.acceptPassword = [](const std::string& stored) { return stored == "S3cret"; };
    ASSERT_TRUE(dbfile::readDatabase(left.snapshot(), recovered, read).opened());
    EXPECT_TRUE(left.replayChanges(recovered, nullptr));
    EXPECT_EQ(tableDifference(store, recovered, {.empty = EmptyCells::AsStored}), "");
}

// An encrypted table's log is sealed with its key: nothing of its texts on disk, and it
// replays with that key only; an entry moved from its place ends the replay there.
TEST_F(ChangeLogTest, AnEncryptedTablesLogIsSealedWithItsKey)
{
    const auto key = dbfile::SealKey::create("S3cret", dbfile::KdfLimits::minimum());
    const auto otherKey = dbfile::SealKey::create("S3cret", dbfile::KdfLimits::minimum());
    ASSERT_TRUE(key && otherKey);
    std::mt19937 rng(11);
    CellStore store = startingTable(rng);
    const CellStore base = store;
    ChangeLog log;
    ASSERT_TRUE(log.start(logFile(), key));
    const int id = store.subscribeEach([&](const TableChange& c) { log.record(store, c); });
    store.setCell(1, 1, Cell{"Confidential salary 98765"});
    log.flush();
    store.setHeader(2, "Secret caption");
    log.flush();
    store.unsubscribeEach(id);
    log.close();

    const std::string bytes = fileBytes(logFile());
    for (const std::string plain : {"Confidential", "98765", "Secret caption", "S3cret"})
        EXPECT_EQ(bytes.find(plain), std::string::npos) << plain;

    CellStore replayed = base;
    EXPECT_TRUE(recovery::replay(logFile(), replayed, key).complete);
    EXPECT_EQ(tableDifference(store, replayed), "");
    for (const auto& wrong : {otherKey, std::shared_ptr<const dbfile::SealKey>()}) {
        CellStore refused = base;
        const recovery::ReplayResult r = recovery::replay(logFile(), refused, wrong);
        EXPECT_EQ(r.entries, 0);
        EXPECT_EQ(tableDifference(base, refused), "");
    }

    // The second entry put first: its seal names the second place, so nothing is applied.
    const std::size_t headerSize = std::string_view("QeL Desktop sealed change log 1\n").size() + 4;
    const auto entryEnd = [&](std::size_t at) {
        const auto size = static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8U |
                          static_cast<unsigned char>(bytes[at + 2]) << 16U;
        return at + 8 + size;
    };
    const std::size_t second = entryEnd(headerSize);
    const std::string swapped =
        bytes.substr(0, headerSize) + bytes.substr(second) + bytes.substr(headerSize, second - headerSize);
    writeBytes(logFile(), swapped);
    CellStore moved = base;
    EXPECT_EQ(recovery::replay(logFile(), moved, key).entries, 0);
    EXPECT_EQ(tableDifference(base, moved), "");
}
