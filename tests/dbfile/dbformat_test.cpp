#include "dbfile/dbreader.h"
#include "dbfile/dbwriter.h"
#include "dbfile/linereader.h"
#include "dbfile/scrambler.h"
#include "support/filesizelimit.h"
#include "support/sametable.h"
#include "support/tempfolder.h"
#include "table/cellstore.h"
#include "table/textcodec.h"
#include "table/textrules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/resource.h>

namespace fs = std::filesystem;
using namespace dbfile;

namespace {

constexpr std::size_t MiB = Scrambler::ChunkSize;

// The worked example: Name (110) and Phone (90), two records.
CellStore exampleTable()
{
    CellStore s;
    s.setHeader(1, "Name");
    s.setWidth(1, 110);
    s.appendColumn(90, "Phone");
    s.addRows(1);
    s.setCell(1, 1, Cell{"Anna", 255, true, false, false});
    s.setCell(1, 2, Cell{"555-0101", 0, false, false, false});
    s.setCell(2, 2, Cell{"555 #2", 16711680, false, true, true});
    return s;
}

const std::string kExamplePlain = "#@#\r\n"
                                  "\r\n"
                                  "\\\\2|#||Name|110||Phone|90\r\n"
                                  "\\\\2\r\n"
                                  "Anna#255#100#1#1\r\n"
                                  "555-0101#0#000#2#1\r\n"
                                  "555 #2#16711680#011#2#2\r\n";

// The scrambling rule written out naively, byte by byte, as a reference.
std::string referenceScramble(std::string bytes, std::string_view key)
{
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t remaining = bytes.size() - start;
        const std::size_t chunk = remaining - 1 > MiB ? MiB : remaining;
        for (std::size_t a = 1; a <= chunk; ++a)
            bytes[start + a - 1] = static_cast<char>(bytes[start + a - 1] ^ key[a % key.size()]);
        start += chunk;
    }
    return bytes;
}

std::string encode(const CellStore& s, WriteOptions options)
{
    std::string bytes;
    const WriteResult r = encodeDatabase(s, options, bytes);
    EXPECT_TRUE(r.ok) << r.error;
    return bytes;
}

WriteOptions plainOptions(bool passwordFormat = true, std::string password = {})
{
    WriteOptions o;
    o.scrambled = false;
    o.passwordFormat = passwordFormat;
    o.password = std::move(password);
    return o;
}

ReadResult readBytes(const std::string& bytes, CellStore& into, ReadOptions options = {})
{
    return readDatabaseBytes(bytes, into, options);
}

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(DatabaseFormat, WorkedExampleIsWrittenByteForByte)
{
    EXPECT_EQ(encode(exampleTable(), plainOptions()), kExamplePlain);

    WriteOptions scrambled = plainOptions();
    scrambled.scrambled = true;
    const std::string onDisk = encode(exampleTable(), scrambled);
    EXPECT_EQ(onDisk, referenceScramble(kExamplePlain, "qv%47!kwTRM3816"));
    // The first byte takes the key's second character.
    EXPECT_EQ(onDisk[0], '#' ^ 'v');
    EXPECT_EQ(onDisk.substr(0, 3), scrambledMarker());
}

TEST(DatabaseFormat, WorkedExampleReadsBackPlainAndScrambled)
{
    for (const bool scrambled : {false, true}) {
        std::string bytes = kExamplePlain;
        if (scrambled)
            scrambleAll(bytes, Key::Database);
        CellStore read;
        const ReadResult r = readBytes(bytes, read);
        ASSERT_TRUE(r.opened()) << r.error;
        EXPECT_EQ(r.scrambled, scrambled);
        EXPECT_TRUE(r.passwordFormat);
        EXPECT_EQ(r.password, "");
        EXPECT_FALSE(r.damaged());
        EXPECT_EQ(r.cells, 3);
        EXPECT_EQ(tableDifference(exampleTable(), read, {.empty = EmptyCells::AsStored}), "");
        EXPECT_EQ(read.cell(2, 2).Text, "555 #2");
    }
}

TEST(DatabaseFormat, OneColumnOneEmptyRecordWritesNoCellLines)
{
    CellStore empty;
    EXPECT_EQ(encode(empty, plainOptions(false)), "\\\\1|#|||100\r\n\\\\1\r\n");
    // A formatted cell without text is not written.
    empty.setCell(1, 1, Cell{"", 255, true, true, true});
    EXPECT_EQ(encode(empty, plainOptions(false)), "\\\\1|#|||100\r\n\\\\1\r\n");
}

TEST(DatabaseFormat, EmptyRecordsInTheMiddleSurviveBecauseTheCountIsStored)
{
    CellStore s;
    s.addRows(4);
    s.setCell(1, 1, Cell{"first"});
    s.setCell(5, 1, Cell{"last"});
    CellStore read;
    ASSERT_TRUE(readBytes(encode(s, WriteOptions{}), read).opened());
    EXPECT_EQ(read.listCount(), 5);
    EXPECT_EQ(tableDifference(s, read, {.empty = EmptyCells::AsStored}), "");
}

