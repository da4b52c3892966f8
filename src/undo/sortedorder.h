#pragma once

#include "table/tablechange.h"

#include <vector>

namespace undo {

// A held sort's order (record i + 1 after the sort came from record order[i] before it) kept
// valid while records are inserted or removed on one side of the sort, and the same change as
// the other side numbers its records. Records inserted among the sorted ones take the same
// numbers on both sides; records after the last one the sort moved are numbered alike too.
// `change` is in the numbering after the sort when `afterSort`, else in the one before it.
// Returns the change in the other numbering: records removed as runs, the last run first, so
// that applied in turn each run still names the records it removes.
std::vector<TableChange> followAcrossSort(std::vector<int>& order, const TableChange& change, bool afterSort);

} // namespace undo
