// Writes the seed corpora of fuzz_changelog and fuzz_sqliteimport with the program's own
// writers, so that the fuzzer starts from files the program really makes:
//   fuzz_seeds FOLDER    (FOLDER: fuzz/corpus)
#include "basetable.h"

#include "dbfile/changelog.h"
#include "dbfile/logentries.h"
#include "exchange/sqlitetable.h"
#include "table/cellstore.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string fileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The log of `edit`'s turns on the base table of `shape`, as ChangeLog writes it.
std::string loggedTurns(const fs::path& scratch, std::uint8_t shape,
                        const std::vector<std::function<void(CellStore&)>>& turns)
{
    CellStore table = baseTable(shape);
    const fs::path file = scratch / "seed.log";
    recovery::ChangeLog log;
    if (!log.start(file))
        std::abort();
    const int id = table.listen(eachChange([&](const TableChange& change) { log.record(table, change); }));
    for (const auto& turn : turns) {
        turn(table);
        log.flush();
    }
    table.unlisten(id);
    log.drain();
    log.close();
    return fileBytes(file);
}

// A plain log's entries as the fuzz target takes them: each one's ops after their size.
std::string entriesOf(const std::string& log)
{
    std::string out;
    std::size_t at = recovery::PlainHeaders[1].size();
    for (std::uint64_t index = 0; at + recovery::EntryHeadBytes <= log.size(); ++index) {
        const auto size = static_cast<std::size_t>(recovery::getLittleEndian(std::string_view(log).substr(at, 4)));
        std::string payload = log.substr(at + recovery::EntryHeadBytes, size);
        std::string opened;
        const auto entry = recovery::openEntry(payload, {nullptr, 0, index}, 2, opened);
        if (!entry || entry->ops.size() > 0xFFFF)
            std::abort();
        out.push_back(static_cast<char>(entry->ops.size() & 0xFFU));
        out.push_back(static_cast<char>(entry->ops.size() >> 8U));
        out.append(entry->ops);
        at += recovery::EntryHeadBytes + size;
    }
    return out;
}

void changeLogSeeds(const fs::path& folder, const fs::path& scratch)
{
    const std::vector<std::pair<std::string, std::vector<std::function<void(CellStore&)>>>> runs = {
        {"cells",
         {[](CellStore& t) { t.setCell(1, 1, Cell{"Ann"}); },
          [](CellStore& t) {
              t.setCell(3, 2, Cell{"Zürich", 0x00FF00, true, true, true});
          }}},
        {"records",
         {[](CellStore& t) { t.addRow("new", 2); }, [](CellStore& t) { t.addRows(3); },
          [](CellStore& t) { t.removeRecords(2, 2); },
          [](CellStore& t) {
              CellStore::RecordCells cells;
              cells[1] = Cell{"whole"};
              cells[2] = Cell{"record"};
              t.writeRecord(1, cells);
          }}},
        {"columns",
         {[](CellStore& t) { t.insertColumn(1, 80, "Inserted"); }, [](CellStore& t) { t.setHeader(2, "Renamed"); },
          [](CellStore& t) { t.setWidth(2, 200); }, [](CellStore& t) { t.removeColumn(1); }}},
        {"sort", {[](CellStore& t) {
             std::vector<int> order(static_cast<std::size_t>(t.listCount()));
             std::iota(order.rbegin(), order.rend(), 1);
             t.reorderRecords(order);
         }}},
        {"all-removed", {[](CellStore& t) { t.clearRecords(); }, [](CellStore& t) { t.setCell(1, 1, Cell{"again"}); }}},
    };
    constexpr std::uint8_t kShape = (5U << 2U) | 2U; // three columns, five records
    for (const auto& [name, turns] : runs) {
        const std::string log = loggedTurns(scratch, kShape, turns);
        writeFile(folder / (name + ".raw"), std::string{'\x01', static_cast<char>(kShape)} + log);
        const std::string entries = entriesOf(log);
        writeFile(folder / (name + ".ops"), std::string{'\x00', static_cast<char>(kShape)} + entries);
        writeFile(folder / (name + ".sealed"), std::string{'\x02', static_cast<char>(kShape)} + entries);
    }
}

// A database another program made: several tables, a view, each kind of value.
void foreignDatabase(const fs::path& file)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK)
        std::abort();
    const char* sql = "PRAGMA page_size = 512;"
                      "CREATE TABLE people(name TEXT, age INTEGER, height REAL, note);"
                      "INSERT INTO people VALUES ('Ann', 31, 1.68, NULL), ('Bo\nb', -2, 1e300, 'x|y');"
                      "CREATE TABLE empty(a);"
                      "CREATE VIEW adults AS SELECT name, age FROM people WHERE age > 18;";
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        std::abort();
    sqlite3_close(db);
}

// A database whose view recurses forever without a row: the import must stop, not hang.
void endlessDatabase(const fs::path& file)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK)
        std::abort();
    const char* sql = "PRAGMA page_size = 512;"
                      "CREATE VIEW v AS WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x FROM r) "
                      "SELECT x FROM r WHERE x=2;";
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        std::abort();
    sqlite3_close(db);
}

void sqliteSeeds(const fs::path& folder, const fs::path& scratch)
{
    CellStore one = baseTable((3U << 2U) | 1U);
    const fs::path ours = scratch / "ours.sqlite";
    if (!sqlitetable::writeTable(ours, one).empty())
        std::abort();
    writeFile(folder / "ours.sqlite", fileBytes(ours));

    CellStore formatted = baseTable((6U << 2U) | 3U);
    formatted.setHeader(1, "");
    formatted.setHeader(2, "same");
    formatted.setHeader(3, "SAME");
    formatted.setWidth(4, 300);
    if (!sqlitetable::writeTable(ours, formatted).empty())
        std::abort();
    writeFile(folder / "ours-formatted.sqlite", fileBytes(ours));

    const fs::path foreign = scratch / "foreign.sqlite";
    fs::remove(foreign);
    foreignDatabase(foreign);
    writeFile(folder / "foreign.sqlite", fileBytes(foreign));

    const fs::path endless = scratch / "endless.sqlite";
    fs::remove(endless);
    endlessDatabase(endless);
    writeFile(folder / "endless.sqlite", fileBytes(endless));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
        return 2;
    }
    const fs::path corpus = argv[1];
    const fs::path scratch = fs::temp_directory_path() / "qel-fuzz-seeds";
    fs::create_directories(scratch);
    for (const char* target : {"fuzz_changelog", "fuzz_sqliteimport"})
        fs::create_directories(corpus / target);
    changeLogSeeds(corpus / "fuzz_changelog", scratch);
    sqliteSeeds(corpus / "fuzz_sqliteimport", scratch);
    fs::remove_all(scratch);
    return 0;
}