TEST(Scrambler, ChunkBoundaryAtOneMebibytePlusOneAndPlusTwo)
{
    for (const std::size_t size : {MiB - 1, MiB, MiB + 1, MiB + 2, 3 * MiB + 1, 3 * MiB + 5}) {
        SCOPED_TRACE(size);
        std::string plain(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            plain[i] = static_cast<char>(i * 7 + 3);
        std::string bytes = plain;
        scrambleAll(bytes, Key::Database);
        EXPECT_EQ(bytes, referenceScramble(plain, "qv%47!kwTRM3816"));
        scrambleAll(bytes, Key::Database);
        EXPECT_EQ(bytes, plain);
    }
    // 1 MiB + 1: one chunk, so the last byte takes key position (MiB + 1) mod 15 = 2 ('%').
    std::string one(MiB + 1, '\0');
    scrambleAll(one, Key::Database);
    EXPECT_EQ(one.back(), '%');
    // 1 MiB + 2: a second chunk of two bytes where the key starts again ('v', '%').
    std::string two(MiB + 2, '\0');
    scrambleAll(two, Key::Database);
    EXPECT_EQ(two.substr(MiB), "v%");
}

TEST(Scrambler, TheTwoKeysShareTheMarkerButDifferFromTheFifteenthByte)
{
    std::string a(40, 'x');
    std::string b = a;
    scrambleAll(a, Key::Database);
    scrambleAll(b, Key::Button);
    EXPECT_EQ(a.substr(0, 14), b.substr(0, 14));
    EXPECT_NE(a[14], b[14]);
    std::string wrong = a;
    scrambleAll(wrong, Key::Button);
    EXPECT_EQ(wrong.substr(0, 14), std::string(14, 'x'));
    EXPECT_NE(wrong.substr(14), std::string(26, 'x'));

    // A button file read with key 2 comes out right, and is refused as garbage with key 1.
    WriteOptions button;
    button.key = Key::Button;
    const std::string bytes = encode(exampleTable(), button);
    EXPECT_EQ(bytes.substr(0, 3), scrambledMarker());
    CellStore read;
    ReadOptions withKey2;
    withKey2.key = Key::Button;
    ASSERT_TRUE(readBytes(bytes, read, withKey2).opened());
    EXPECT_EQ(tableDifference(exampleTable(), read, {.empty = EmptyCells::AsStored}), "");
    CellStore other;
    EXPECT_FALSE(readBytes(bytes, other).opened());
}

TEST(Scrambler, StreamingWriterMatchesTheRuleAcrossItsFlushes)
{
    // Sizes just past the writer's internal block so its held-back last byte matters.
    for (const std::size_t target : {9 * MiB + 1, 9 * MiB + 2}) {
        SCOPED_TRACE(target);
        CellStore s;
        s.addRows(99999);
        for (int r = 1; r <= 100000; ++r)
            s.setCell(r, 1, Cell{std::string(70, 'a' + r % 26)});
        const std::size_t base = encode(s, plainOptions()).size();
        ASSERT_LT(base, target);
        // Pad the last cell so the file has exactly `target` bytes.
        Cell last = s.cell(100000, 1);
        last.Text += std::string(target - base, 'z');
        s.setCell(100000, 1, last);
        const std::string plain = encode(s, plainOptions());
        ASSERT_EQ(plain.size(), target);
        WriteOptions scrambled = plainOptions();
        scrambled.scrambled = true;
        EXPECT_EQ(encode(s, scrambled) == referenceScramble(plain, "qv%47!kwTRM3816"), true);
    }
}

TEST(DatabaseReader, CellLinesAreTakenApartFromTheRight)
{
    struct Case {
        const char* line;
        int record, column;
        Cell expected;
        int damaged, outside;
    };
    const Case cases[] = {
        {"a#b#c#0#100#1#1", 1, 1, Cell{"a#b#c", 0, true, false, false}, 0, 0},
        {"##-16777216#111#2#3", 3, 2, Cell{"#", 0xFF000000U, true, true, true}, 0, 0},
        {"x#255#010#1#2", 2, 1, Cell{"x", 255, false, false, true}, 0, 0},
        // Colours hold what a signed or an unsigned 32-bit number holds; leading zeros are read.
        {"s#-2147483640#000#1#2", 2, 1, Cell{"s", 0x80000008U, false, false, false}, 0, 0},
        {"s#-2147483648#000#1#2", 2, 1, Cell{"s", 0x80000000U, false, false, false}, 0, 0},
        {"s#4294967295#000#1#2", 2, 1, Cell{"s", 0xFFFFFFFFU, false, false, false}, 0, 0},
        {"s#-0#000#1#2", 2, 1, Cell{"s", 0, false, false, false}, 0, 0},
        {"s#00000000000255#000#1#2", 2, 1, Cell{"s", 255, false, false, false}, 0, 0},
        {"s#-2147483649#100#1#2", 2, 1, Cell{"s", 0, true, false, false}, 1, 0},
        {"s#4294967296#100#1#2", 2, 1, Cell{"s", 0, true, false, false}, 1, 0},
        {"s#--5#100#1#2", 2, 1, Cell{"s", 0, true, false, false}, 1, 0},
        {"s#5-#100#1#2", 2, 1, Cell{"s", 0, true, false, false}, 1, 0},
        {"s#-#100#1#2", 2, 1, Cell{"s", 0, true, false, false}, 1, 0},
        {"x#red#100#1#2", 2, 1, Cell{"x", 0, true, false, false}, 1, 0}, // colour left unset
        {"x#5#1?0#1#2", 2, 1, Cell{"x", 5, true, false, false}, 1, 0},   // one flag left unset
        {"x#zz#011#1#2", 2, 1, Cell{"x", 0, false, true, true}, 1, 0},   // colour left unset
        // A flags field one short: the positions still place the text; colour and bold unset.
        {"x#5#10#1#2", 2, 1, Cell{"x", 0, false, false, true}, 1, 0},
        {"x#5#100#1#9", 0, 0, Cell{}, 0, 1},  // record past the count
        {"x#5#100#33#1", 0, 0, Cell{}, 0, 1}, // column past 32
        {"x#5#100#-1#1", 0, 0, Cell{}, 0, 1},
        {"x#5#100#1#0", 0, 0, Cell{}, 0, 0}, // record 0: kept nowhere
        {"x#5#100#7#1", 0, 0, Cell{}, 0, 0}, // column past the last
        {"x#5#100#1#one", 0, 0, Cell{}, 1, 0},
        {"just text", 0, 0, Cell{}, 1, 0},
        {"#1#1", 0, 0, Cell{}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string bytes = std::string("\\\\2|#||A|100||B|100\r\n\\\\3\r\n") + c.line + "\r\n";
        CellStore read;
        const ReadResult r = readBytes(bytes, read);
        ASSERT_TRUE(r.opened()) << r.error;
        EXPECT_FALSE(r.passwordFormat);
        EXPECT_EQ(r.damagedLines, c.damaged);
        EXPECT_EQ(r.cellsOutside, c.outside);
        int filled = 0;
        for (int rec = 1; rec <= 3; ++rec)
            for (int col = 1; col <= 2; ++col)
                filled += read.cell(rec, col).Text.empty() ? 0 : 1;
        if (c.record == 0) {
            EXPECT_EQ(filled, 0);
        } else {
            EXPECT_EQ(filled, 1);
            EXPECT_EQ(read.cell(c.record, c.column), c.expected);
        }
    }
}

TEST(DatabaseReader, HeaderRulesAndLineEnds)
{
    // Bare LF line ends, empty lines between cells, a caption with a single bar and
    // widths with a fraction (rounded) or out of the column range (clamped as the grid does).
    const std::string bytes = "\\\\3|#||Tel|Nr|80.6||x|9||Last|100\n\\\\2\n\nv#0#000#3#2\n\n";
    CellStore read;
    const ReadResult r = readBytes(bytes, read);
    ASSERT_TRUE(r.opened()) << r.error;
    EXPECT_FALSE(r.damaged());
    ASSERT_EQ(read.columnCount(), 3);
    EXPECT_EQ(read.header(1), "Tel|Nr");
    EXPECT_EQ(read.width(1), 81);
    EXPECT_EQ(read.header(2), "x");
    EXPECT_EQ(read.header(3), "Last");
    EXPECT_EQ(read.cell(2, 3).Text, "v");
    EXPECT_EQ(read.listCount(), 2);
}

TEST(DatabaseReader, BadFilesAreRefusedWithoutTouchingTheTable)
{
    struct Case {
        std::string bytes;
        ReadResult::Status status;
        std::string error;
    };
    const Case cases[] = {
        {"", ReadResult::Status::NotDatabase, "f is not a QeL database file."},
        {"hello world\r\n", ReadResult::Status::NotDatabase, "f is not a QeL database file."},
        {std::string("\x89PNG\r\n\x1a\n\0\0\0", 11), ReadResult::Status::NotDatabase, "f is not a QeL database file."},
        {"\\\\1|#||A|100\r\n", ReadResult::Status::NotDatabase, "f is not a QeL database file."},
        {"\\\\1|#||A|100\r\n\\\\x\r\n", ReadResult::Status::NotDatabase, "f is not a QeL database file."},
        {"\\\\1|#||A|100\r\n\\\\12", ReadResult::Status::NotDatabase, "f is not a QeL database file."},
        {"\\\\1|#||A|100\r\n\\\\500001\r\n", ReadResult::Status::TooLarge, "f has more than 500000 records."},
        {"\\\\1|#||A|100\r\n\\\\99999999999\r\n", ReadResult::Status::TooLarge, "f has more than 500000 records."},
        {std::string(3 << 20, 'x'), ReadResult::Status::NotDatabase, "f is not a QeL database file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 30));
        CellStore table = exampleTable();
        const ReadResult r = readDatabaseBytes(c.bytes, table, {}, "f");
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(tableDifference(exampleTable(), table, {.empty = EmptyCells::AsStored}), "");
    }
}

TEST(DatabaseReader, TruncatedAndGarbledFilesOpenWhatIsWholeAndSaySo)
{
    std::string bytes = kExamplePlain;
    bytes.resize(bytes.size() - 4); // "...#2#" : the cut line could name record 2 wrongly
    bytes.insert(bytes.find("555-0101"), "\x01\xff garbage\r\n");
    CellStore read;
    const ReadResult r = readDatabaseBytes(bytes, read, {}, "f.QEL");
    ASSERT_TRUE(r.opened());
    EXPECT_TRUE(r.truncated);
    EXPECT_EQ(r.damagedLines, 1);
    EXPECT_EQ(read.cell(1, 2).Text, "555-0101");
    EXPECT_EQ(read.cell(2, 2).Text, "");
    EXPECT_EQ(r.damageReport("f.QEL"), "f.QEL is damaged: 1 line could not be read; it ends in the middle of a line. "
                                       "What could be read has been opened.");
}

TEST(DatabaseReader, PasswordIsAskedOnlyForARealPasswordAndARefusalKeepsTheTable)
{
    struct Case {
        std::string stored;
        bool asked;
        bool answer;
        bool opened;
    };
    for (const Case& c : {Case{"", false, false, true}, Case{"!Kop#5&R", false, false, true},
                          Case{"Secret", true, true, true}, Case{"Secret", true, false, false}}) {
        SCOPED_TRACE(c.stored);
        std::string bytes = encode(exampleTable(), [&] {
            WriteOptions o;
            o.password = c.stored;
            return o;
        }());
        std::vector<std::string> asked;
        ReadOptions options;
        options.acceptPassword = [&](const std::string& stored) {
            asked.push_back(stored);
            return c.answer;
        };
        CellStore table;
        table.setCell(1, 1, Cell{"previous"});
        const ReadResult r = readBytes(bytes, table, options);
        EXPECT_EQ(r.opened(), c.opened);
        EXPECT_EQ(asked.size(), c.asked ? 1U : 0U);
        if (c.asked) {
            EXPECT_EQ(asked[0], c.stored);
        }
        EXPECT_EQ(table.cell(1, 1).Text, c.opened ? "Anna" : "previous");
        if (!c.opened) {
            EXPECT_EQ(r.status, ReadResult::Status::PasswordRefused);
        }
    }
    // Button files ignore the password line altogether.
    WriteOptions button;
    button.key = Key::Button;
    button.password = "Secret";
    ReadOptions ignore;
    ignore.key = Key::Button;
    ignore.ignorePassword = true;
    CellStore table;
    EXPECT_TRUE(readBytes(encode(exampleTable(), button), table, ignore).opened());
}

TEST(DatabaseEncoding, Windows1252WhenEverythingFitsElseUtf8AndBothReadBack)
{
    struct Case {
        std::string text;
        Encoding encoding;
        std::string bytesOnDisk;
    };
    const Case cases[] = {
        {"plain", Encoding::Windows1252, "plain"},
        {"caf\xC3\xA9 \xE2\x82\xAC", Encoding::Windows1252, "caf\xE9 \x80"},      // café €
        {"\xE6\xBC\xA2\xE5\xAD\x97", Encoding::Utf8, "\xE6\xBC\xA2\xE5\xAD\x97"}, // 漢字
        {"\xC3\x83\xC2\xA9", Encoding::Utf8, "\xC3\x83\xC2\xA9"}, // "Ã©": as 1252 bytes it would read as é
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CellStore s;
        s.setCell(1, 1, Cell{c.text});
        std::string bytes;
        const WriteResult w = encodeDatabase(s, plainOptions(false), bytes);
        ASSERT_TRUE(w.ok);
        EXPECT_EQ(w.encoding, c.encoding);
        EXPECT_NE(bytes.find(c.bytesOnDisk + "#0#000#1#1"), std::string::npos);
        CellStore read;
        const ReadResult r = readBytes(bytes, read);
        EXPECT_EQ(read.cell(1, 1).Text, c.text);
    }
    // An older file in Windows-1252, with an undefined byte, and a password read alone.
    CellStore read;
    const ReadResult r = readBytes(
        "#@#\r\nP\xE4ss\r\n\\\\1|#||\xC4|100\r\n\\\\1\r\n\x80\x81#0#000#1#1\r\n", read,
        ReadOptions{Key::Database, [](const std::string& p) { return p == "P\xC3\xA4ss"; }, false, {}, {}, {}, {}});
    ASSERT_TRUE(r.opened());
    EXPECT_EQ(r.encoding, Encoding::Windows1252);
    EXPECT_EQ(read.header(1), "\xC3\x84");
    EXPECT_EQ(read.cell(1, 1).Text, "\xE2\x82\xAC\xC2\x81");
}

// One text that is not UTF-8 does not make a UTF-8 file Windows-1252: only that text is
// taken as Windows-1252. The writer keeps its own files clear of the question: it writes
// Windows-1252 only where the texts that are not UTF-8 outnumber those that look like it.
TEST(DatabaseEncoding, AFewInvalidTextsLeaveTheValidUtf8OnesAsTheyAre)
{
    const std::string bytes = "\\\\2|#||Z\xC3\xBCrich|100||B|100\r\n\\\\2\r\n"
                              "caf\xC3\xA9#0#000#1#1\r\n\xE6\x97\xA5\xE6\x9C\xAC#0#000#2#1\r\n\xE9t\xE9#0#000#1#2\r\n";
    CellStore read;
    const ReadResult r = readBytes(bytes, read);
    ASSERT_TRUE(r.opened());
    EXPECT_EQ(r.encoding, Encoding::Utf8);
    EXPECT_EQ(read.header(1), "Zürich");
    EXPECT_EQ(read.cell(1, 1).Text, "café");
    EXPECT_EQ(read.cell(1, 2).Text, "日本");
    EXPECT_EQ(read.cell(2, 1).Text, "été");

    struct Case {
        std::vector<std::string> texts;
        Encoding encoding;
    };
    const Case cases[] = {
        {{"café", "über", "Ã©"}, Encoding::Windows1252},
        {{"café", "Ã©", "Ã¼"}, Encoding::Utf8},
        {{"café", "Ã©"}, Encoding::Utf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts.back());
        CellStore s;
        s.addRows(static_cast<int>(c.texts.size()) - 1);
        for (std::size_t i = 0; i < c.texts.size(); ++i)
            s.setCell(static_cast<int>(i) + 1, 1, Cell{c.texts[i]});
        std::string written;
        const WriteResult w = encodeDatabase(s, plainOptions(false), written);
        ASSERT_TRUE(w.ok);
        EXPECT_EQ(w.encoding, c.encoding);
        CellStore back;
        const ReadResult again = readBytes(written, back);
        EXPECT_EQ(again.encoding, c.encoding);
        EXPECT_EQ(tableDifference(s, back, {.empty = EmptyCells::AsStored}), "");
    }
}

TEST(DatabaseWriter, TextThatWouldBreakTheFileIsRefusedAndMadeStorableWhereItEnters)
{
    CellStore s = exampleTable();
    s.setCell(2, 1, Cell{"two\r\nlines"});
    std::string bytes;
    WriteResult w = encodeDatabase(s, WriteOptions{}, bytes);
    EXPECT_FALSE(w.ok);
    EXPECT_EQ(w.error, "Record 2, column 1 holds a line break, which a database file cannot store.");
    struct Refused {
        std::string caption, error;
    };
    for (const Refused& c : {Refused{"a||b", "The caption of column 2 holds \"||\" or ends with \"|\", which a "
                                             "database file cannot store."},
                             Refused{"ab|", "The caption of column 2 holds \"||\" or ends with \"|\", which a "
                                            "database file cannot store."},
                             Refused{"a\nb", "The caption of column 2 holds a line break, which a database file "
                                             "cannot store."}}) {
        s = exampleTable();
        s.setHeader(2, c.caption);
        w = encodeDatabase(s, WriteOptions{}, bytes);
        EXPECT_FALSE(w.ok);
        EXPECT_EQ(w.error, c.error);
    }

    // Every storable caption reads back as it was.
    CellStore captions;
    captions.setHeader(1, "");
    for (const char* caption : {"a|b", "#", "#x", "x|#", "\\\\", "a # b", "ok|fine"})
        captions.appendColumn(50, caption);
    CellStore read;
    ASSERT_TRUE(readBytes(encode(captions, WriteOptions{}), read).opened());
    EXPECT_EQ(tableDifference(captions, read, {.empty = EmptyCells::AsStored}), "");
}

// Whatever the reader takes back exactly, the writer writes: a table that was opened can
// be saved again, byte for byte when nothing changed.
TEST(DatabaseWriter, EveryTableTheReaderTakesBackExactlyIsSavedByteForByte)
{
    const std::string files[] = {
        // A bare CR inside a cell, at its end, and inside captions.
        "\\\\2|#||A\rB|100||C\r|90\r\n\\\\2\r\nx\ry#0#000#1#1\r\nend\r#255#100#2#2\r\n",
        // Captions that start with a bar, or hold "|#", carried by the header as they are.
        "\\\\3|#||A|#B|100|||#|90|||x|80\r\n\\\\1\r\nv#0#000#2#1\r\n",
        "\\\\1|#|||#|100\r\n\\\\1\r\n",
        // A password that holds a CR, in password format.
        "#@#\r\npass\rword\r\n\\\\1|#||A|100\r\n\\\\1\r\nv#0#000#1#1\r\n",
    };
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        CellStore table;
        ReadOptions accept;
        accept.acceptPassword = [](const std::string&) { return true; };
        const ReadResult r = readBytes(file, table, accept);
        ASSERT_TRUE(r.opened()) << r.error;
        EXPECT_FALSE(r.damaged());
        std::string again;
        const WriteResult w = encodeDatabase(table, plainOptions(r.passwordFormat, r.password), again);
        ASSERT_TRUE(w.ok) << w.error;
        EXPECT_EQ(again, file);
    }
    CellStore captions;
    ASSERT_TRUE(readBytes(files[1], captions).opened());
    EXPECT_EQ(captions.header(1), "A|#B");
    EXPECT_EQ(captions.header(2), "|#");
    EXPECT_EQ(captions.header(3), "|x");
}

// A line as long as the longest cell: where it falls among the reader's blocks must not
// decide whether it is kept.
TEST(DatabaseReader, LongLinesReadBackWhereverTheyFall)
{
    const std::string longText(textrules::MaxCellTextBytes - 1000, 'L');
    const std::string hugeText(textrules::MaxCellTextBytes, 'H');
    const std::string longCaption(textrules::MaxCellTextBytes, 'c');
    for (const int filler : {0, 700, 23456}) {
        SCOPED_TRACE(filler);
        CellStore s;
        s.setHeader(1, longCaption);
        s.appendColumn(90, longCaption);
        s.addRows(filler + 3);
        for (int r = 1; r <= filler; ++r)
            s.setCell(r, 2, Cell{"filler " + std::to_string(r) + std::string(r % 200, 'f')});
        s.setCell(filler + 1, 1, Cell{longText, 255, true, false, false});
        s.setCell(filler + 2, 2, Cell{hugeText, 0xFFFFFF, true, true, true});
        s.setCell(filler + 3, 1, Cell{"after"});
        const std::string bytes = encode(s, WriteOptions{});
        for (const BlockSplit split : {BlockSplit{}, BlockSplit{MiB / 3, 0}, BlockSplit{MiB / 3, 2}}) {
            CellStore read;
            ReadOptions options;
            options.split = split;
            const ReadResult r = readBytes(bytes, read, options);
            ASSERT_TRUE(r.opened()) << r.error;
            EXPECT_FALSE(r.damaged()) << r.damageReport("f");
            EXPECT_EQ(tableDifference(s, read, {.empty = EmptyCells::AsStored}), "");
        }
    }
    // Through a file as well, which the reader takes in blocks.
    const TempFolder folder{"qeldb"};
    CellStore s;
    s.addRows(2);
    s.setCell(1, 1, Cell{std::string(textrules::MaxCellTextBytes, 'a')});
    s.setCell(2, 1, Cell{hugeText});
    s.setCell(3, 1, Cell{"last"});
    ASSERT_TRUE(writeDatabase(folder.path() / "long.QEL", s, WriteOptions{}).ok);
    CellStore read;
    const ReadResult r = readDatabase(folder.path() / "long.QEL", read);
    ASSERT_TRUE(r.opened()) << r.error;
    EXPECT_FALSE(r.damaged());
    EXPECT_EQ(tableDifference(s, read, {.empty = EmptyCells::AsStored}), "");
}

// A line longer than any cell line is damage: it is skipped without being held, and the
// lines after it are read. A header line too long to be one is no table at all.
TEST(DatabaseReader, ALineLongerThanAnyCellIsSkippedAsDamage)
{
    const std::string prelude = "\\\\2|#||A|100||B|100\r\n\\\\2\r\n";
    const std::string overlong = std::string(textrules::MaxCellTextBytes + 100, 'x') + "#0#000#1#1";
    struct Case {
        std::string name;
        std::string bytes;
        bool truncated;
    };
    const Case cases[] = {
        {"in the middle", prelude + "first#0#000#1#1\r\n" + overlong + "\r\nsecond#0#000#2#2\r\n", false},
        {"at the end, unended", prelude + "first#0#000#1#1\r\nsecond#0#000#2#2\r\n" + overlong, false},
    };
    for (const Case& c : cases) {
        for (const BlockSplit split : {BlockSplit{}, BlockSplit{MiB / 4, 0}, BlockSplit{MiB / 4, 2}}) {
            SCOPED_TRACE(c.name + " " + std::to_string(split.blockSize) + " " + std::to_string(split.threads));
            CellStore read;
            ReadOptions options;
            options.split = split;
            const ReadResult r = readBytes(c.bytes, read, options);
            ASSERT_TRUE(r.opened()) << r.error;
            EXPECT_EQ(r.damagedLines, 1);
            EXPECT_EQ(r.truncated, c.truncated);
            EXPECT_EQ(read.cell(1, 1).Text, "first");
            EXPECT_EQ(read.cell(2, 2).Text, "second");
        }
    }
    CellStore table = exampleTable();
    const std::string wideHeader =
        "\\\\1|#||" + std::string(40 * textrules::MaxCellTextBytes, 'c') + "|100\r\n\\\\1\r\n";
    const ReadResult r = readBytes(wideHeader, table);
    EXPECT_EQ(r.status, ReadResult::Status::NotDatabase);
    EXPECT_EQ(tableDifference(exampleTable(), table, {.empty = EmptyCells::AsStored}), "");
}

// Columns past the 32nd are damage, as a line that cannot be read is: the first 32 open.
TEST(DatabaseReader, ColumnsPastTheLastATableMayHaveAreReadAsDamage)
{
    std::string header = "\\\\34|#||";
    for (int c = 1; c <= 34; ++c)
        header += (c > 1 ? "||C" : "C") + std::to_string(c) + "|" + std::to_string(50 + c);
    const std::string bytes = header + "\r\n\\\\1\r\nfirst#0#000#1#1\r\nlast#0#000#32#1\r\nbeyond#0#000#33#1\r\n";
    CellStore read;
    const ReadResult r = readBytes(bytes, read);
    ASSERT_TRUE(r.opened()) << r.error;
    ASSERT_EQ(read.columnCount(), 32);
    EXPECT_EQ(read.header(32), "C32");
    EXPECT_EQ(read.width(32), 82);
    EXPECT_EQ(read.cell(1, 1).Text, "first");
    EXPECT_EQ(read.cell(1, 32).Text, "last");
    EXPECT_EQ(r.damageReport("f"), "f is damaged: 1 line could not be read; 1 cell lies outside the table. What "
                                   "could be read has been opened.");
}

TEST(DatabaseWriter, ProgressIsReportedOnLongWrites)
{
    CellStore s;
    s.addRows(199999);
    for (int r = 1; r <= 200000; r += 2)
        s.setCell(r, 1, Cell{"cell"});
    std::vector<std::uint64_t> seen;
    WriteOptions o;
    o.progress = [&](std::uint64_t done, std::uint64_t total) {
        EXPECT_EQ(total, 200000U);
        seen.push_back(done);
    };
    std::string bytes;
    const WriteResult w = encodeDatabase(s, o, bytes);
    ASSERT_TRUE(w.ok);
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 200000U);
    CellStore read;
    std::vector<std::uint64_t> readSeen;
    ReadOptions ro;
    ro.progress = [&](std::uint64_t done, std::uint64_t total) {
        EXPECT_EQ(total, bytes.size());
        readSeen.push_back(done);
    };
    ASSERT_TRUE(readBytes(bytes, read, ro).opened());
    ASSERT_FALSE(readSeen.empty());
    EXPECT_EQ(readSeen.back(), bytes.size());
}

TEST(DatabaseWriter, AFailedWriteLeavesTheOldFileAsItWas)
{
    const TempFolder folder{"qeldb"};
    const fs::path file = folder.path() / "t.QEL";
    ASSERT_TRUE(writeDatabase(file, exampleTable(), WriteOptions{}).ok);
    const std::string before = readFile(file);

    CellStore big;
    big.addRows(99999);
    for (int r = 1; r <= 100000; ++r)
        big.setCell(r, 1, Cell{"a longer text that makes the file larger than the limit"});
    // A file size limit stands in for a full disk: writing stops half way.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 1 << 20;
    setrlimit(RLIMIT_FSIZE, &small);
    const WriteResult w = writeDatabase(file, big, WriteOptions{});
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(w.ok);
    EXPECT_EQ(w.error, "File too large");
    EXPECT_EQ(readFile(file), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1) << "temporary left";

    const WriteResult gone = writeDatabase(folder.path() / "missing" / "t.QEL", exampleTable(), WriteOptions{});
    EXPECT_FALSE(gone.ok);
    EXPECT_EQ(gone.error, "No such file or directory");
}

// The program leaves SIGXFSZ alone; a file-size limit must still end in a message, not a
// killed program that loses the table on screen.
TEST(DatabaseWriter, AFileSizeLimitFailsTheSaveWithoutEndingTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const TempFolder folder{"qeldb"};
    const fs::path file = folder.path() / "t.QEL";
    ASSERT_TRUE(writeDatabase(file, exampleTable(), WriteOptions{}).ok);
    const std::string before = readFile(file);
    CellStore big;
    big.addRows(9999);
    for (int r = 1; r <= 10000; ++r)
        big.setCell(r, 1, Cell{"a longer text that makes the file larger than the limit"});
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_DFL);
            limitFileSize(64 << 10);
            const WriteResult w = writeDatabase(file, big, WriteOptions{});
            std::exit(!w.ok && w.error == "File too large" ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(readFile(file), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1) << "temporary left";
}

TEST(DatabaseFile, MissingAndUnreadableFilesSayWhy)
{
    CellStore table = exampleTable();
    ReadResult r = readDatabase("/nonexistent/x.QEL", table);
    EXPECT_EQ(r.status, ReadResult::Status::CannotOpen);
    EXPECT_EQ(r.error, "Could not open /nonexistent/x.QEL: No such file or directory.");
    r = readDatabase("/tmp", table);
    EXPECT_EQ(r.error, "Could not open /tmp: Is a directory.");
    r = readDatabase("/dev/zero", table);
    EXPECT_EQ(r.error, "Could not open /dev/zero: Not a regular file.");
    EXPECT_EQ(tableDifference(exampleTable(), table, {.empty = EmptyCells::AsStored}), "");

    const TempFolder folder{"qeldb"};
    const fs::path file = folder.path() / "ok.QEL";
    WriteOptions o;
    o.password = "pw";
    ASSERT_TRUE(writeDatabase(file, exampleTable(), o).ok);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    CellStore read;
    ReadOptions ro;
    ro.acceptPassword = [](const std::string& p) { return p == "pw"; };
    r = readDatabase(file, read, ro);
    ASSERT_TRUE(r.opened());
    EXPECT_TRUE(r.scrambled);
    EXPECT_EQ(tableDifference(exampleTable(), read, {.empty = EmptyCells::AsStored}), "");
}

TEST(DatabaseReader, DamagedBytesNeverBreakTheReader)
{
    // Deterministic damage to a real file: flipped, cut and doubled bytes, scrambled or not.
    std::string plain = kExamplePlain;
    std::string scrambled = plain;
    scrambleAll(scrambled, Key::Database);
    std::uint32_t seed = 12345;
    const auto random = [&](std::uint32_t below) {
        seed = seed * 1664525U + 1013904223U;
        return (seed >> 8) % below;
    };
    int opened = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = round % 2 == 0 ? plain : scrambled;
        for (std::uint32_t n = 1 + random(4); n > 0; --n) {
            const std::size_t at = random(static_cast<std::uint32_t>(bytes.size()));
            switch (random(3)) {
            case 0:
                bytes[at] = static_cast<char>(random(256));
                break;
            case 1:
                bytes.erase(at, 1 + random(8));
                break;
            default:
                bytes.insert(at, bytes.substr(at, 1 + random(8)));
                break;
            }
            if (bytes.empty())
                bytes = "x";
        }
        CellStore table = exampleTable();
        const ReadResult r = readBytes(bytes, table);
        if (!r.opened()) {
            EXPECT_EQ(tableDifference(exampleTable(), table, {.empty = EmptyCells::AsStored}), "");
            continue;
        }
        ++opened;
        EXPECT_GE(table.columnCount(), 1);
        EXPECT_LE(table.columnCount(), 32);
        EXPECT_GE(table.listCount(), 1);
        EXPECT_LE(table.listCount(), 500000);
        int withText = 0;
        for (int rec = 1; rec <= table.listCount(); ++rec)
            withText += table.textCount(rec);
        EXPECT_EQ(r.cellsWithText, withText);
    }
    EXPECT_GT(opened, 100);
}

