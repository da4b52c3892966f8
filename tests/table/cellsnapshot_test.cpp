#include "dbfile/dbwriter.h"
#include "support/sametable.h"
#include "table/cellpatch.h"
#include "table/cellstore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Rng = std::mt19937;

int pick(Rng& rng, int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(rng);
}

bool chance(Rng& rng, int percent)
{
    return pick(rng, 1, 100) <= percent;
}

// Short texts, texts of 15 bytes and more (their length takes more bytes), now and then a long
// one; no line feeds or '|', so that every table can be written to a file.
std::string randomText(Rng& rng)
{
    static const std::vector<std::string> pieces = {"a", "b", "Z", "7", " ", ",", "#", "\xC3\xA9", "\xE2\x82\xAC"};
    const int length = chance(rng, 3) ? pick(rng, 100, 300) : pick(rng, 0, 20);
    std::string text;
    for (int i = 0; i < length; ++i)
        text += pieces[static_cast<std::size_t>(pick(rng, 0, static_cast<int>(pieces.size()) - 1))];
    return text;
}

Cell randomCell(Rng& rng)
{
    Cell c;
    if (chance(rng, 20))
        return c;
    c.Text = randomText(rng);
    c.Color = chance(rng, 30) ? static_cast<Colour>(rng()) : 0;
    c.Bold = chance(rng, 25);
    c.Itallic = chance(rng, 25);
    c.Underlined = chance(rng, 25);
    return c;
}

int anyRecord(const CellStore& s, Rng& rng)
{
    return pick(rng, 1, s.listCount());
}

int anyColumn(const CellStore& s, Rng& rng)
{
    return pick(rng, 1, s.columnCount());
}

void setAnyCell(CellStore& s, Rng& rng)
{
    s.setCell(anyRecord(s, rng), anyColumn(s, rng), randomCell(rng));
}

void writeAnyRecord(CellStore& s, Rng& rng)
{
    CellStore::RecordCells cells;
    for (int c = 1; c <= s.columnCount(); ++c) {
        if (chance(rng, 60))
            cells[c] = randomCell(rng);
    }
    s.writeRecord(anyRecord(s, rng), cells);
}

void placeAnyRecord(CellStore& s, Rng& rng)
{
    CellStore::Packer packer;
    for (int c = 1; c <= s.columnCount(); ++c) {
        const Cell cell = randomCell(rng);
        if (chance(rng, 60))
            packer.add(c, CellView{cell.Text, cell.Color, cell.Bold, cell.Itallic, cell.Underlined});
    }
    CellStore::PackedRecords records;
    const int index = packer.take(records);
    // Into an empty record now and then, which takes the packed bytes as they are.
    const int line = chance(rng, 30) ? s.listCount() + 1 : anyRecord(s, rng);
    if (line > s.listCount())
        s.addRows(1);
    s.place(line, records, index, static_cast<std::uint32_t>(rng()));
}

// Changes a few cells and takes them back, as an undo does.
void swapSomeCells(CellStore& s, Rng& rng)
{
    CellPatch patch;
    {
        const CellStore::Capture capture(s, patch);
        for (int i = pick(rng, 1, 4); i > 0; --i)
            setAnyCell(s, rng);
    }
    s.swapCells(patch);
    if (chance(rng, 50))
        s.swapCells(patch);
}

void reorderAll(CellStore& s, Rng& rng)
{
    std::vector<int> order(static_cast<std::size_t>(s.listCount()));
    std::iota(order.begin(), order.end(), 1);
    std::shuffle(order.begin(), order.end(), rng);
    s.reorderRecords(order);
}

struct Edit {
    const char* name;
    int weight;
    void (*apply)(CellStore&, Rng&);
};

