#include "table/cellstore.h"
#include "table/recordorder.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

using recordorder::RecordSorter;

namespace {

// A table whose first column holds `texts` and whose second holds each record's first number.
CellStore tableOf(const std::vector<std::string>& texts)
{
    CellStore store;
    store.appendColumn(100, "from");
    store.addRows(static_cast<int>(texts.size()) - 1);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const int record = static_cast<int>(i) + 1;
        store.setCell(record, 1, Cell{texts[i]});
        store.setCell(record, 2, Cell{std::to_string(record)});
    }
    return store;
}

std::vector<std::string> column(const CellStore& store, int c)
{
    std::vector<std::string> out;
    for (int r = 1; r <= store.listCount(); ++r)
        out.push_back(store.cell(r, c).Text);
    return out;
}

struct OrderCase {
    const char* name;
    const char* locale;
    std::vector<std::string> texts;
    bool descending;
    std::vector<std::string> expected;
};

} // namespace

TEST(RecordOrder, CellsComeInTheOrderAPersonExpects)
{
    const std::vector<OrderCase> cases = {
        {"numbers by value, not as texts", "en_US.UTF-8", {"10", "1", "2"}, false, {"1", "2", "10"}},
        {"signs and decimals",
         "en_US.UTF-8",
         {"10", "-2", "1.5", "+3", "0", "-0.5", "2"},
         false,
         {"-2", "-0.5", "0", "1.5", "2", "+3", "10"}},
        {"negative decimals: the longer is the smaller",
         "en_US.UTF-8",
         {"-0.12", "-0.123", "-1", "-0.5"},
         false,
         {"-1", "-0.5", "-0.123", "-0.12"}},
        {"beyond a double's digits",
         "en_US.UTF-8",
         {"12345678901234567891", "12345678901234567890", "9"},
         false,
         {"9", "12345678901234567890", "12345678901234567891"}},
        {"group separators only between groups of three",
         "en_US.UTF-8",
         {"12,34", "1,234.5", "999", "1,234", "1234,567", "1,2345"},
         false,
         {"999", "1,234", "1,234.5", "1,2345", "12,34", "1234,567"}},
        {"blanks around a number", "en_US.UTF-8", {" 5 ", "\t3", "4"}, false, {"\t3", "4", " 5 "}},
        {"no exponent, currency, percent or bare separator",
         "en_US.UTF-8",
         {"45E2775", "1e3", "5", "$5", "5%", "1.", ".5"},
         false,
         {"5", ".5", "$5", "1.", "1e3", "5%", "45E2775"}},
        {"the locale's own separators",
         "de_DE.UTF-8",
         {"1.234,5", "2,5", "1,234", "1.5"},
         false,
         {"1,234", "2,5", "1.234,5", "1.5"}},
        {"C takes the root collation and a point", "C", {"b", "1,000", "2.5", "A"}, false, {"2.5", "1,000", "A", "b"}},
        {"case ignored, accents not",
         "en_US.UTF-8",
         {"b", "B", "á", "a", "A", "c"},
         false,
         {"a", "A", "á", "b", "B", "c"}},
        {"digits inside texts as numbers",
         "en_US.UTF-8",
         {"item10", "item2", "Item1", "item02x"},
         false,
         {"Item1", "item2", "item02x", "item10"}},
        {"empty last, blanks only a text",
         "en_US.UTF-8",
         {"", "b", "  ", "1", "", "a"},
         false,
         {"1", "  ", "a", "b", "", ""}},
        {"descending reverses numbers and texts",
         "en_US.UTF-8",
         {"2", "b", "10", "a", ""},
         true,
         {"b", "a", "10", "2", ""}},
        {"descending keeps empty cells last",
         "en_US.UTF-8",
         {"", "b", "  ", "1", "", "a"},
         true,
         {"b", "a", "  ", "1", "", ""}},
        {"a collation of the locale: Swedish ä after z", "sv_SE.UTF-8", {"ä", "z", "a"}, false, {"a", "z", "ä"}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        CellStore store = tableOf(c.texts);
        RecordSorter(c.locale, c.locale).sort(store, 1, c.descending);
        EXPECT_EQ(column(store, 1), c.expected);
    }
}

TEST(RecordOrder, EqualCellsKeepTheirOrderInBothDirections)
{
    // "x" and "X" tie (case ignored), as do "7", "007" and "7.0".
    const std::vector<std::string> texts = {"x", "7", "X", "y", "007", "", "x", "7.0", ""};
    const std::vector<std::pair<bool, std::vector<std::string>>> expected = {
        {false, {"2", "5", "8", "1", "3", "7", "4", "6", "9"}},
        {true, {"4", "1", "3", "7", "2", "5", "8", "6", "9"}},
    };
    for (const auto& [descending, from] : expected) {
        SCOPED_TRACE(descending ? "descending" : "ascending");
        CellStore store = tableOf(texts);
        RecordSorter("en_US", "en_US").sort(store, 1, descending);
        EXPECT_EQ(column(store, 2), from);
    }
}

TEST(RecordOrder, SortingByOneColumnThenAnotherOrdersByTheSecondThenTheFirst)
{
    CellStore store = tableOf({"b", "a", "b", "a", "c"});
    for (const auto& [r, text] :
         std::vector<std::pair<int, std::string>>{{1, "2"}, {2, "2"}, {3, "1"}, {4, "1"}, {5, "1"}})
        store.setCell(r, 2, Cell{text});
    const RecordSorter sorter("en_US", "en_US");
    sorter.sort(store, 1, false);
    sorter.sort(store, 2, false);
    EXPECT_EQ(column(store, 2), (std::vector<std::string>{"1", "1", "1", "2", "2"}));
    EXPECT_EQ(column(store, 1), (std::vector<std::string>{"a", "b", "c", "a", "b"}));
}

TEST(RecordOrder, WholeRecordsMoveWithTheirFormats)
{
    CellStore store = tableOf({"b", "a"});
    store.setCell(1, 2, Cell{"first", 0xFF, true, false, true});
    store.setCell(2, 2, Cell{"", 0, false, true, false}); // a formatted cell without text
    RecordSorter("", "").sort(store, 1, false);
    EXPECT_EQ(store.cell(1, 1).Text, "a");
    EXPECT_EQ(store.cell(1, 2), (Cell{"", 0, false, true, false}));
    EXPECT_EQ(store.cell(2, 1).Text, "b");
    EXPECT_EQ(store.cell(2, 2), (Cell{"first", 0xFF, true, false, true}));
}

TEST(RecordOrder, AColumnPastTheTableSortsNothing)
{
    CellStore store = tableOf({"b", "a", "c"});
    const std::vector<int> order = RecordSorter("", "").sort(store, 9, false);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(column(store, 1), (std::vector<std::string>{"b", "a", "c"}));
}

TEST(RecordOrder, TheEnvironmentNamesTheLocale)
{
    const auto set = [](const char* name, const char* value) {
        if (value == nullptr)
            unsetenv(name);
        else
            setenv(name, value, 1);
    };
    struct Case {
        const char* all;
        const char* collate;
        const char* lang;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"de_DE.UTF-8", "sv_SE.UTF-8", "en_US.UTF-8", "de_DE.UTF-8"},
        {nullptr, "sv_SE.UTF-8", "en_US.UTF-8", "sv_SE.UTF-8"},
        {"", "", "en_US.UTF-8", "en_US.UTF-8"},
        {nullptr, nullptr, nullptr, ""},
    };
    const std::string saved[] = {std::getenv("LC_ALL") ? std::getenv("LC_ALL") : "",
                                 std::getenv("LC_COLLATE") ? std::getenv("LC_COLLATE") : "",
                                 std::getenv("LANG") ? std::getenv("LANG") : ""};
    for (const Case& c : cases) {
        set("LC_ALL", c.all);
        set("LC_COLLATE", c.collate);
        set("LANG", c.lang);
        EXPECT_EQ(recordorder::environmentLocale("LC_COLLATE"), c.expected);
    }
    set("LC_ALL", saved[0].c_str());
    set("LC_COLLATE", saved[1].c_str());
    set("LANG", saved[2].c_str());
}