// A Windows-1252 file whose texts include a few that happen to be valid UTF-8: those are
// Windows-1252 too, wherever they fall among blocks and threads, and the progress of the
// reading that finds this out only goes forward.
TEST(DatabaseEncoding, TextsThatLookLikeUtf8InAWindows1252FileAreReadAsWindows1252)
{
    std::string file = "\\\\2|#||A|100||B|100\r\n\\\\400\r\n";
    for (int r = 1; r <= 400; ++r) {
        file += "caf\xE9 " + std::to_string(r) + "#0#000#1#" + std::to_string(r) + "\r\n";
        if (r % 100 == 0)
            file += "\xC3\xA9#-2147483640#101#2#" + std::to_string(r) + "\r\n"; // "é" as UTF-8, or "Ã©"
    }
    const std::pair<std::size_t, int> splits[] = {{1, 0}, {7, 2}, {300, 1}, {4096, 2}, {1 << 20, -1}};
    for (const auto& [blockSize, threads] : splits) {
        SCOPED_TRACE(blockSize);
        ReadOptions options;
        options.split = BlockSplit{blockSize, threads};
        std::vector<std::uint64_t> seen;
        options.progress = [&](std::uint64_t done, std::uint64_t) { seen.push_back(done); };
        CellStore read;
        const ReadResult r = readBytes(file, read, options);
        ASSERT_TRUE(r.opened());
        EXPECT_FALSE(r.damaged());
        EXPECT_EQ(r.encoding, Encoding::Windows1252);
        EXPECT_EQ(r.cells, 404);
        EXPECT_EQ(read.cell(7, 1).Text, "caf\xC3\xA9 7");
        EXPECT_EQ(read.cell(300, 2), (Cell{"\xC3\x83\xC2\xA9", 0x80000008U, true, true, false}));
        EXPECT_EQ(read.cell(301, 2), Cell{});
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        EXPECT_EQ(seen.back(), file.size());
    }
}

