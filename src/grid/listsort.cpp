// Sorting the grid's records. The order itself is model code (recordorder.h); here the grid
// shows its progress and keeps the current cell on its record.
#include "grid/list.h"

#include "grid/listhost.h"
#include "table/recordorder.h"

#include <algorithm>

using namespace gridgeometry;

namespace {

const QString kSortingCaption = QStringLiteral("Sorting records...");

} // namespace

std::vector<int> List::SortRecords(int column, bool descending)
{
    const auto sorter = recordorder::RecordSorter::fromEnvironment();
    recordorder::RecordSorter::Progress progress;
    if (host_ != nullptr)
        progress = [this](int done, int total) { host_->showWorkProgress(kSortingCaption, done, total); };
    std::vector<int> order = sorter.order(store_, column, descending, progress);
    ReorderRecords(order);
    return order;
}

void List::ReorderRecords(const std::vector<int>& order)
{
    const int current = iSelected;
    const bool shown = editorsShown();
    if (!store_.reorderRecords(order))
        return;
    if (current >= 1 && current <= ListCount())
        iSelected = static_cast<int>(std::find(order.begin(), order.end(), current) - order.begin()) + 1;
    // The view goes where the current record went, as when a search finds a cell.
    if (shown) {
        TopOffset = topOffsetShowingRecord(view(), iSelected);
        SetScrollers();
        SelectItem(iSelected, 1, CurrentColumn);
    }
    RenderAll();
}
