#include "dbfile/cellline.h"
#include "dbfile/dbreader.h"
#include "dbfile/dbwriter.h"
#include "dbfile/scrambler.h"
#include "support/sametable.h"
#include "support/tempfolder.h"
#include "table/cellstore.h"
#include "table/textcodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

namespace fs = std::filesystem;
using namespace dbfile;

namespace {

// A table whose file spans many blocks, with formatted, empty and non-ASCII cells.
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

// The cell lines read one at a time into a map, the plainest way the format allows: what
// every split of the lines into blocks and threads must give.
struct ReferenceRead {
    std::map<std::pair<int, int>, Cell> cells;
    std::int64_t textsRead = 0;
    std::int64_t damagedLines = 0;
    std::int64_t cellsOutside = 0;
    bool truncated = false;
    Encoding encoding = Encoding::Windows1252;
};

ReferenceRead readReference(const std::string& cellLines, int records, int columns)
{
    ReferenceRead ref;
    long long validUtf8 = 0; // non-ASCII texts
    long long invalidUtf8 = 0;
    std::size_t at = 0;
    for (std::size_t lf; (lf = cellLines.find('\n', at)) != std::string::npos; at = lf + 1) {
        std::string_view line(cellLines.data() + at, lf - at);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        const CellLine c = readAnyCellLine(line, records, columns);
        ref.damagedLines += c.kind == CellLine::Kind::Damaged || c.damaged ? 1 : 0;
        ref.cellsOutside += c.kind == CellLine::Kind::Outside ? 1 : 0;
        if (c.kind != CellLine::Kind::Cell)
            continue;
        Cell& cell = ref.cells[{c.record, c.column}];
        if ((c.known & CellLine::Text) != 0) {
            cell.Text = c.text;
            ++ref.textsRead;
            if (!isAscii(c.text))
                ++(isValidUtf8(c.text) ? validUtf8 : invalidUtf8);
        }
        cell.Color = (c.known & CellLine::Colour) != 0 ? c.colour : cell.Color;
        cell.Bold = (c.known & CellLine::Bold) != 0 ? c.bold : cell.Bold;
        cell.Underlined = (c.known & CellLine::Underlined) != 0 ? c.underlined : cell.Underlined;
        cell.Itallic = (c.known & CellLine::Itallic) != 0 ? c.itallic : cell.Itallic;
    }
    ref.truncated = at < cellLines.size();
    // Windows-1252 when texts that are not UTF-8 outnumber those that are; else only they are.
    ref.encoding = validUtf8 == 0 || invalidUtf8 > validUtf8 ? Encoding::Windows1252 : Encoding::Utf8;
    for (auto& [where, cell] : ref.cells) {
        if (invalidUtf8 > 0 && (ref.encoding == Encoding::Windows1252 || !isValidUtf8(cell.Text)))
            cell.Text = fromWindows1252(cell.Text);
    }
    return ref;
}

// A text as people type them: letters, blanks, digits, '#' and accented letters, these as
// Windows-1252 bytes or as UTF-8 (now and then the other), 0 to 70 bytes long so that
// lines cross the reader's 64-byte steps anywhere.
std::string randomText(std::mt19937& rng, bool utf8)
{
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    std::string text;
    for (int i = pick(71); i > 0; --i) {
        const int c = pick(20);
        const bool asUtf8 = utf8 != (pick(30) == 0);
        if (c < 12)
            text += static_cast<char>('a' + pick(26));
        else if (c < 14)
            text += ' ';
        else if (c < 16)
            text += static_cast<char>('0' + pick(10));
        else if (c < 17)
            text += '#';
        else
            text += asUtf8 ? "\xC3\xA9" : pick(2) == 0 ? "\xE9" : "\x80";
    }
    return text;
}

// A random cell line: mostly as a writer writes them, with every kind of damage a file
// can carry now and then.
std::string randomLine(std::mt19937& rng, int records, int columns, int& record, int& column, bool utf8)
{
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // Mostly the next cell of the current record, or one a few empty cells further;
    // sometimes a jump, back or ahead.
    if (pick(10) == 0)
        record = 1 + pick(records + 2);
    else if ((column += 1 + (pick(4) == 0 ? pick(3) : 0)) > columns)
        column = 1, ++record;
    if (pick(12) == 0)
        column = pick(columns + 3);
    static const std::string texts[] = {"",
                                        "a",
                                        "Anna",
                                        "555 #2",
                                        "#",
                                        "12345678",
                                        "text with spaces",
                                        "Grüße",
                                        "caf\xe9",
                                        "a#1#000#1#1",
                                        std::string(40, 'w')};
    std::string text = pick(2) == 0 ? randomText(rng, utf8) : texts[pick(std::size(texts))];
    std::string colour = std::to_string(pick(4) == 0 ? rng() : 0U);
    if (pick(6) == 0) // a system colour, written as a negative number
        colour = std::to_string(static_cast<std::int32_t>(0x80000000U + static_cast<unsigned>(pick(31))));
    std::string flags = {static_cast<char>('0' + pick(2)), static_cast<char>('0' + pick(2)),
                         static_cast<char>('0' + pick(2))};
    std::string col = std::to_string(column);
    std::string rec = std::to_string(record);
    switch (pick(40)) {
    case 0:
        colour = "-1";
        break;
    case 1:
        colour = "x";
        break;
    case 2:
        colour = "99999999999";
        break;
    case 3:
        flags = "1x0";
        break;
    case 4:
        flags = "10";
        break;
    case 5:
        rec = "-" + rec;
        break;
    case 6:
        rec = "0000" + rec;
        break;
    case 7:
        col = "";
        break;
    case 8:
        rec = "12345678901";
        break;
    case 9:
        return "garbage without marks";
    case 10:
        return "#" + rec;
    case 11:
        return col + "#" + rec;
    default:
        break;
    }
    return text + "#" + colour + "#" + flags + "#" + col + "#" + rec;
}

std::string randomCellLines(std::mt19937& rng, int lines, int records, int columns)
{
    std::string out;
    int record = 1;
    int column = 0;
    const bool utf8 = rng() % 2 == 0;
    for (int i = 0; i < lines; ++i) {
        out += randomLine(rng, records, columns, record, column, utf8);
        const unsigned end = rng() % 20;
        out += end == 0 ? "\n" : end == 1 ? "\r\n\r\n" : end == 2 ? "\n\n" : "\r\n";
    }
    if (rng() % 3 == 0)
        out += "cut#0#000#1"; // a last line without its end
    return out;
}

void expectAsReference(const CellStore& table, const ReadResult& r, const ReferenceRead& ref, const std::string& how)
{
    EXPECT_EQ(r.cells, ref.textsRead) << how;
    EXPECT_EQ(r.cellsWithText, std::count_if(ref.cells.begin(), ref.cells.end(),
                                             [](const auto& cell) { return !cell.second.Text.empty(); }))
        << how;
    EXPECT_EQ(r.damagedLines, ref.damagedLines) << how;
    EXPECT_EQ(r.cellsOutside, ref.cellsOutside) << how;
    EXPECT_EQ(r.truncated, ref.truncated) << how;
    EXPECT_EQ(r.encoding, ref.encoding) << how;
    for (int rec = 1; rec <= table.listCount(); ++rec) {
        for (int c = 1; c <= table.columnCount(); ++c) {
            const auto found = ref.cells.find({rec, c});
            const Cell expected = found == ref.cells.end() ? Cell{} : found->second;
            ASSERT_EQ(table.cell(rec, c), expected) << how << ": record " << rec << ", column " << c;
        }
    }
}

} // namespace