// Counts the bytes the reader asks for by their place, as the cell lines are read (the
// header lines are read ahead in a buffer of their own).
class CountingSource : public MemorySource {
  public:
    using MemorySource::MemorySource;
    std::size_t readAt(char* data, std::size_t size, std::uint64_t offset, std::string& error) const override
    {
        const std::size_t got = MemorySource::readAt(data, size, offset, error);
        read_ += got;
        return got;
    }
    std::uint64_t bytesRead() const { return read_; }

  private:
    mutable std::atomic<std::uint64_t> read_{0};
};

// A Windows-1252 file found out only at its end ("ß€" is valid UTF-8 alone) is read once:
// the texts taken as UTF-8 on the way are converted in memory, also where a later line
// gives the same cell another text, in a packed run or read line by line.
TEST(DatabaseEncoding, AWindows1252FileIsReadOnceWhateverItsTextsLookLike)
{
    std::string file = "\\\\3|#||A|100||B|100||C|100\r\n\\\\300\r\n";
    for (int r = 1; r <= 300; ++r) {
        const std::string n = std::to_string(r);
        if (r % 3 == 0)
            file += "\xDF\x80 " + n + "#0#000#1#" + n + "\r\n"; // "ß€" looks like UTF-8
        file += "stra\xDF"
                "e#0#000#2#" +
                n + "\r\n"; // "ß" does not
        if (r % 10 == 0)
            file += "\xC3\xA9#0#000#3#" + n + "\r\n"; // "Ã©", later "é" as Windows-1252
        if (r % 50 == 0)
            file += "\xE9#0#000#3#" + n + "\r\n"; // given twice: read line by line
    }
    file += "\xC3\xA9#7#000#3#1\r\n"; // record 1 met again: "Ã©"
    file += "\xE9#0#000#2#2\r\n";     // record 2 met again: "é"
    const std::pair<std::size_t, int> splits[] = {{1, 0}, {64, 2}, {4096, 1}, {1 << 20, -1}};
    for (const auto& [blockSize, threads] : splits) {
        SCOPED_TRACE(blockSize);
        ReadOptions options;
        options.split = BlockSplit{blockSize, threads};
        CountingSource source(file);
        CellStore read;
        const ReadResult r = readDatabaseFrom(source, read, options, "The file");
        ASSERT_TRUE(r.opened());
        EXPECT_FALSE(r.damaged());
        EXPECT_EQ(r.encoding, Encoding::Windows1252);
        EXPECT_LE(source.bytesRead(), file.size());
        EXPECT_EQ(read.cell(9, 1).Text, "\xC3\x9F\xE2\x82\xAC 9");
        EXPECT_EQ(read.cell(7, 2).Text, "stra\xC3\x9F"
                                        "e");
        EXPECT_EQ(read.cell(10, 3).Text, "\xC3\x83\xC2\xA9");
        EXPECT_EQ(read.cell(50, 3).Text, "\xC3\xA9");
        EXPECT_EQ(read.cell(1, 3), (Cell{"\xC3\x83\xC2\xA9", 7, false, false, false}));
        EXPECT_EQ(read.cell(2, 2).Text, "\xC3\xA9");
        EXPECT_EQ(r.cellsWithText, 431);
    }
}

