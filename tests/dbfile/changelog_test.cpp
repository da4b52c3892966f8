#include "dbfile/changelog.h"
#include "dbfile/dbreader.h"
#include "dbfile/logentries.h"
#include "dbfile/recovery.h"
#include "dbfile/scrambler.h"
#include "dbfile/sealedfile.h"
#include "support/filesizelimit.h"
#include "support/sametable.h"
#include "support/tempfolder.h"
#include "table/cellpatch.h"
#include "table/cellstore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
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
    switch (rng() % 15) {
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
    case 14: { // a sort, now and then inside a batch with edits around it
        std::vector<int> order(static_cast<std::size_t>(s.listCount()));
        std::iota(order.begin(), order.end(), 1);
        std::shuffle(order.begin(), order.end(), rng);
        std::optional<CellStore::Batch> batch;
        if (rng() % 2 == 0)
            batch.emplace(s);
        s.setCell(record(), column(), randomCell(rng));
        s.reorderRecords(order);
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

constexpr std::string_view kPlainHeader = "QeL Desktop change log 2\n";
constexpr std::string_view kSealedHeader = "QeL Desktop sealed change log 2\n";
constexpr std::size_t kSealedHeaderSize = kSealedHeader.size() + 4; // and the log's id

std::uint32_t u32At(const std::string& bytes, std::size_t at)
{
    std::uint32_t v = 0;
    for (std::size_t i = 4; i > 0; --i)
        v = (v << 8U) | static_cast<unsigned char>(bytes[at + i - 1]);
    return v;
}

// Where each whole entry of a log ends, from the sizes in their heads.
std::vector<std::size_t> entryEnds(const std::string& bytes, std::size_t headerSize)
{
    std::vector<std::size_t> ends;
    for (std::size_t at = headerSize; at + 8 <= bytes.size();) {
        at += 8 + u32At(bytes, at);
        if (at > bytes.size())
            break;
        ends.push_back(at);
    }
    return ends;
}

std::int64_t millisecondsNow()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Runs `checks` in a child process, stopped if it hangs; they give what failed, or nothing.
void expectInChild(const std::function<std::string()>& checks)
{
    EXPECT_EXIT(
        {
            alarm(20);
            const std::string failed = checks();
            std::fprintf(stderr, "%s\n", failed.c_str());
            std::_Exit(failed.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The most the process has held in memory so far, in bytes.
long peakMemory()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss * 1024L;
}

class ChangeLogTest : public ::testing::Test {
  protected:
    // Edits `store` in turns, logging each turn as one entry; returns the table after each
    // entry (a turn whose edits changed nothing writes none).
    std::vector<CellStore> editInTurns(CellStore& store, ChangeLog& log, std::mt19937& rng, int turns)
    {
        const int id = store.listen(eachChange([&](const TableChange& c) { log.record(store, c); }));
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
        store.unlisten(id);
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

    // Three turns over `base`, each a different kind of change, logged: the table after each
    // entry and the clock's readings around each flush.
    struct ThreeTurns {
        CellStore base;
        std::vector<CellStore> after;
        std::vector<std::pair<std::int64_t, std::int64_t>> flushedBetween;
    };
    ThreeTurns threeTurns(const std::shared_ptr<const dbfile::SealKey>& key = nullptr)
    {
        std::mt19937 rng(3);
        ThreeTurns t;
        CellStore store = startingTable(rng);
        t.base = store;
        ChangeLog log;
        EXPECT_TRUE(log.start(logFile(), key));
        const int id = store.listen(eachChange([&](const TableChange& c) { log.record(store, c); }));
        const std::vector<std::function<void()>> turns = {
            [&] { store.setCell(1, 1, Cell{"first"}); },
            [&] {
                store.addRow("second", 2);
                store.setHeader(3, "Second");
            },
            [&] { store.removeRecords(5, 3); },
        };
        for (const auto& turn : turns) {
            std::this_thread::sleep_for(std::chrono::milliseconds(3)); // so that each entry has its own time
            const std::int64_t before = millisecondsNow();
            turn();
            log.flush();
            t.flushedBetween.emplace_back(before, millisecondsNow());
            t.after.push_back(store);
        }
        store.unlisten(id);
        log.drain();
        EXPECT_EQ(log.bytesWritten(), fs::file_size(logFile()));
        return t;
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
        EXPECT_FALSE(whole.damaged);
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
            EXPECT_NE(r.complete, r.damaged) << "cut at byte " << at; // whole up to an entry's end, else torn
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
        EXPECT_TRUE(r.damaged) << "byte " << at;
        ASSERT_EQ(tableDifference(run.afterEntries(r.entries), replayed), "") << "byte " << at;
    }
}

// Another table in the store, or one turn's changes too large for an entry, cannot be
// logged: the log keeps the turns before, says it is broken (though the disk took every
// entry), and a replay stops there, at the break rather than at damage.
TEST_F(ChangeLogTest, ChangesItCannotCarryBreakTheLog)
{
    struct Case {
        const char* what;
        std::function<void(CellStore&)> change;
    };
    const std::vector<Case> cases = {
        {"another table", [](CellStore& s) { s = CellStore(); }},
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
        const int id = store.listen(eachChange([&](const TableChange& change) { log.record(store, change); }));
        store.setCell(2, 2, Cell{"kept"});
        log.flush();
        const CellStore beforeBreak = store;
        c.change(store);
        log.flush();
        store.setCell(1, 1, Cell{"after the break"});
        log.flush();
        store.unlisten(id);
        EXPECT_TRUE(log.broken());
        log.drain();
        EXPECT_EQ(log.failure(), std::nullopt);
        log.close();

        CellStore replayed = base;
        const recovery::ReplayResult r = recovery::replay(logFile(), replayed);
        EXPECT_FALSE(r.complete);
        EXPECT_FALSE(r.damaged);
        EXPECT_EQ(r.entries, 1);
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
    const int id = store.listen(eachChange([&](const TableChange& c) { session->record(store, c); }));
    dbfile::WriteOptions options;
    options.password = "S3cret";
    ASSERT_TRUE(session->beginWithoutBase(""));
    ASSERT_TRUE(session->beginCopy(store, options));
    for (int i = 0; i < 20; ++i)
        randomEdit(store, rng);
    session->flushChanges();
    ASSERT_TRUE(session->finishCopy());
    EXPECT_FALSE(session->wantsCopy());
    ASSERT_TRUE(session->beginCopy(store, options));
    for (int i = 0; i < 20; ++i)
        randomEdit(store, rng);
    session->flushChanges();
    session->stopCopy(); // stopped before it was whole: the first copy and both logs carry on
    for (int i = 0; i < 20; ++i)
        randomEdit(store, rng);
    session->flushChanges();
    store.unlisten(id);
    session.reset(); // the program ends as a killed one does

    recovery::Found found = recovery::findRecoverable(root, temp.path() / "aside");
    ASSERT_EQ(found.recoverable.size(), 1U);
    EXPECT_TRUE(found.notes.empty());
    const recovery::Recoverable& left = found.recoverable[0];
    EXPECT_EQ(left.base, 1);
    EXPECT_FALSE(left.baseIsFile);
    CellStore recovered;
    dbfile::ReadOptions read;
    read.acceptPassword = [](const std::string& stored) { return stored == "S3cret"; };
    ASSERT_TRUE(dbfile::readDatabase(left.source(), recovered, read).opened());
    EXPECT_TRUE(left.replayChanges(recovered, nullptr).complete);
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
    const int id = store.listen(eachChange([&](const TableChange& c) { log.record(store, c); }));
    store.setCell(1, 1, Cell{"Confidential salary 98765"});
    log.flush();
    store.setHeader(2, "Secret caption");
    log.flush();
    store.unlisten(id);
    log.drain();
    log.close();

    const std::string bytes = fileBytes(logFile());
    EXPECT_TRUE(bytes.starts_with(kSealedHeader));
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
    const std::size_t headerSize = kSealedHeaderSize;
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

// Whatever is wrong after an entry, the replay gives the table after the last whole one, says
// it is damaged, and gives that entry's time; a log that ends cleanly is not damaged.
TEST_F(ChangeLogTest, EachKindOfDamageEndsTheReplayAfterTheLastWholeEntry)
{
    const ThreeTurns t = threeTurns();
    const std::string bytes = fileBytes(logFile());
    ASSERT_TRUE(bytes.starts_with(kPlainHeader));
    const std::vector<std::size_t> ends = entryEnds(bytes, kPlainHeader.size());
    ASSERT_EQ(ends.size(), 3U);
    ASSERT_EQ(ends[2], bytes.size());
    const std::size_t second = ends[0]; // where the second entry begins
    using Damage = std::function<std::string(std::string)>;
    const auto flip = [](std::size_t at) -> Damage {
        return [at](std::string b) {
            b[at] = static_cast<char>(b[at] ^ 0x20);
            return b;
        };
    };
    const auto cut = [](std::size_t at) -> Damage { return [at](const std::string& b) { return b.substr(0, at); }; };
    const auto append = [](std::string more) -> Damage { return [more](const std::string& b) { return b + more; }; };
    struct Case {
        const char* what;
        Damage damage;
        int entries;
        bool damaged;
    };
    const std::vector<Case> cases = {
        {"as written", cut(bytes.size()), 3, false},
        {"the header alone", cut(kPlainHeader.size()), 0, false},
        {"a byte of the second entry's payload flipped", flip(second + 12), 1, true},
        {"the second entry's checksum changed", flip(second + 5), 1, true},
        {"the last entry cut short", cut(bytes.size() - 1), 2, true},
        {"the last entry's head alone", cut(ends[1] + 8), 2, true},
        {"half a head after the second entry", cut(ends[1] + 3), 2, true},
        {"bytes after the last entry", append("xyz"), 3, true},
        {"zeros after the last entry", append(std::string(40, '\0')), 3, true},
        {"an entry of size zero after the first", [second](std::string b) { return b.insert(second, 8, '\0'); }, 1,
         true},
        {"a size past the end of the file",
         [second](std::string b) {
             std::string size;
             recovery::putU32(size, 0x7FFFFFF0U);
             return b.replace(second, 4, size);
         },
         1, true},
        {"the header cut short", cut(10), 0, true},
        {"an empty file", cut(0), 0, true},
        {"a log of a version to come", [](std::string b) { return b.replace(kPlainHeader.size() - 2, 1, "3"); }, 0,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(logFile(), c.damage(bytes));
        CellStore replayed = t.base;
        const recovery::ReplayResult r = recovery::replay(logFile(), replayed);
        EXPECT_EQ(r.entries, c.entries);
        EXPECT_EQ(r.damaged, c.damaged);
        EXPECT_EQ(r.complete, !c.damaged);
        const auto applied = static_cast<std::size_t>(r.entries);
        EXPECT_EQ(tableDifference(applied == 0 ? t.base : t.after[applied - 1], replayed), "");
        if (applied == 0) {
            EXPECT_EQ(r.lastTime, 0);
        } else {
            EXPECT_GE(r.lastTime, t.flushedBetween[applied - 1].first);
            EXPECT_LE(r.lastTime, t.flushedBetween[applied - 1].second);
        }
    }
}

// Each entry carries the time it was recorded, sealed or scrambled with it: a replay tells the
// time of the last entry it applied, and the times rise from entry to entry.
TEST_F(ChangeLogTest, EachEntryCarriesTheTimeItWasRecorded)
{
    const auto key = dbfile::SealKey::create("S3cret", dbfile::KdfLimits::minimum());
    ASSERT_TRUE(key);
    for (const auto& k : {std::shared_ptr<const dbfile::SealKey>(), key}) {
        SCOPED_TRACE(k ? "sealed" : "scrambled");
        const ThreeTurns t = threeTurns(k);
        const std::string bytes = fileBytes(logFile());
        const std::vector<std::size_t> ends = entryEnds(bytes, k ? kSealedHeaderSize : kPlainHeader.size());
        ASSERT_EQ(ends.size(), 3U);
        std::int64_t previous = 0;
        for (std::size_t n = 1; n <= ends.size(); ++n) {
            writeBytes(logFile(), bytes.substr(0, ends[n - 1]));
            CellStore replayed = t.base;
            const recovery::ReplayResult r = recovery::replay(logFile(), replayed, k);
            ASSERT_EQ(r.entries, static_cast<int>(n));
            EXPECT_TRUE(r.complete);
            EXPECT_GE(r.lastTime, t.flushedBetween[n - 1].first) << "entry " << n;
            EXPECT_LE(r.lastTime, t.flushedBetween[n - 1].second) << "entry " << n;
            EXPECT_GT(r.lastTime, previous) << "entry " << n;
            previous = r.lastTime;
        }
    }
}

// A log written before entries carried their times still replays, with no time to tell.
TEST_F(ChangeLogTest, AVersion1LogStillReplays)
{
    const Run run = loggedRun(21, 25);
    const std::string bytes = fileBytes(logFile());
    const dbfile::Scrambler scrambler(dbfile::Key::Database);
    std::string older = "QeL Desktop change log 1\n";
    std::size_t at = kPlainHeader.size();
    for (const std::size_t end : entryEnds(bytes, at)) {
        std::string payload = bytes.substr(at + 8, end - at - 8);
        scrambler.apply(payload.data(), payload.size(), 0);
        std::string ops = payload.substr(8); // its time taken out
        scrambler.apply(ops.data(), ops.size(), 0);
        recovery::putU32(older, static_cast<std::uint32_t>(ops.size()));
        recovery::putU32(older, recovery::checksum(ops));
        older += ops;
        at = end;
    }
    ASSERT_EQ(at, bytes.size());
    writeBytes(logFile(), older);

    CellStore replayed = run.base;
    const recovery::ReplayResult r = recovery::replay(logFile(), replayed);
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.entries, static_cast<int>(run.after.size()));
    EXPECT_EQ(r.lastTime, 0);
    EXPECT_EQ(tableDifference(run.edited, replayed), "");
}

// An entry larger than any the log writes is damage and is not read, though its checksum and
// ops are good; the largest it writes is read.
TEST_F(ChangeLogTest, AnEntryLargerThanAnyWrittenIsDamage)
{
    const auto key = dbfile::SealKey::create("S3cret", dbfile::KdfLimits::minimum());
    ASSERT_TRUE(key);
    // One cell set whose text fills the ops to `size`: op, record, column, text length, colour, flags.
    const auto oneCell = [](std::size_t size) {
        std::string ops(1, static_cast<char>(recovery::Op::CellSet));
        recovery::putU32(ops, 2);
        ops.push_back(1);
        recovery::putU32(ops, static_cast<std::uint32_t>(size - 15));
        ops.append(size - 15, 'x');
        recovery::putU32(ops, 0);
        ops.push_back(0);
        return ops;
    };
    struct Case {
        bool sealed;
        std::size_t opsSize;
        bool read;
    };
    for (const Case c : {Case{false, ChangeLog::MaxEntryBytes, true}, Case{false, ChangeLog::MaxEntryBytes + 1, false},
                         Case{true, ChangeLog::MaxEntryBytes, true}, Case{true, ChangeLog::MaxEntryBytes + 1, false}}) {
        SCOPED_TRACE(std::string(c.sealed ? "sealed" : "scrambled") + " ops of " + std::to_string(c.opsSize));
        std::string log(c.sealed ? kSealedHeader : kPlainHeader);
        if (c.sealed)
            recovery::putU32(log, 77);
        log += recovery::makeEntry({c.sealed ? key.get() : nullptr, 77, 0}, 1234, oneCell(c.opsSize));
        writeBytes(logFile(), log);
        CellStore replayed;
        replayed.addRows(2);
        const recovery::ReplayResult r = recovery::replay(logFile(), replayed, c.sealed ? key : nullptr);
        EXPECT_EQ(r.entries, c.read ? 1 : 0);
        EXPECT_EQ(r.damaged, !c.read);
        EXPECT_EQ(replayed.cell(2, 1).Text.size(), c.read ? c.opsSize - 15 : 0);
    }
}

// An entry whose checksum is good but whose ops do not all apply (a hostile log, or one a
// faulty writer made) is damage and leaves nothing of itself in the table: neither the ops
// before the one refused nor records it only promised.
TEST_F(ChangeLogTest, AnEntryWhoseOpsDoNotAllApplyLeavesNothingBehind)
{
    const auto cellSet = [](std::string& ops, std::uint32_t record, std::string_view text) {
        ops.push_back(static_cast<char>(recovery::Op::CellSet));
        recovery::putU32(ops, record);
        ops.push_back(1);
        recovery::putU32(ops, static_cast<std::uint32_t>(text.size()));
        ops.append(text);
        recovery::putU32(ops, 0);
        ops.push_back(0);
    };
    std::string good;
    cellSet(good, 1, "first");
    std::string refusedLater; // a cell set, then one outside the table
    cellSet(refusedLater, 2, "half");
    cellSet(refusedLater, 99, "outside");
    std::string promised(1, static_cast<char>(recovery::Op::RecordsInserted)); // records it does not hold
    recovery::putU32(promised, 4);                                             // after the table's last
    recovery::putU32(promised, 400000);
    for (const std::string& bad : {refusedLater, promised}) {
        std::string log(kPlainHeader);
        log += recovery::makeEntry({nullptr, 0, 0}, 1000, good);
        log += recovery::makeEntry({nullptr, 0, 1}, 2000, bad);
        writeBytes(logFile(), log);
        CellStore replayed;
        replayed.addRows(2);
        const int records = replayed.listCount();
        const recovery::ReplayResult r = recovery::replay(logFile(), replayed);
        EXPECT_EQ(r.entries, 1);
        EXPECT_EQ(r.lastTime, 1000);
        EXPECT_TRUE(r.damaged);
        EXPECT_EQ(replayed.cell(1, 1).Text, "first");
        EXPECT_EQ(replayed.cell(2, 1).Text, "");
        EXPECT_EQ(replayed.listCount(), records);
    }
}

// Only a regular file at the very name is read as a log: a pipe, a device, a folder or a link
// (even to a good log) apply nothing and are damage, and a huge sparse log ends at its first
// entry; each at once and in little memory (in a child, stopped if it hangs).
TEST_F(ChangeLogTest, OnlyARegularFileIsReadAndNeverWhole)
{
    const ThreeTurns t = threeTurns();
    const fs::path good = temp.path() / "good.log";
    fs::rename(logFile(), good);
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    const std::vector<Case> cases = {
        {"a pipe", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        {"a link to a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
        {"a link to a good log", [&](const fs::path& p) { fs::create_symlink(good, p); }},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
        {"a sparse log of 3 GB",
         [](const fs::path& p) {
             writeBytes(p, std::string(kPlainHeader));
             fs::resize_file(p, std::uintmax_t{3} << 30U);
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = temp.path() / ("case-" + std::to_string(++n) + ".log");
        c.make(file);
        expectInChild([&]() -> std::string {
            CellStore replayed = t.base;
            const long before = peakMemory();
            const recovery::ReplayResult r = recovery::replay(file, replayed);
            if (r.entries != 0 || !r.damaged || r.complete)
                return "read as a log";
            if (peakMemory() - before > (64L << 20))
                return "read whole: " + std::to_string(peakMemory() - before) + " bytes more held";
            return tableDifference(t.base, replayed);
        });
    }
    CellStore replayed = t.base;
    EXPECT_TRUE(recovery::replay(good, replayed).complete) << "the good log itself";
}

// When the log cannot be made, start() says why and leaves nothing of its own behind, nor
// touches what was there.
TEST_F(ChangeLogTest, ALogThatCannotBeMadeSaysWhyAndLeavesNothing)
{
    const fs::path target = temp.path() / "target";
    struct Case {
        const char* what;
        fs::path file;
        std::function<void(const fs::path&)> make;
        rlim_t sizeLimit;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"a folder that does not exist", temp.path() / "missing" / "changes.log", [](const fs::path&) {}, RLIM_INFINITY,
         "no such file or directory"},
        {"a folder in its place", logFile(), [](const fs::path& p) { fs::create_directory(p); }, RLIM_INFINITY,
         "file exists"},
        {"a link in its place", logFile(), [&](const fs::path& p) { fs::create_symlink(target, p); }, RLIM_INFINITY,
         "file exists"},
        {"a file size limit below the header", logFile(), [](const fs::path&) {}, 10,
         "the file size limit was reached"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make(c.file);
        const bool wasThere = fs::exists(fs::symlink_status(c.file));
        expectInChild([&]() -> std::string {
            std::signal(SIGXFSZ, SIG_DFL); // the log must not be ended by it
            if (c.sizeLimit != RLIM_INFINITY)
                limitFileSize(c.sizeLimit);
            ChangeLog log;
            if (log.start(c.file))
                return "started";
            if (log.isOpen() || log.failure() != c.why)
                return "said " + log.failure().value_or("nothing");
            return "";
        });
        EXPECT_EQ(fs::exists(fs::symlink_status(c.file)), wasThere);
        EXPECT_FALSE(fs::exists(target));
        fs::remove(c.file);
    }
}

// An entry the disk refuses breaks the log and says why; nothing after it is written, so a
// replay never skips an entry, even once the disk has room again.
TEST_F(ChangeLogTest, AnEntryTheDiskRefusesBreaksTheLogAndSaysWhy)
{
    std::mt19937 rng(8);
    CellStore store = startingTable(rng);
    const CellStore base = store;
    expectInChild([&]() -> std::string {
        std::signal(SIGXFSZ, SIG_DFL);
        ChangeLog log;
        if (!log.start(logFile()))
            return "not started";
        const int id = store.listen(eachChange([&](const TableChange& c) { log.record(store, c); }));
        store.setCell(1, 1, Cell{"kept"});
        log.flush();
        log.drain();
        const CellStore kept = store;
        const std::uintmax_t size = fs::file_size(logFile());
        rlimit room{};
        getrlimit(RLIMIT_FSIZE, &room);
        limitFileSize(size);
        store.setCell(2, 2, Cell{"refused"});
        log.flush();
        log.drain();
        setrlimit(RLIMIT_FSIZE, &room);
        store.setCell(3, 3, Cell{"after the refusal"});
        log.flush();
        log.drain();
        store.unlisten(id);
        if (!log.broken() || log.failure() != "the file size limit was reached")
            return "said " + log.failure().value_or("nothing");
        if (fs::file_size(logFile()) != size)
            return "written on after the refusal";
        CellStore replayed = base;
        const recovery::ReplayResult r = recovery::replay(logFile(), replayed);
        return r.entries == 1 ? tableDifference(kept, replayed) : "replayed " + std::to_string(r.entries);
    });
}

// A sort is logged as the order it gave: the largest table's sort fits one entry and comes
// back sorted, with the edits made around it.
TEST_F(ChangeLogTest, ASortedTableComesBackSorted)
{
    CellStore store;
    store.appendColumn(80, "Second");
    store.addRows(CellStore::MaxRecords - store.listCount());
    for (int r = 1; r <= store.listCount(); r += 97)
        store.setCell(r, 1 + r % 2, Cell{"record " + std::to_string(r)});
    const CellStore base = store;
    ChangeLog log;
    ASSERT_TRUE(log.start(logFile()));
    const int id = store.listen(eachChange([&](const TableChange& c) { log.record(store, c); }));
    std::mt19937 rng(500);
    std::vector<int> order(static_cast<std::size_t>(store.listCount()));
    std::iota(order.begin(), order.end(), 1);
    for (int turn = 0; turn < 2; ++turn) {
        std::shuffle(order.begin(), order.end(), rng);
        store.setCell(1, 1, Cell{"before sort " + std::to_string(turn)});
        ASSERT_TRUE(store.reorderRecords(order));
        store.setCell(1, 2, Cell{"after sort " + std::to_string(turn)});
        log.flush();
    }
    store.unlisten(id);
    log.drain();
    EXPECT_FALSE(log.broken());

    CellStore replayed = base;
    const recovery::ReplayResult r = recovery::replay(logFile(), replayed);
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.entries, 2);
    EXPECT_EQ(tableDifference(store, replayed), "");
}

// Many quick turns, handed to the writing thread faster than it writes, come out in their
// order and with their numbers, also across a new log started while the last is being written,
// and a log started again at its own name holds none of the entries still on their way to it.
TEST_F(ChangeLogTest, EntriesKeepTheirOrderUnderManyQuickFlushes)
{
    const auto key = dbfile::SealKey::create("S3cret", dbfile::KdfLimits::minimum());
    ASSERT_TRUE(key);
    for (const auto& k : {std::shared_ptr<const dbfile::SealKey>(), key}) {
        SCOPED_TRACE(k ? "sealed" : "scrambled");
        const fs::path first = temp.path() / "first.log";
        const fs::path second = temp.path() / "second.log";
        CellStore store;
        const CellStore base = store;
        ChangeLog log;
        ASSERT_TRUE(log.start(first, k));
        const int id = store.listen(eachChange([&](const TableChange& c) { log.record(store, c); }));
        for (int i = 0; i < 2000; ++i) {
            store.addRow("turn " + std::to_string(i), 1);
            log.flush();
        }
        const CellStore atSecond = store;
        ASSERT_TRUE(log.start(second, k));
        for (int i = 0; i < 500; ++i) {
            store.removeRecord(1 + i % 9);
            log.flush();
        }
        const CellStore atSecondAgain = store;
        ASSERT_TRUE(log.start(second, k));
        for (int i = 0; i < 300; ++i) {
            store.setCell(1 + i % 7, 1, Cell{"again " + std::to_string(i)});
            log.flush();
        }
        store.unlisten(id);
        log.drain();
        EXPECT_FALSE(log.broken());
        EXPECT_EQ(log.failure(), std::nullopt);
        EXPECT_EQ(log.bytesWritten(), fs::file_size(second));

        CellStore replayed = base;
        const recovery::ReplayResult r1 = recovery::replay(first, replayed, k);
        EXPECT_TRUE(r1.complete);
        EXPECT_EQ(r1.entries, 2000);
        EXPECT_EQ(tableDifference(atSecond, replayed), "");
        replayed = atSecondAgain;
        const recovery::ReplayResult r2 = recovery::replay(second, replayed, k);
        EXPECT_TRUE(r2.complete);
        EXPECT_EQ(r2.entries, 300);
        EXPECT_EQ(tableDifference(store, replayed), "");
    }
}