// Every way the store changes its table.
const std::vector<Edit>& edits()
{
    static const std::vector<Edit> all = {
        {"setCell", 20, setAnyCell},
        {"writeRecord", 8, writeAnyRecord},
        {"place", 6, placeAnyRecord},
        {"swapCells", 6, swapSomeCells},
        {"addRow", 6, [](CellStore& s, Rng& rng) { s.addRow(randomText(rng), pick(rng, 0, s.listCount() + 1)); }},
        {"addRows", 3, [](CellStore& s, Rng& rng) { s.addRows(pick(rng, 1, 6)); }},
        {"removeRecord", 5, [](CellStore& s, Rng& rng) { s.removeRecord(anyRecord(s, rng)); }},
        {"removeRecords", 4, [](CellStore& s, Rng& rng) { s.removeRecords(anyRecord(s, rng), pick(rng, 1, 8)); }},
        {"clearRecords", 1, [](CellStore& s, Rng&) { s.clearRecords(); }},
        {"clearEntireList", 1, [](CellStore& s, Rng&) { s.clearEntireList(); }},
        {"reorderRecords", 3, reorderAll},
        {"appendColumn", 3, [](CellStore& s, Rng& rng) { s.appendColumn(pick(rng, 1, 300), randomText(rng)); }},
        {"insertColumn", 5,
         [](CellStore& s, Rng& rng) { s.insertColumn(pick(rng, 1, s.columnCount() + 1), 70, randomText(rng)); }},
        {"removeColumn", 5, [](CellStore& s, Rng& rng) { s.removeColumn(anyColumn(s, rng)); }},
        {"setHeader", 2, [](CellStore& s, Rng& rng) { s.setHeader(anyColumn(s, rng), randomText(rng)); }},
        {"setWidth", 2, [](CellStore& s, Rng& rng) { s.setWidth(anyColumn(s, rng), pick(rng, 0, 600)); }},
        {"setEnabled", 2, [](CellStore& s, Rng& rng) { s.setEnabled(anyColumn(s, rng), chance(rng, 50)); }},
        {"reserveRecords", 1, [](CellStore& s, Rng& rng) { s.reserveRecords(s.listCount() + pick(rng, 1, 100)); }},
    };
    return all;
}

const Edit& anyEdit(Rng& rng)
{
    static const int total =
        std::accumulate(edits().begin(), edits().end(), 0, [](int sum, const Edit& e) { return sum + e.weight; });
    int at = pick(rng, 1, total);
    for (const Edit& e : edits()) {
        at -= e.weight;
        if (at <= 0)
            return e;
    }
    return edits().back();
}

CellStore randomTable(Rng& rng, int records, int columns)
{
    CellStore s;
    s.setHeader(1, randomText(rng));
    for (int c = 2; c <= columns; ++c)
        s.appendColumn(pick(rng, 15, 200), randomText(rng));
    s.addRows(records - 1);
    for (int r = 1; r <= records; ++r) {
        if (chance(rng, 85))
            writeAnyRecord(s, rng);
    }
    return s;
}

CellStore smallRandomTable(Rng& rng)
{
    return randomTable(rng, pick(rng, 1, 30), pick(rng, 1, 9));
}

// The table's differences, the enabled states included.
std::string difference(const CellStore& expected, const CellStore& actual)
{
    std::string found = tableDifference(expected, actual);
    for (int c = 1; found.empty() && c <= expected.columnCount(); ++c) {
        if (expected.isEnabled(c) != actual.isEnabled(c))
            found = "enabled state of column " + std::to_string(c);
    }
    return found;
}

struct Snapshot {
    std::shared_ptr<const CellStore> shared;
    CellStore asTaken; // a copy of its own, made at the same moment
};

void takeSnapshot(CellStore& store, std::vector<Snapshot>& into)
{
    into.push_back({store.shareSnapshot(), CellStore(store)});
}

// Edits a store and a store that shares nothing alike, from one seed.
void editBoth(CellStore& store, CellStore& mirror, Rng& rng, std::string& done)
{
    const Edit& edit = anyEdit(rng);
    const auto seed = rng();
    Rng a(seed);
    Rng b(seed);
    edit.apply(store, a);
    edit.apply(mirror, b);
    done = edit.name;
}