// Every byte of Windows-1252 becomes its character, and that character's byte again.
TEST(DatabaseEncoding, EveryWindows1252ByteRoundTrips)
{
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const std::string utf8 = fromWindows1252(byte);
        EXPECT_TRUE(isValidUtf8(utf8)) << b;
        EXPECT_EQ(toWindows1252(utf8), byte) << b;
    }
    EXPECT_EQ(fromWindows1252("\x80\x81\x9F\xA0\xE9\xFF"), "\xE2\x82\xAC\xC2\x81\xC5\xB8\xC2\xA0\xC3\xA9\xC3\xBF");
}

// A save finds out as it writes whether the table may be Windows-1252: a character without a
// Windows-1252 byte late in a large table has it written again as UTF-8, and a line break
// late in it refuses the save. Either way only the target is left in the folder.
TEST(DatabaseWriter, ALateTextDecidesTheWholeFile)
{
    const TempFolder folder{"qeldb"};
    const fs::path file = folder.path() / "t.QEL";
    ASSERT_TRUE(writeDatabase(file, exampleTable(), WriteOptions{}).ok);
    constexpr int kRecords = 200000;
    CellStore big;
    big.addRows(kRecords - 1);
    for (int r = 1; r <= kRecords; ++r)
        big.setCell(r, 1, Cell{"caf\xC3\xA9 with a text long enough to fill a few of the writer's blocks"});
    const auto leftInFolder = [&] {
        return std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator());
    };

    big.setCell(kRecords, 1, Cell{"\xE6\x97\xA5\xE6\x9C\xAC"}); // 日本
    std::vector<std::uint64_t> seen;
    WriteOptions options;
    options.progress = [&](std::uint64_t done, std::uint64_t) { seen.push_back(done); };
    const WriteResult w = writeDatabase(file, big, options);
    ASSERT_TRUE(w.ok) << w.error;
    EXPECT_EQ(w.encoding, Encoding::Utf8);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), static_cast<std::uint64_t>(kRecords));
    EXPECT_EQ(leftInFolder(), 1);
    CellStore back;
    const ReadResult r = readDatabase(file, back);
    ASSERT_TRUE(r.opened());
    EXPECT_EQ(r.encoding, Encoding::Utf8);
    EXPECT_EQ(tableDifference(big, back), "");

    big.setCell(kRecords, 1, Cell{"two\nlines"});
    const std::string utf8File = readFile(file);
    const WriteResult refused = writeDatabase(file, big, WriteOptions{});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "Record 200000, column 1 holds a line break, which a database file cannot store.");
    EXPECT_EQ(readFile(file), utf8File);
    EXPECT_EQ(leftInFolder(), 1);
    // Told before a folder that cannot be written to.
    const WriteResult nowhere = writeDatabase(folder.path() / "missing" / "t.QEL", big, WriteOptions{});
    EXPECT_EQ(nowhere.error, refused.error);

    big.setCell(kRecords, 1,
                Cell{"\xC3\xBC"
                     "ber"}); // über: Windows-1252 after all
    const WriteResult fits = writeDatabase(file, big, WriteOptions{});
    ASSERT_TRUE(fits.ok);
    EXPECT_EQ(fits.encoding, Encoding::Windows1252);
    // A byte less for each é, and "über" two bytes shorter than "日本".
    EXPECT_EQ(readFile(file).size(), utf8File.size() - (kRecords - 1) - 2);
    CellStore again;
    ASSERT_TRUE(readDatabase(file, again).opened());
    EXPECT_EQ(tableDifference(big, again), "");
}