TEST(RecordOrder, LocalesGiveTheirNumberSeparators)
{
    const std::vector<std::tuple<const char*, std::string, std::string>> cases = {
        {"en_US.UTF-8", ".", ","}, {"de_DE.UTF-8@euro", ",", "."}, {"C", ".", ","}, {"POSIX", ".", ","}};
    for (const auto& [locale, decimal, group] : cases) {
        SCOPED_TRACE(locale);
        const RecordSorter sorter(locale, locale);
        EXPECT_EQ(sorter.separators().decimal, decimal);
        EXPECT_EQ(sorter.separators().group, group);
    }
}

// A large table, sorted on two threads, against comparisons made another way: ICU's string
// comparison for texts, the value of each number, and the record numbers for ties.
TEST(RecordOrder, ALargeTableIsInOrderAndStable)
{
    std::mt19937 rng(20261213);
    const std::vector<std::string> words = {"apple", "Apple", "äpple", "item7", "item12", "Zed", "zed", " ", "b2b"};
    std::vector<std::string> texts;
    for (int i = 0; i < 30000; ++i) {
        switch (rng() % 4) {
        case 0:
            texts.push_back(std::to_string(static_cast<int>(rng() % 2000) - 1000) + (rng() % 2 ? ".5" : ""));
            break;
        case 1:
            texts.push_back(words[rng() % words.size()]);
            break;
        case 2:
            texts.push_back(words[rng() % words.size()] + std::to_string(rng() % 100));
            break;
        default:
            texts.push_back("");
            break;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale("en_US"), status));
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    collator->setStrength(icu::Collator::SECONDARY);
    // Numbers 0, texts 1, empty cells 2; where each class goes in the direction.
    const auto kind = [](const std::string& t) { return t.empty() ? 2 : (recordorder::numberKey(t, {}) ? 0 : 1); };
    const auto compare = [&](const std::string& a, const std::string& b) {
        if (kind(a) == 1)
            return static_cast<int>(
                collator->compare(icu::UnicodeString::fromUTF8(a), icu::UnicodeString::fromUTF8(b), status));
        if (kind(a) == 0)
            return std::stod(a) < std::stod(b) ? -1 : (std::stod(a) > std::stod(b) ? 1 : 0);
        return 0;
    };
    for (const bool descending : {false, true}) {
        SCOPED_TRACE(descending ? "descending" : "ascending");
        const auto place = [&](const std::string& t) { return descending && kind(t) < 2 ? 1 - kind(t) : kind(t); };
        CellStore store = tableOf(texts);
        RecordSorter("en_US", "en_US").sort(store, 1, descending);
        const auto sorted = column(store, 1);
        const auto from = column(store, 2);
        for (std::size_t i = 1; i < sorted.size(); ++i) {
            const std::string& a = sorted[i - 1];
            const std::string& b = sorted[i];
            ASSERT_LE(place(a), place(b)) << i;
            if (place(a) != place(b))
                continue;
            const int c = descending ? -compare(a, b) : compare(a, b);
            ASSERT_LE(c, 0) << i << ": " << a << " before " << b;
            if (c == 0) {
                ASSERT_LT(std::stoi(from[i - 1]), std::stoi(from[i])) << i;
            }
        }
    }
}

TEST(RecordOrder, TheInverseOrderPutsRecordsBack)
{
    CellStore store = tableOf({"c", "a", "b", "a"});
    const std::vector<int> order = RecordSorter("", "").sort(store, 1, true);
    EXPECT_EQ(order, (std::vector<int>{1, 3, 2, 4}));
    ASSERT_TRUE(store.reorderRecords(recordorder::inverseOrder(order)));
    EXPECT_EQ(column(store, 1), (std::vector<std::string>{"c", "a", "b", "a"}));
    // An order that is no order of these records moves nothing.
    for (const std::vector<int>& bad : {std::vector<int>{1, 2, 2, 4}, {4, 3, 2}, {0, 1, 2, 3}, {2, 3, 4, 5}}) {
        EXPECT_FALSE(store.reorderRecords(bad));
        EXPECT_EQ(column(store, 1), (std::vector<std::string>{"c", "a", "b", "a"}));
    }
}
