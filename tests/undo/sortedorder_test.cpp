#include "table/recordorder.h"
#include "undo/sortedorder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Records = std::vector<std::string>;

// Puts records in `order` as a replay does: records after those it names stay where they are.
Records reordered(const Records& records, std::vector<int> order)
{
    for (auto r = static_cast<int>(order.size()) + 1; r <= static_cast<int>(records.size()); ++r)
        order.push_back(r);
    Records out;
    for (const int from : order)
        out.push_back(records[static_cast<std::size_t>(from - 1)]);
    return out;
}

void apply(Records& records, const TableChange& change, const std::string& name)
{
    const auto at = records.begin() + (change.record - 1);
    if (change.kind == TableChange::Kind::RecordsInserted)
        records.insert(at, static_cast<std::size_t>(change.count), name);
    else
        records.erase(at, at + change.count);
}

// One side of a sort changed at random; the other side, changed as followAcrossSort says,
// is what the sort (or its undo) makes of it.
void checkSide(bool afterSort, unsigned seed)
{
    std::mt19937 random(seed);
    const auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    Records before;
    for (int r = 1; r <= 12; ++r)
        before.push_back("r" + std::to_string(r));
    std::vector<int> order(10); // the last two records were not moved
    for (int i = 0; i < 10; ++i)
        order[static_cast<std::size_t>(i)] = i + 1;
    std::shuffle(order.begin(), order.end(), random);
    Records after = reordered(before, order);
    for (int step = 0; step < 40; ++step) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step));
        Records& changed = afterSort ? after : before;
        Records& other = afterSort ? before : after;
        const int size = static_cast<int>(changed.size());
        TableChange change{TableChange::Kind::RecordsInserted, pick(1, size + 1), 0, pick(1, 3)};
        if (size > 1 && pick(0, 1) == 0) {
            const int first = pick(1, size);
            change = {TableChange::Kind::RecordsRemoved, first, 0, pick(1, std::min(3, size - first + 1))};
        }
        const std::string name = "n" + std::to_string(step);
        apply(changed, change, name);
        for (const TableChange& across : undo::followAcrossSort(order, change, afterSort))
            apply(other, across, name);
        ASSERT_EQ(before.size(), after.size());
        ASSERT_LE(order.size(), after.size());
        ASSERT_EQ(reordered(before, order), after);
        ASSERT_EQ(reordered(after, recordorder::inverseOrder(order)), before);
    }
}

} // namespace

TEST(SortedOrder, ChangesAfterASortAreUndoneWithTheOrderThatFollowedThem)
{
    for (unsigned seed = 1; seed <= 30; ++seed)
        checkSide(true, seed);
}

TEST(SortedOrder, ChangesBeforeASortIsRedoneAreSortedWithTheOrderThatFollowedThem)
{
    for (unsigned seed = 1; seed <= 30; ++seed)
        checkSide(false, seed);
}

TEST(SortedOrder, RecordsInsertedAmongTheSortedOnesKeepTheirNumbersOnBothSides)
{
    std::vector<int> order = {3, 1, 2};
    const auto across = undo::followAcrossSort(order, {TableChange::Kind::RecordsInserted, 2, 0, 2}, true);
    EXPECT_EQ(order, (std::vector<int>{5, 2, 3, 1, 4}));
    ASSERT_EQ(across.size(), 1U);
    EXPECT_EQ(across[0].record, 2);
    EXPECT_EQ(across[0].count, 2);
    // Removed after the sort, records 1 and 2 of after were records 3 and 1 before it: two runs, the last first.
    order = {3, 1, 2};
    const auto removed = undo::followAcrossSort(order, {TableChange::Kind::RecordsRemoved, 1, 0, 2}, true);
    EXPECT_EQ(order, (std::vector<int>{1}));
    ASSERT_EQ(removed.size(), 2U);
    EXPECT_EQ(removed[0].kind, TableChange::Kind::RecordsRemoved);
    EXPECT_EQ(removed[0].record, 3);
    EXPECT_EQ(removed[1].record, 1);
}