// Whether a text is ASCII, for every length around the sizes it is looked at in, and every
// place of the one byte that is not.
TEST(DatabaseEncoding, AnyByteBeyondAsciiIsSeenWhereverItStands)
{
    for (std::size_t length = 0; length <= 40; ++length) {
        const std::string plain(length, 'a');
        EXPECT_TRUE(isAscii(plain)) << length;
        for (std::size_t at = 0; at < length; ++at) {
            std::string text = plain;
            text[at] = '\xE9';
            EXPECT_FALSE(isAscii(text)) << length << " " << at;
            EXPECT_FALSE(isValidUtf8(text)) << length << " " << at;
            EXPECT_EQ(fromWindows1252(text).size(), length + 1);
        }
    }
}

namespace {

// The file a table makes, written the plain way: line after line, each text converted on
// its own, the whole scrambled by the rule at the end.
std::string lineByLineFile(const CellStore& s, const WriteOptions& o, Encoding encoding)
{
    const auto text = [&](const std::string& t) { return encoding == Encoding::Windows1252 ? toWindows1252(t) : t; };
    std::string f;
    if (o.passwordFormat || o.scrambled)
        f += "#@#\r\n" + text(o.password) + "\r\n";
    f += "\\\\" + std::to_string(s.columnCount()) + "|#";
    for (int c = 1; c <= s.columnCount(); ++c)
        f += "||" + text(s.header(c)) + "|" + std::to_string(s.width(c));
    f += "\r\n\\\\" + std::to_string(s.listCount()) + "\r\n";
    for (int r = 1; r <= s.listCount(); ++r) {
        for (int c = 1; c <= s.columnCount(); ++c) {
            const Cell cell = s.cell(r, c);
            if (cell.Text.empty())
                continue;
            f += text(cell.Text) + "#" + std::to_string(static_cast<std::int32_t>(cell.Color)) + "#" +
                 (cell.Bold ? "1" : "0") + (cell.Underlined ? "1" : "0") + (cell.Itallic ? "1" : "0") + "#" +
                 std::to_string(c) + "#" + std::to_string(r) + "\r\n";
        }
    }
    return o.scrambled ? referenceScramble(f, "qv%47!kwTRM3816") : f;
}

// Texts of every length around the sizes a writer copies in one move, with blanks, digits,
// '#', a CR now and then, and accents in one of every few.
std::string randomText(std::mt19937& rng, std::string_view accent)
{
    const std::size_t length = rng() % 6 == 0 ? 17 + rng() % 120 : 1 + rng() % 16;
    std::string t;
    while (t.size() < length) {
        const unsigned pick = rng() % 100;
        if (pick < 65)
            t += static_cast<char>('a' + rng() % 26);
        else if (pick < 78)
            t += ' ';
        else if (pick < 90)
            t += static_cast<char>('0' + rng() % 10);
        else if (pick < 94)
            t += accent;
        else if (pick < 98)
            t += '#';
        else
            t += '\r';
    }
    return t;
}

// A table of `records` records (the last few often empty), cells empty or not, in colours
// (system colours too) and every combination of the flags.
CellStore randomTable(std::mt19937& rng, int records, std::string_view accent)
{
    CellStore s;
    const int columns = 1 + static_cast<int>(rng() % 6);
    s.setHeader(1, "N\xC3\xA4me"); // Näme
    for (int c = 2; c <= columns; ++c)
        s.appendColumn(40 + c, "Col " + std::to_string(c));
    s.addRows(records - 1);
    const int filled = rng() % 3 == 0 ? std::max(1, records - static_cast<int>(rng() % 5)) : records;
    for (int r = 1; r <= filled; ++r) {
        for (int c = 1; c <= columns; ++c) {
            if (rng() % 7 == 0)
                continue;
            const unsigned colour = rng() % 10;
            s.setCell(r, c,
                      Cell{randomText(rng, accent),
                           colour < 7   ? 0U
                           : colour < 9 ? 0x80000000U + static_cast<unsigned>(rng() % 31)
                                        : static_cast<Colour>(rng() & 0xFFFFFFU),
                           rng() % 5 == 0, rng() % 6 == 0, rng() % 7 == 0});
        }
    }
    return s;
}

// Ways to cut a table into batches: records a batch holds, and threads (-1: as on this machine).
constexpr std::pair<int, int> kWriteSplits[] = {{0, -1}, {1, 0}, {1, 2}, {2, 3}, {3, 1}, {7, 2}, {64, 4}};

WriteOptions withSplit(WriteOptions o, std::pair<int, int> split)
{
    o.split = WriteSplit{split.first, split.second};
    return o;
}

} // namespace

