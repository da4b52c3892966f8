/*
 * Keeps a sort's position map in step as records are inserted or removed, and restates each change
 * in the other numbering. followAcrossSort picks the step by kind. An insert widens order in
 * place; a removal shrinks and renumbers it. Other kinds, and inserts past the sorted records,
 * pass through as they are. A removal is collected in both numberings at once, then split into
 * runs that the caller applies last run first.
 */
#include "undo/sortedorder.h"

#include <algorithm>

namespace undo {

namespace {

std::vector<TableChange> inserted(std::vector<int>& order, const TableChange& change)
{
    const int at = change.record;
    const int count = change.count;
    const int held = static_cast<int>(order.size());
    // Past the last sorted record both numberings already agree, so order stays as it is.
    if (at > held)
        return {change};
    std::vector<int> grown;
    grown.reserve(order.size() + static_cast<std::size_t>(count));
    // Example: order {2,1} with one record inserted at 1 becomes {1,3,2}. The new record keeps
    // number 1, and each old source at or after 1 moves up by one.
    for (int i = 1; i <= held + count; ++i) {
        if (i >= at && i < at + count) {
            grown.push_back(i);
            continue;
        }
        const int from = order[static_cast<std::size_t>(i < at ? i - 1 : i - count - 1)];
        grown.push_back(from >= at ? from + count : from);
    }
    order = std::move(grown);
    return {change};
}

// Records `removed` (sorted) taken out of 1..n: runs from the last one down.
std::vector<TableChange> runsFromTheEnd(const std::vector<int>& removed)
{
    std::vector<TableChange> runs;
    for (std::size_t end = removed.size(); end > 0;) {
        std::size_t start = end - 1;
        while (start > 0 && removed[start - 1] + 1 == removed[start])
            --start;
        // Example: {2,3,5} gives a run at 5 of one, then a run at 2 of two. Removing 5 first
        // leaves 2 and 3 where they were.
        runs.push_back({TableChange::Kind::RecordsRemoved, removed[start], 0, static_cast<int>(end - start)});
        end = start;
    }
    return runs;
}

// How many of `sorted` are below `number`.
int countBelow(const std::vector<int>& sorted, int number)
{
    return static_cast<int>(std::lower_bound(sorted.begin(), sorted.end(), number) - sorted.begin());
}

std::vector<TableChange> removed(std::vector<int>& order, const TableChange& change, bool afterSort)
{
    const int first = change.record;
    const int last = first + change.count - 1;
    const int held = static_cast<int>(order.size());
    std::vector<int> goneAfter; // numbered as after the sort
    std::vector<int> goneBefore;
    for (int i = 1; i <= held; ++i) {
        const int from = order[static_cast<std::size_t>(i - 1)];
        // The range is tested in the change's own numbering; afterSort picks which side's number
        // is compared.
        if ((afterSort ? i : from) >= first && (afterSort ? i : from) <= last) {
            goneAfter.push_back(i);
            goneBefore.push_back(from);
        }
    }
    // goneAfter is already ascending from the loops, but goneBefore must be sorted for countBelow
    // and for the runs.
    std::sort(goneBefore.begin(), goneBefore.end());
    // Records after the sorted ones are numbered alike on both sides.
    for (int i = std::max(first, held + 1); i <= last; ++i) {
        goneAfter.push_back(i);
        goneBefore.push_back(i);
    }
    std::vector<int> kept;
    kept.reserve(order.size() - std::min(order.size(), goneAfter.size()));
    for (int i = 1; i <= held; ++i) {
        if (std::binary_search(goneAfter.begin(), goneAfter.end(), i))
            continue;
        const int from = order[static_cast<std::size_t>(i - 1)];
        // Each kept source drops by the count of removed before-numbers below it. With 2 and 3
        // removed, source 5 becomes 3.
        kept.push_back(from - countBelow(goneBefore, from));
    }
    order = std::move(kept);
    return runsFromTheEnd(afterSort ? goneBefore : goneAfter);
}

} // namespace

std::vector<TableChange> followAcrossSort(std::vector<int>& order, const TableChange& change, bool afterSort)
{
    // A change of zero or fewer records leaves order alone and yields nothing to apply.
    if (change.count <= 0)
        return {};
    switch (change.kind) {
    case TableChange::Kind::RecordsInserted:
        return inserted(order, change);
    case TableChange::Kind::RecordsRemoved:
        return removed(order, change, afterSort);
    default:
        return {change};
    }
}

} // namespace undo