// However the lines are cut into blocks and shared among threads, a file gives what its
// lines give read one by one, damage, repeats, odd line ends and encodings included.
TEST(CellBlocks, EverySplitGivesWhatTheLinesGiveOneByOne)
{
    constexpr int kRecords = 30;
    constexpr int kColumns = 5;
    const std::string prelude = "\\\\5|#||A|10||B|20||C|30||D|40||E|50\r\n\\\\30\r\n";
    const std::pair<std::size_t, int> splits[] = {{1, 0}, {2, 3}, {7, 1}, {13, 2}, {64, 2}, {256, 4}, {1 << 20, -1}};
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        const std::string lines = randomCellLines(rng, 20 + static_cast<int>(rng() % 300), kRecords, kColumns);
        const ReferenceRead ref = readReference(lines, kRecords, kColumns);
        for (const auto& [blockSize, threads] : splits) {
            ReadOptions options;
            options.split = BlockSplit{blockSize, threads};
            CellStore table;
            const ReadResult r = readDatabaseBytes(prelude + lines, table, options);
            const std::string how = "seed " + std::to_string(seed) + ", blocks of " + std::to_string(blockSize);
            ASSERT_TRUE(r.opened()) << how << ": " << r.error;
            ASSERT_EQ(table.listCount(), kRecords);
            expectAsReference(table, r, ref, how);
        }
    }
}

