/*
 * Tests the CSV writer in three ways: fixed texts must be written quoted or bare exactly as
 * listed, first lines and one-column files must not mislead the reader's separator detection, and
 * random tables written with commas or tabs must read back through csv::readTable with the same
 * captions and texts. Every test checks the exact bytes it wrote or prints them on failure, and
 * files go to the fixture's temporary folder.
 */
#include "exchange/csv.h"
#include "support/tempfolder.h"
#include "table/cellstore.h"
#include "table/textrules.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Reads the whole file in binary mode, so CR LF line ends compare byte for byte.
std::string contents(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Field {
    std::string text;
    std::string written; // as it stands in a record's line of a comma-separated file
};

// Texts a spreadsheet would take for a number or a date are quoted; plain numbers and words
// are not.
const std::vector<Field>& fields()
{
    // The list fixes these boundaries: 15 digits stay bare but 16 are quoted; 0 and 0.5 stay bare
    // but -0, .5, 5. and 1.50 are quoted; e5 stays bare but 1e3 is quoted. A comma or a quote
    // forces quoting in any case, and inner quotes are doubled.
    static const std::vector<Field> all = {
        {"12", "12"},
        {"-7.25", "-7.25"},
        {"0.5", "0.5"},
        {"0", "0"},
        {"-0.05", "-0.05"},
        {"123456789012345", "123456789012345"},
        {"word", "word"},
        {"two words", "two words"},
        {"Caf\xC3\xA9", "Caf\xC3\xA9"},
        {"12 apples", "12 apples"},
        {"e5", "e5"},
        {"-", "-"},
        {"a;b\tc", "a;b\tc"},
        {"5\xE2\x80\xB3", "5\xE2\x80\xB3"},
        {"00123", "\"00123\""},
        {"1.50", "\"1.50\""},
        {"+5", "\"+5\""},
        {"1e3", "\"1e3\""},
        {"-0", "\"-0\""},
        {".5", "\".5\""},
        {"5.", "\"5.\""},
        {"1/2/2020", "\"1/2/2020\""},
        {"2020-01-02", "\"2020-01-02\""},
        {"12:30", "\"12:30\""},
        {"12:30 PM", "\"12:30 PM\""},
        {"50%", "\"50%\""},
        {"(5)", "\"(5)\""},
        {"1234567890123456", "\"1234567890123456\""},
        {"1,000", "\"1,000\""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {" lead", "\" lead\""},
        {"trail ", "\"trail \""},
    };
    return all;
}

class CsvWriterTest : public ::testing::Test {
  protected:
    TempFolder folder{"csvwriter"};
};

} // namespace

TEST_F(CsvWriterTest, QuotesAFieldOnlyWhenItMust)
{
    CellStore table;
    table.setHeader(1, "Text");
    table.appendColumn(100, "Next");
    // A new table has one record, so adding size − 1 gives one record per field.
    table.addRows(static_cast<int>(fields().size()) - 1);
    // Every record's second field is x, so each expected line is the field as written, then ,x and
    // CR LF.
    std::string expected = "Text,Next\r\n";
    for (std::size_t i = 0; i < fields().size(); ++i) {
        table.setCell(static_cast<int>(i) + 1, 1, Cell{fields()[i].text});
        table.setCell(static_cast<int>(i) + 1, 2, Cell{"x"});
        expected += fields()[i].written + ",x\r\n";
    }
    const fs::path file = folder.path() / "fields.csv";
    ASSERT_EQ(csv::writeTable(file, table), "");
    EXPECT_EQ(contents(file), expected);

    // Reading back shows that quoting changes only the bytes, never the text.
    CellStore back;
    ASSERT_TRUE(csv::readTable(file, back).ok());
    for (std::size_t i = 0; i < fields().size(); ++i)
        EXPECT_EQ(back.cell(static_cast<int>(i) + 1, 1).Text, fields()[i].text);
}

// What the reader would take for the separator or for Excel's "sep=" line is quoted on the
// first line; a row of one empty field is not left blank; tab-separated text of one column
// quotes what would make it read as comma-separated.
TEST_F(CsvWriterTest, QuotesWhatWouldMisleadTheReader)
{
    struct Shape {
        std::string name;
        std::vector<std::string> captions;
        std::vector<std::string> record;
        csv::Delimiter delimiter;
        std::string bytes;
    };
    // For comma files, captions holding ';', a tab or the sep= form are quoted, yet the record
    // line leaves the same texts bare, because only the first line steers detection. A lone empty
    // field becomes "" so that its record line is not blank, since trailing blank lines are
    // dropped. A byte-order mark is quoted only where it would begin the file.
    const std::vector<Shape> all = {
        {"separators in captions",
         {"a;b", "c\td", "sep=;"},
         {"a;b", "c\td", "sep=;"},
         csv::Delimiter::Comma,
         "\"a;b\",\"c\td\",\"sep=;\"\r\na;b,c\td,sep=;\r\n"},
        {"one empty column", {"Only"}, {""}, csv::Delimiter::Comma, "Only\r\n\"\"\r\n"},
        {"a byte-order mark first",
         {"\xEF\xBB\xBFx"},
         {"\xEF\xBB\xBFx"},
         csv::Delimiter::Comma,
         "\"\xEF\xBB\xBFx\"\r\n\xEF\xBB\xBFx\r\n"},
        {"tabs, one column", {"a,b"}, {"c;d,e"}, csv::Delimiter::Tab, "\"a,b\"\r\n\"c;d,e\"\r\n"},
        {"tabs, two columns", {"a,b", "c"}, {"d;e", ""}, csv::Delimiter::Tab, "\"a,b\"\tc\r\nd;e\t\r\n"},
    };
    // With tabs and one column the first line holds no tab, so every line quotes a text with a
    // comma; with two columns only the caption with a comma is quoted, and the empty last field
    // leaves the record line ending in a tab.
    for (const Shape& s : all) {
        SCOPED_TRACE(s.name);
        CellStore table;
        table.setHeader(1, s.captions[0]);
        for (std::size_t c = 1; c < s.captions.size(); ++c)
            table.appendColumn(100, s.captions[c]);
        for (std::size_t c = 0; c < s.record.size(); ++c)
            table.setCell(1, static_cast<int>(c) + 1, Cell{s.record[c]});
        const fs::path file = folder.path() / "shape.txt";
        ASSERT_EQ(csv::writeTable(file, table, {}, s.delimiter), "");
        EXPECT_EQ(contents(file), s.bytes);
        CellStore back;
        const csv::ReadResult r = csv::readTable(file, back);
        ASSERT_TRUE(r.ok()) << r.error;
        ASSERT_EQ(back.columnCount(), table.columnCount());
        for (int c = 1; c <= table.columnCount(); ++c) {
            EXPECT_EQ(back.header(c), table.header(c));
            EXPECT_EQ(back.cell(1, c).Text, table.cell(1, c).Text);
        }
        // The single record must survive, which in the empty-column case rests on the "" line.
        EXPECT_EQ(back.listCount(), 1);
    }
}

// Random tables of awkward texts, written comma- and tab-separated, read back exactly: by the
// separator the first line shows (as .csv and .txt are read) and by tabs (as .tsv is read).
TEST_F(CsvWriterTest, EveryWrittenTableReadsBackExactly)
{
    // The pieces combine separators, quotes, line breaks, the sep= form, texts shaped like numbers
    // and dates, non-ASCII bytes, the byte-order mark and an empty piece, so that joined texts
    // such as a quote followed by a line break arise.
    static const std::array<std::string, 24> kPieces = {
        "\"",           ",",   ";",     "\t",    " ",    "\r\n",        "\n", "\xC3\xA9", "\xC5\xBD",
        "\xE2\x82\xAC", "|",   "sep=;", "00123", "1.50", "12",          "-0", "1e3",      "2020-01-02",
        "12:30",        "50%", "a",     "word",  "",     "\xEF\xBB\xBF"};
    // A fixed seed repeats the same tables with a given standard library, although
    // uniform_int_distribution may give other values with another library.
    std::mt19937 random(20260414);
    // From 0 to 4 pieces, so empty texts occur often.
    const auto text = [&] {
        std::string out;
        const int pieces = std::uniform_int_distribution<int>(0, 4)(random);
        for (int i = 0; i < pieces; ++i)
            out += kPieces[std::uniform_int_distribution<std::size_t>(0, kPieces.size() - 1)(random)];
        return out;
    };
    struct Way {
        csv::Delimiter written;
        csv::Delimiter read;
    };
    // Comma files are read by detection; tab files are read both by detection, as .txt is, and
    // with Tab forced, as .tsv is.
    const std::array<Way, 3> ways = {Way{csv::Delimiter::Comma, csv::Delimiter::Detect},
                                     Way{csv::Delimiter::Tab, csv::Delimiter::Detect},
                                     Way{csv::Delimiter::Tab, csv::Delimiter::Tab}};
    for (int round = 0; round < 100; ++round) {
        CellStore table;
        const int columns = std::uniform_int_distribution<int>(1, 5)(random);
        // captionFrom and cellTextFrom make each random text into one that a caption or cell may
        // hold, so what is compared is the table's own text.
        table.setHeader(1, textrules::captionFrom(text()));
        for (int c = 2; c <= columns; ++c)
            table.appendColumn(100, textrules::captionFrom(text()));
        // 0 to 9 added rows on top of the first record give 1 to 10 records.
        table.addRows(std::uniform_int_distribution<int>(0, 9)(random));
        for (int r = 1; r <= table.listCount(); ++r)
            for (int c = 1; c <= columns; ++c)
                table.setCell(r, c, Cell{textrules::cellTextFrom(text())});
        for (const Way& way : ways) {
            SCOPED_TRACE("round " + std::to_string(round) + ", written with " +
                         (way.written == csv::Delimiter::Tab ? "tabs" : "commas") +
                         (way.read == csv::Delimiter::Tab ? ", read by tabs" : ""));
            // Every round and way rewrites the same file.
            const fs::path file = folder.path() / "random.txt";
            ASSERT_EQ(csv::writeTable(file, table, {}, way.written), "");
            CellStore back;
            const csv::ReadResult r = csv::readTable(file, back, {}, way.read);
            ASSERT_TRUE(r.ok()) << r.error;
            // A non-zero unclosedQuoteRow would show the writer had left a quote open.
            EXPECT_EQ(r.unclosedQuoteRow, 0);
            ASSERT_EQ(back.columnCount(), columns) << contents(file);
            ASSERT_EQ(back.listCount(), table.listCount()) << contents(file);
            for (int c = 1; c <= columns; ++c) {
                EXPECT_EQ(back.header(c), table.header(c)) << contents(file);
                for (int row = 1; row <= table.listCount(); ++row)
                    EXPECT_EQ(back.cell(row, c).Text, table.cell(row, c).Text) << contents(file);
            }
        }
    }
}
