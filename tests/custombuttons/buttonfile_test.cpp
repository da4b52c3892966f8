/*
 * Tests reading and writing custom button files and running what they hold. Each test works in a
 * fresh temporary folder: the fixture writes raw bytes there, and readButtonFile loads them into a
 * CellStore. The writer test builds the plain function table, lets writeAppearance add the
 * appearance columns, and requires the Button-key encoding to equal exampleButtonFile exactly. The
 * reading tests go the other way, through readAppearance and then FunctionEngine. The last test
 * covers files that are partial, malformed or missing.
 */
#include "custombuttons/buttonfile.h"
#include "custombuttons/functionengine.h"
#include "dbfile/dbwriter.h"
#include "support/tempfolder.h"
#include "table/cellstore.h"

#include "custombuttons/buttonexample.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace custombuttons;

namespace {

class ButtonFileTest : public ::testing::Test {
  protected:
    std::filesystem::path write(const std::string& name, const std::string& bytes) const
    {
        // Binary mode keeps the "\r\n" pairs and scrambled bytes exactly as given, so the reader
        // sees the same bytes the writer would produce.
        const auto path = dir / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    TempFolder temp{"qel-buttonfile-"};
    // This reference binds to temp's path during construction, so it only works while temp is
    // declared first; members are initialised in declaration order.
    const std::filesystem::path& dir = temp.path();
};

// Builds the two-record function table of the example: FunctionColumns columns headed and sized
// from FunctionColumnInfo. Column 1 is set in place and the rest are appended, and addRows(1) adds
// to the single record a store starts with.
CellStore exampleTable()
{
    CellStore t;
    t.setHeader(1, FunctionColumnInfo[0].header);
    t.setWidth(1, FunctionColumnInfo[0].width);
    for (int c = 1; c < FunctionColumns; ++c)
        t.appendColumn(FunctionColumnInfo[static_cast<std::size_t>(c)].width,
                       FunctionColumnInfo[static_cast<std::size_t>(c)].header);
    t.addRows(1);
    // The nine fields read Plus records 1 to 5 of column 2 into record 6 of column 2. The loop
    // indexes this array up to FunctionColumns, so it relies on FunctionColumns being at most 9.
    const char* plus[] = {"Plus", "1", "2", "5", "2", "6", "2", "1", "1"};
    for (int c = 1; c <= FunctionColumns; ++c)
        t.setCell(1, c, Cell{plus[c - 1]});
    t.setCell(2, 1, Cell{"Message"});
    t.setCell(2, 2, Cell{"Totals updated"});
    t.setCell(2, 3, Cell{"Accounts"});
    return t;
}

} // namespace

TEST(ButtonFile, NamesAndPaths)
{
    const char* names[] = {"", "Button One", "Button Two", "Button Three", "Button Four", "Button Five", ""};
    // Only indices 1 to 5 have names; 0 and 6 fall outside and give the empty name.
    for (int n = 0; n <= 6; ++n)
        EXPECT_EQ(buttonName(n), names[n]) << n;
    EXPECT_EQ(buttonFilePath("/p", "Button Three"), std::filesystem::path("/p/System/Custom/Button Three.cusbtn"));
}

TEST_F(ButtonFileTest, WritesTheExampleByteForByte)
{
    CellStore t = exampleTable();
    Appearance a;
    a.title = "S+";
    a.bold = true;
    a.mouseOver = "Sum of first two";
    a.textSize = "10";
    a.colour = 255;
    // Adds the appearance columns with these values to the table, so the encoded bytes carry them
    // in record 1 beside the function fields.
    writeAppearance(t, a);
    dbfile::WriteOptions options;
    options.key = dbfile::Key::Button;
    std::string bytes;
    ASSERT_TRUE(dbfile::encodeDatabase(t, options, bytes).ok);
    EXPECT_EQ(bytes, exampleButtonFile());
    // Cutting the appearance columns again must leave exactly the function columns.
    dropAppearanceColumns(t);
    EXPECT_EQ(t.columnCount(), FunctionColumns);
}

TEST_F(ButtonFileTest, ExampleFileLoadsAndRuns)
{
    CellStore functions;
    ASSERT_TRUE(readButtonFile(write("Button One.cusbtn", exampleButtonFile()), functions));
    const StoredAppearance a = readAppearance(functions);
    EXPECT_EQ(a.title, "S+");
    EXPECT_EQ(a.bold, true);
    EXPECT_EQ(a.italic, false);
    EXPECT_EQ(a.mouseOver, "Sum of first two");
    EXPECT_EQ(a.textSizeText, "10");
    EXPECT_EQ(a.textSize, 10.0);
    EXPECT_EQ(a.colour, Colour{255});
    EXPECT_EQ(a.runPassword, "");
    EXPECT_EQ(a.editPassword, "");

    CellStore table;
    // A store starts with one column and one record, so this gives column 2 ("B") and, after
    // addRows(5), six records, leaving record 6 empty for the result.
    table.appendColumn(100, "B");
    table.addRows(5);
    const char* values[] = {"1", "2", "x", "4", "5.5"};
    for (int r = 1; r <= 5; ++r)
        table.setCell(r, 2, Cell{values[r - 1]});
    StoreTable t(table);
    std::vector<std::string> shown;
    FunctionEngine(functions, t, NumberSeparators{}, [&](const std::string& text, const std::string& title) {
        shown.push_back(title + ": " + text);
    }).run();
    // Plus skips the non-numeric "x": 1 + 2 + 4 + 5.5 = 12.5.
    EXPECT_EQ(table.cell(6, 2).Text, "12.5");
    // The Message row takes its text from column 2 and its title from column 3.
    EXPECT_EQ(shown, std::vector<std::string>{"Accounts: Totals updated"});
}

// Files Save did not write: whatever can be read is taken, the rest stays unset.
TEST_F(ButtonFileTest, OddFilesLoadWhatTheyHold)
{
    // Each plain text is scrambled with the Button key before writing. Optional fields expect
    // nullopt where the file gives nothing usable, for example "yes" for Bold, "-4" for the size
    // or "1e30" for the colour.
    const struct {
        const char* what;
        std::string plain;
        bool opens;
        std::optional<bool> bold;
        std::optional<double> size;
        std::optional<Colour> colour;
        std::string title;
    } cases[] = {
        {"only the function columns", "#@#\r\n\r\n\\\\1|#||Function|100\r\n\\\\1\r\nPlus#0#000#1#1\r\n", true,
         std::nullopt, std::nullopt, std::nullopt, ""},
        {"words where numbers belong",
         "#@#\r\n\r\n\\\\17|#||a|1||b|1||c|1||d|1||e|1||f|1||g|1||h|1||i|1||j|1||k|1||l|1||m|1||n|1||o|1||p|1||q|1"
         "\r\n\\\\1\r\nAB#0#000#10#1\r\nyes#0#000#11#1\r\nbig#0#000#14#1\r\nred#0#000#15#1\r\n",
         true, std::nullopt, std::nullopt, std::nullopt, "AB"},
        {"sizes and colours out of range",
         "#@#\r\n\r\n\\\\15|#||a|1||b|1||c|1||d|1||e|1||f|1||g|1||h|1||i|1||j|1||k|1||l|1||m|1||n|1||o|1"
         "\r\n\\\\1\r\n0#0#000#11#1\r\n-4#0#000#14#1\r\n1e30#0#000#15#1\r\n",
         true, false, std::nullopt, std::nullopt, ""},
        {"cut off in the middle of a line",
         "#@#\r\n\r\n\\\\13|#||a|1||b|1||c|1||d|1||e|1||f|1||g|1||h|1||i|1||j|1||k|1||l|1||m|1\r\n\\\\1\r\nZ#0#000#10#1"
         "\r\n1#0#0",
         true, std::nullopt, std::nullopt, std::nullopt, "Z"},
        {"not a button file at all", "hello\r\n", false, std::nullopt, std::nullopt, std::nullopt, ""},
        {"empty", "", false, std::nullopt, std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        std::string bytes = c.plain;
        dbfile::scrambleAll(bytes, dbfile::Key::Button);
        CellStore table;
        const bool opened = readButtonFile(write("odd.cusbtn", bytes), table);
        ASSERT_EQ(opened, c.opens) << c.what;
        const StoredAppearance a = readAppearance(table);
        EXPECT_EQ(a.bold, c.bold) << c.what;
        EXPECT_EQ(a.textSize, c.size) << c.what;
        EXPECT_EQ(a.colour, c.colour) << c.what;
        EXPECT_EQ(a.title, c.title) << c.what;
        dropAppearanceColumns(table);
        // Files with fewer columns than the function set keep fewer, so only an upper bound holds.
        EXPECT_LE(table.columnCount(), FunctionColumns) << c.what;
    }
    CellStore untouched;
    // A file that does not exist is reported as not opened.
    EXPECT_FALSE(readButtonFile(dir / "missing.cusbtn", untouched));
}
