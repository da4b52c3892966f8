#include "dbfile/dbreader.h"
#include "dbfile/dbwriter.h"
#include "dbfile/readahead.h"
#include "grid/cellstore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace dbfile;

namespace {

// A table whose file is well past the size from which it is read on a second thread,
// with formatted, empty and non-ASCII cells among the rest.
CellStore largeTable()
{
    CellStore s;
    s.appendColumn(80, "Zweite");
    s.appendColumn(80, "Third");
    s.addRows(199999);
    CellStore::RecordCells row;
    for (int r = 1; r <= 200000; ++r) {
        row.clear();
        row[1] = Cell{"record " + std::to_string(r), r % 7 == 0 ? 0xFFU : 0U, r % 3 == 0, r % 5 == 0, false};
        if (r % 4 != 0)
            row[2].Text = std::string(static_cast<std::size_t>(r % 40), 'x');
        if (r % 1000 == 0)
            row[3].Text = "Grüße " + std::to_string(r);
        s.writeRecord(r, row);
    }
    return s;
}

std::string fileBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void expectSameCells(const CellStore& a, const CellStore& b)
{
    ASSERT_EQ(a.listCount(), b.listCount());
    ASSERT_EQ(a.columnCount(), b.columnCount());
    for (int r = 1; r <= a.listCount(); ++r) {
        for (int c = 1; c <= a.columnCount(); ++c)
            ASSERT_EQ(a.cell(r, c), b.cell(r, c)) << "record " << r << ", column " << c;
    }
}

} // namespace

// Reading ahead on a second thread changes nothing a reader sees: the same table, the
// same report of a file cut short, and progress that only goes forward to the end.
TEST(DatabaseReader, LargeFilesReadAheadGiveWhatTheirBytesGive)
{
    const fs::path folder = fs::temp_directory_path() / ("qelreadahead" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / "large.QEL";
    const CellStore table = largeTable();
    WriteOptions scrambled;
    scrambled.password = std::string(NoPasswordSentinel);
    ASSERT_TRUE(writeDatabase(file, table, scrambled).ok);
    const std::string bytes = fileBytes(file);
    ASSERT_GT(bytes.size(), ReadAhead::WorthwhileFrom + (1 << 20));

    std::uint64_t lastDone = 0;
    bool backwards = false;
    ReadOptions options;
    options.progress = [&](std::uint64_t done, std::uint64_t total) {
        backwards = backwards || done < lastDone || done > total;
        lastDone = done;
    };
    CellStore fromFile;
    const ReadResult r = readDatabase(file, fromFile, options);
    ASSERT_TRUE(r.opened()) << r.error;
    EXPECT_FALSE(r.damaged());
    EXPECT_TRUE(r.scrambled);
    EXPECT_EQ(r.encoding, Encoding::Windows1252);
    EXPECT_FALSE(backwards);
    EXPECT_EQ(lastDone, bytes.size());
    expectSameCells(fromFile, table);

    // Cut inside a cell line past the first few blocks.
    const std::size_t cut = bytes.size() - 12345;
    fs::resize_file(file, cut);
    CellStore cutFromFile;
    CellStore cutFromBytes;
    const ReadResult rf = readDatabase(file, cutFromFile);
    const ReadResult rb = readDatabaseBytes(std::string_view(bytes).substr(0, cut), cutFromBytes);
    EXPECT_TRUE(rf.truncated);
    EXPECT_EQ(rf.truncated, rb.truncated);
    EXPECT_EQ(rf.cells, rb.cells);
    EXPECT_EQ(rf.damagedLines, rb.damagedLines);
    EXPECT_LT(rf.cells, r.cells);
    expectSameCells(cutFromFile, cutFromBytes);
    fs::remove_all(folder);
}
