#include "table/cellcapture.h"

#include "table/cellstore.h"
#include "table/tablechange.h"

#include <algorithm>

namespace {

std::uint32_t columnBit(int column)
{
    return 1U << static_cast<unsigned>(column - 1);
}

} // namespace

CellCapture::CellCapture(CellStore& store, CellPatch& into, std::size_t limit) : store_(store)
{
    ChangeListener listener;
    listener.change = [this](const TableChange& change) { follow(change); };
    listener.cellChanging = [this](int record, int column, const CellView& old) { keep(record, column, old); };
    listener_ = store_.listen(std::move(listener));
    if (listener_ == 0)
        return;
    patch_ = &into;
    patch_->clear();
    seen_.assign(static_cast<std::size_t>(std::max(store_.listCount(), 0)), 0);
    limit_ = limit;
}

CellCapture::~CellCapture()
{
    if (patch_ == nullptr)
        return;
    store_.unlisten(listener_);
    dropUnchanged();
    std::vector<std::uint32_t>().swap(seen_);
    patch_->shrinkToFit();
}

// Keeps `old` as the cell at (record, column) unless a cell is kept there already.
void CellCapture::keep(int record, int column, const CellView& old)
{
    if (!patch_->complete() || record < 1 || static_cast<std::size_t>(record) > seen_.size())
        return;
    std::uint32_t& seen = seen_[static_cast<std::size_t>(record - 1)];
    if ((seen & columnBit(column)) != 0) {
        changedAgain_ = true;
        return;
    }
    seen |= columnBit(column);
    PackedRecord::encode(patch_->appendCell(record, column, PackedRecord::encodedSize(old)), old);
    if (patch_->size() > limit_)
        letGo();
}

// Kept cells are only good for putting back into the shape and order they were taken from.
void CellCapture::follow(const TableChange& change)
{
    using Kind = TableChange::Kind;
    if (change.isShapeChange() || change.kind == Kind::RecordsReordered || change.kind == Kind::TableReplaced)
        letGo();
}

void CellCapture::letGo()
{
    patch_->letGo();
    std::vector<std::uint32_t>().swap(seen_);
}

// Drops the kept cells that the table holds again as they were. A cell changed only once is
// never back as it was.
void CellCapture::dropUnchanged()
{
    if (!patch_->complete() || !changedAgain_)
        return;
    patch_->keepCellsIf([&](int record, int column, const std::uint8_t* cell) {
        return !(PackedRecord::decode(cell) == store_.cellView(record, column));
    });
}