// A record met again later keeps what it was given before, whether the two meet in one
// block, across blocks, or on different threads.
TEST(CellBlocks, ARecordMetAgainKeepsItsEarlierCells)
{
    const std::string file = "\\\\2|#||A|10||B|20\r\n\\\\3\r\n"
                             "a1#0#000#1#1\r\nb1#0#000#2#1\r\n"
                             "a2#0#000#1#2\r\n"
                             "B1#255#100#2#1\r\n" // record 1 again: column 1 stays "a1"
                             "#0#000#1#2\r\n";    // an empty text empties record 2's cell
    for (const std::size_t blockSize : {std::size_t{1}, std::size_t{5}, std::size_t{30}, std::size_t{1} << 20}) {
        for (const int threads : {0, 2}) {
            ReadOptions options;
            options.split = BlockSplit{blockSize, threads};
            CellStore table;
            ASSERT_TRUE(readDatabaseBytes(file, table, options).opened());
            EXPECT_EQ(table.cell(1, 1), (Cell{"a1"})) << blockSize;
            EXPECT_EQ(table.cell(1, 2), (Cell{"B1", 255, true, false, false})) << blockSize;
            EXPECT_EQ(table.cell(2, 1), Cell{}) << blockSize;
        }
    }
}

// Large files are read on worker threads: the same table, the same report of a file cut
// short, and progress that only goes forward to the end.
TEST(CellBlocks, LargeFilesGiveWhatTheirBytesGive)
{
    const TempFolder folder{"qelcellblocks"};
    const fs::path file = folder.path() / "large.QEL";
    const CellStore table = largeTable();
    WriteOptions scrambled;
    scrambled.password = std::string(NoPasswordSentinel);
    ASSERT_TRUE(writeDatabase(file, table, scrambled).ok);
    const std::string bytes = fileBytes(file);
    ASSERT_GT(bytes.size(), 4 * BlockSplit{}.blockSize);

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
    EXPECT_EQ(tableDifference(table, fromFile), "");

    // Cut inside a cell line past the first few blocks; read on threads and on none.
    const std::size_t cut = bytes.size() - 12345;
    fs::resize_file(file, cut);
    CellStore cutFromFile;
    CellStore cutFromBytes;
    ReadOptions oneThread;
    oneThread.split.threads = 0;
    const ReadResult rf = readDatabase(file, cutFromFile);
    const ReadResult rb = readDatabaseBytes(std::string_view(bytes).substr(0, cut), cutFromBytes, oneThread);
    EXPECT_TRUE(rf.truncated);
    EXPECT_EQ(rf.truncated, rb.truncated);
    EXPECT_EQ(rf.cells, rb.cells);
    EXPECT_EQ(rf.damagedLines, rb.damagedLines);
    EXPECT_LT(rf.cells, r.cells);
    EXPECT_EQ(tableDifference(cutFromBytes, cutFromFile), "");
}