// However the records are cut into batches and shared among threads, the file is the one
// written line by line, and its encoding is what the texts of the whole table decide:
// Windows-1252, UTF-8 for a character without a Windows-1252 byte wherever it stands,
// and UTF-8 when as many texts would read as UTF-8 as would not.
TEST(DatabaseWriter, EveryBatchSplitWritesTheFileLineByLine)
{
    enum class Late { Nothing, Kanji, LookAlikes, LookAlikesOneShort };
    struct Shape {
        std::string_view accent;
        Late late;
        Encoding encoding;
    };
    const Shape shapes[] = {
        {"e", Late::Nothing, Encoding::Windows1252},
        {"\xC3\xA9", Late::Nothing, Encoding::Windows1252},     // é
        {"\xE2\x82\xAC", Late::Kanji, Encoding::Utf8},          // €, then 日 in one cell
        {"e", Late::LookAlikes, Encoding::Utf8},                // as many "Ã©" as texts that are not UTF-8
        {"e", Late::LookAlikesOneShort, Encoding::Windows1252}, // one "Ã©" fewer
    };
    const WriteOptions optionSets[] = {plainOptions(false), plainOptions(true, "p\xC3\xA4ss"), WriteOptions{}};
    for (unsigned seed = 1; seed <= 12; ++seed) {
        for (const Shape& shape : shapes) {
            for (const WriteOptions& options : optionSets) {
                std::mt19937 rng(seed);
                const int records = seed == 1 ? 1 : 1 + static_cast<int>(rng() % 120);
                CellStore s = randomTable(rng, records, shape.accent);
                // The texts that decide the encoding stand anywhere, in one batch or across several.
                const int at = static_cast<int>(rng() % static_cast<unsigned>(records));
                if (shape.late == Late::Kanji)
                    s.setCell(at + 1, 1, Cell{"\xE6\x97\xA5"});
                if (shape.late == Late::LookAlikes || shape.late == Late::LookAlikesOneShort) {
                    // The caption "Näme" and a password with "ä" are not UTF-8 as Windows-1252 either.
                    const int notUtf8 = 1 + static_cast<int>(rng() % 4);
                    const int invalid = notUtf8 + 1 + (options.password.empty() ? 0 : 1);
                    const int lookAlikes = shape.late == Late::LookAlikes ? invalid : invalid - 1;
                    if (notUtf8 + lookAlikes > records)
                        continue;
                    for (int i = 0; i < notUtf8 + lookAlikes; ++i)
                        s.setCell(1 + (at + i) % records, 1, Cell{i < notUtf8 ? "caf\xC3\xA9" : "\xC3\x83\xC2\xA9"});
                }
                const std::string expected = lineByLineFile(s, options, shape.encoding);
                for (const auto& split : kWriteSplits) {
                    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(records) +
                                 " records, batches of " + std::to_string(split.first) + " on " +
                                 std::to_string(split.second) + " threads");
                    std::string bytes;
                    const WriteResult w = encodeDatabase(s, withSplit(options, split), bytes);
                    ASSERT_TRUE(w.ok) << w.error;
                    EXPECT_EQ(w.encoding, shape.encoding);
                    ASSERT_EQ(bytes, expected);
                }
            }
        }
    }
}

