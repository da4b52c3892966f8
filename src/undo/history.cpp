#include "undo/history.h"

#include <algorithm>

namespace undo {

std::string kindText(Kind kind)
{
    switch (kind) {
    case Kind::None:
        return {};
    case Kind::TextChange:
        return "textchange";
    case Kind::ColumnWidth:
        return "sirikolonu";
    case Kind::ColumnName:
        return "columnname";
    case Kind::AddRecord:
        return "dodared";
    case Kind::AddColumn:
        return "dodacolumn";
    case Kind::PasteText:
        return "pastetext";
    case Kind::ReplaceCells:
        return "replacecells";
    case Kind::SortRecords:
        return "sortrecords";
    }
    return {};
}

Slot& History::record(Kind kind)
{
    dropUndone();
    undoCount_ = 0;
    undoEnabled_ = true;
    pointer_ = next(pointer_);
    Slot& s = slotAt(pointer_);
    s = Slot{};
    s.kind = kind;
    return s;
}

// The undone entries are the ones Redo would find, in the same order.
void History::dropUndone()
{
    int cursor = pointer_;
    for (int undone = 0; undone < undoCount_; ++undone) {
        for (int step = 0; step < SlotCount; ++step) {
            cursor = next(cursor);
            if (!slotAt(cursor).isEmpty())
                break;
        }
        slotAt(cursor) = Slot{};
    }
}

bool History::recordCells(CellPatch replaced)
{
    if (!replaced.complete() || replaced.memory() > cellBytesLimit_) {
        clear();
        return false;
    }
    if (replaced.empty())
        return false;
    record(Kind::ReplaceCells).cells = std::move(replaced);
    keepCellsWithinLimit();
    return true;
}

// Only the oldest entry can go: Undo stops at a slot without an entry, so the entries it
// reaches are still each replayed over the table their own edit left.
void History::keepCellsWithinLimit()
{
    const auto held = [this] {
        std::size_t bytes = 0;
        for (const Slot& s : slots_)
            bytes += s.cells.memory();
        return bytes;
    };
    while (held() > cellBytesLimit_) {
        int oldest = next(pointer_);
        while (oldest != pointer_ && slotAt(oldest).isEmpty())
            oldest = next(oldest);
        if (oldest == pointer_)
            return;
        slotAt(oldest) = Slot{};
    }
}

Slot* History::current()
{
    if (pointer_ < 1)
        return nullptr;
    return &slotAt(pointer_);
}

std::optional<int> History::undo()
{
    if (undoCount_ >= SlotCount)
        return std::nullopt;
    ++undoCount_;
    if (undoCount_ < SlotCount)
        redoEnabled_ = true;
    else
        undoEnabled_ = false;
    std::optional<int> replay;
    if (pointer_ < 1 || slotAt(pointer_).isEmpty()) {
        // A press that finds no entry is not counted.
        undoEnabled_ = false;
        --undoCount_;
    } else {
        replay = pointer_;
    }
    if (pointer_ >= 1)
        pointer_ = pointer_ == 1 ? SlotCount : pointer_ - 1;
    return replay;
}

std::optional<int> History::redo()
{
    if (undoCount_ <= 0)
        return std::nullopt;
    --undoCount_;
    if (undoCount_ == 0)
        redoEnabled_ = false;
    undoEnabled_ = true;
    for (int step = 0; step < SlotCount; ++step) {
        pointer_ = next(pointer_);
        if (!slotAt(pointer_).isEmpty())
            return pointer_;
    }
    return std::nullopt;
}

void History::clear()
{
    pointer_ = 0;
    slots_.fill(Slot{});
    undoEnabled_ = false;
    redoEnabled_ = false;
}

const Slot& History::slot(int number) const
{
    return slots_[static_cast<std::size_t>(number - 1)];
}

Slot& History::slot(int number)
{
    return slotAt(number);
}

namespace {

// Moves one position for an insertion of `count` at `at`.
void insertAt(int& position, int at, int count)
{
    if (position >= at && position > 0)
        position += count;
}

// Moves one position for a removal of `count` from `first`; true when it was removed.
bool removeFrom(int& position, int first, int count)
{
    if (position < first || position < 1)
        return false;
    if (position < first + count)
        return true;
    position -= count;
    return false;
}

} // namespace

std::optional<Target> followShape(Target at, const TableChange& change)
{
    using Kind = TableChange::Kind;
    switch (change.kind) {
    case Kind::RecordsInserted:
        insertAt(at.record, change.record, change.count);
        break;
    case Kind::RecordsRemoved:
        if (removeFrom(at.record, change.record, change.count))
            return std::nullopt;
        break;
    case Kind::ColumnsInserted:
        insertAt(at.column, change.column, change.count);
        break;
    case Kind::ColumnsRemoved:
        if (removeFrom(at.column, change.column, change.count))
            return std::nullopt;
        break;
    default:
        break;
    }
    return at;
}

void History::follow(const TableChange& change)
{
    using Kind = TableChange::Kind;
    if (change.kind == Kind::RecordsReordered || renumbersSorted(change)) {
        loseAll();
        return;
    }
    switch (change.kind) {
    case Kind::RecordsInserted:
        recordsInserted(change.record, change.count);
        break;
    case Kind::RecordsRemoved:
        recordsRemoved(change.record, change.count);
        break;
    case Kind::ColumnsInserted:
        columnsInserted(change.column, change.count);
        break;
    case Kind::ColumnsRemoved:
        columnsRemoved(change.column, change.count);
        break;
    default:
        break;
    }
}

// Records added or taken away after the last one a held sort moved leave its order as it was.
bool History::renumbersSorted(const TableChange& change) const
{
    using Change = TableChange::Kind;
    if ((change.kind != Change::RecordsInserted && change.kind != Change::RecordsRemoved) || change.count <= 0)
        return false;
    return std::any_of(slots_.begin(), slots_.end(), [&](const Slot& s) {
        return s.kind == Kind::SortRecords && !s.lost && change.record <= static_cast<int>(s.order.size());
    });
}

// The entries before a sort address the records in the order before it, those after it the
// order it gave; a change that renumbers records can be followed in neither.
void History::loseAll()
{
    shiftAll([](Slot& s) { s.lost = true; });
}

void History::followCells(const TableChange& change)
{
    for (Slot& s : slots_)
        s.cells.follow(change);
}

template <typename Shift> void History::shiftAll(Shift shift)
{
    for (Slot& s : slots_) {
        if (!s.isEmpty())
            shift(s);
    }
}

void History::recordsInserted(int at, int count)
{
    followCells({TableChange::Kind::RecordsInserted, at, 0, count});
    shiftAll([=](Slot& s) {
        insertAt(s.undoTarget.record, at, count);
        insertAt(s.redoTarget.record, at, count);
    });
}

void History::recordsRemoved(int first, int count)
{
    followCells({TableChange::Kind::RecordsRemoved, first, 0, count});
    shiftAll([=](Slot& s) {
        const bool undoGone = removeFrom(s.undoTarget.record, first, count);
        const bool redoGone = removeFrom(s.redoTarget.record, first, count);
        s.lost = s.lost || undoGone || redoGone;
    });
}

void History::columnsInserted(int at, int count)
{
    followCells({TableChange::Kind::ColumnsInserted, 0, at, count});
    shiftAll([=](Slot& s) {
        insertAt(s.undoTarget.column, at, count);
        insertAt(s.redoTarget.column, at, count);
    });
}

void History::columnsRemoved(int first, int count)
{
    followCells({TableChange::Kind::ColumnsRemoved, 0, first, count});
    shiftAll([=](Slot& s) {
        const bool undoGone = removeFrom(s.undoTarget.column, first, count);
        const bool redoGone = removeFrom(s.redoTarget.column, first, count);
        s.lost = s.lost || undoGone || redoGone;
    });
}

} // namespace undo