// What happens to the store as a whole: snapshots come and go, another table is put in it,
// it is destroyed, or it or a snapshot is copied and the copy changed.
void changeWhole(std::unique_ptr<CellStore>& store, CellStore& mirror, std::vector<Snapshot>& snapshots, Rng& rng,
                 std::string& done)
{
    switch (pick(rng, 0, 6)) {
    case 0:
        done = "snapshot taken";
        if (snapshots.size() < 3)
            takeSnapshot(*store, snapshots);
        break;
    case 1:
        done = "snapshot dropped";
        if (!snapshots.empty())
            snapshots.erase(snapshots.begin() + pick(rng, 0, static_cast<int>(snapshots.size()) - 1));
        break;
    case 2: {
        done = "another table copied in";
        const CellStore other = smallRandomTable(rng);
        *store = other;
        mirror = other;
        break;
    }
    case 3: {
        // The other table may be shared itself: its snapshot then reads what this store holds.
        done = "another table moved in";
        CellStore other = smallRandomTable(rng);
        if (chance(rng, 60)) {
            takeSnapshot(other, snapshots);
            other.setCell(1, 1, Cell{"changed after its snapshot"});
        }
        mirror = other;
        *store = std::move(other);
        break;
    }
    case 4:
        done = "a snapshot copied in";
        if (!snapshots.empty()) {
            const Snapshot& s =
                snapshots[static_cast<std::size_t>(pick(rng, 0, static_cast<int>(snapshots.size()) - 1))];
            *store = *s.shared;
            mirror = s.asTaken;
        }
        break;
    case 5: {
        // Copies own their records: changing and dropping one touches no snapshot.
        done = "a copy changed and dropped";
        CellStore copy = snapshots.empty() || chance(rng, 50) ? CellStore(*store) : CellStore(*snapshots[0].shared);
        CellStore copyMirror(copy);
        std::string ignored;
        for (int i = pick(rng, 1, 10); i > 0; --i)
            editBoth(copy, copyMirror, rng, ignored);
        EXPECT_EQ(difference(copyMirror, copy), "");
        break;
    }
    default:
        done = "store destroyed";
        store.reset();
        break;
    }
}

} // namespace

// A snapshot reads the table as it was when taken, whatever its store does meanwhile, and the
// store's own table comes out as it would without any snapshot.
TEST(CellStoreSnapshot, KeepsTheTableAsItWasThroughEveryChangeToTheStore)
{
    for (unsigned seed = 1; seed <= 300; ++seed) {
        Rng rng(seed);
        auto store = std::make_unique<CellStore>(smallRandomTable(rng));
        CellStore mirror(*store);
        std::vector<Snapshot> snapshots;
        takeSnapshot(*store, snapshots);
        if (chance(rng, 40))
            takeSnapshot(*store, snapshots);
        for (int step = 0; step < 120; ++step) {
            std::string done;
            if (chance(rng, 10))
                changeWhole(store, mirror, snapshots, rng, done);
            else
                editBoth(*store, mirror, rng, done);
            const std::string where = "seed " + std::to_string(seed) + ", step " + std::to_string(step) + ": " + done;
            for (const Snapshot& s : snapshots)
                ASSERT_EQ(difference(s.asTaken, *s.shared), "") << where;
            if (store == nullptr) {
                store = std::make_unique<CellStore>(smallRandomTable(rng));
                mirror = *store;
            }
            ASSERT_EQ(difference(mirror, *store), "") << where;
        }
    }
}

// The writer reads a snapshot on threads of its own while the window edits the table, and may
// hold the last of it after the table is gone. It begins once the window has made its first
// edits (and perhaps closed the table), so that it surely reads what those let go of.
TEST(CellStoreSnapshot, IsWrittenOnOtherThreadsWhileTheTableChanges)
{
    struct Case {
        unsigned seed;
        int editsBefore;     // made before the snapshot is written
        bool storeDestroyed; // after them
    };
    dbfile::WriteOptions options;
    options.scrambled = false;
    options.passwordFormat = false;
    options.split = {500, 2};
    for (const Case c : {Case{1, 100, false}, Case{2, 0, true}, Case{3, 30, true}}) {
        SCOPED_TRACE(c.seed);
        Rng rng(c.seed);
        auto store = std::make_unique<CellStore>(randomTable(rng, 20000, 8));
        std::string expected;
        ASSERT_TRUE(dbfile::encodeDatabase(CellStore(*store), options, expected).ok);

        std::atomic<bool> begin{false};
        std::atomic<bool> written{false};
        std::string bytes;
        bool ok = false;
        std::thread writer([snapshot = store->shareSnapshot(), &options, &bytes, &ok, &begin, &written]() mutable {
            begin.wait(false);
            ok = dbfile::encodeDatabase(*snapshot, options, bytes).ok;
            snapshot.reset(); // the last copy may end on this thread
            written = true;
        });
        CellStore mirror(*store);
        std::string done;
        for (int edits = 0; edits < c.editsBefore; ++edits)
            editBoth(*store, mirror, rng, done);
        if (c.storeDestroyed)
            store.reset();
        begin = true;
        begin.notify_one();
        for (int edits = 0; store != nullptr && (!written || edits < 300); ++edits)
            editBoth(*store, mirror, rng, done);
        writer.join();
        EXPECT_TRUE(ok);
        EXPECT_TRUE(bytes == expected) << "the file differs from the table as it was";
        if (store != nullptr) {
            EXPECT_EQ(difference(mirror, *store), "");
        }
    }
}