// The last byte of a scrambled file takes the key byte of the chunk before when the file
// is a whole number of mebibytes and one byte long: right also when that byte ends an
// early batch and the batches after it are empty.
TEST(DatabaseWriter, TheLastByteIsScrambledByTheRuleWhereverTheBatchesEnd)
{
    for (const std::size_t target : {MiB + 1, MiB + 2, 2 * MiB}) {
        CellStore s;
        s.addRows(13999);
        for (int r = 1; r <= 13000; ++r)
            s.setCell(r, 1, Cell{std::string(60, static_cast<char>('a' + r % 26))});
        const std::size_t base = encode(s, plainOptions()).size();
        ASSERT_LT(base, target);
        s.setCell(13000, 1, Cell{s.cell(13000, 1).Text + std::string(target - base, 'z')});
        const std::string plain = encode(s, plainOptions());
        ASSERT_EQ(plain.size(), target);
        WriteOptions scrambled = plainOptions();
        scrambled.scrambled = true;
        const std::string expected = referenceScramble(plain, "qv%47!kwTRM3816");
        for (const auto& split : {std::pair{1, 2}, std::pair{999, 0}, std::pair{1000, 3}, std::pair{4096, 1}}) {
            SCOPED_TRACE(std::to_string(target) + " bytes, batches of " + std::to_string(split.first));
            EXPECT_EQ(encode(s, withSplit(scrambled, split)) == expected, true);
        }
    }
}

// A line break in any cell refuses the save by the first such cell, in whichever batch it
// falls and whatever came before it, and the progress only ever goes forward.
TEST(DatabaseWriter, ALineBreakRefusesTheSaveFromAnyBatch)
{
    std::mt19937 rng(7);
    const CellStore table = randomTable(rng, 90, "\xC3\xA9");
    struct Case {
        int record;
        int column;
        bool kanjiBefore; // a pass as Windows-1252 gives up first
    };
    for (const Case& c : {Case{1, 1, false}, Case{45, 1, true}, Case{46, 1, false}, Case{90, 1, true}}) {
        CellStore s = table;
        if (c.kanjiBefore)
            s.setCell(c.record - 1, 1, Cell{"\xE6\x97\xA5"});
        s.setCell(c.record, c.column, Cell{"two\nlines"});
        s.setCell(c.record < s.listCount() ? c.record + 1 : 1, 1, Cell{"and\nmore"});
        for (const auto& split : kWriteSplits) {
            SCOPED_TRACE("record " + std::to_string(c.record) + ", batches of " + std::to_string(split.first) + " on " +
                         std::to_string(split.second) + " threads");
            std::vector<std::uint64_t> seen;
            WriteOptions options = withSplit(WriteOptions{}, split);
            options.progress = [&](std::uint64_t done, std::uint64_t) { seen.push_back(done); };
            std::string bytes;
            const WriteResult w = encodeDatabase(s, options, bytes);
            EXPECT_FALSE(w.ok);
            const int first = c.record < table.listCount() ? c.record : 1;
            EXPECT_EQ(w.error, "Record " + std::to_string(first) +
                                   ", column 1 holds a line break, which a database file cannot store.");
            EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        }
    }
}
