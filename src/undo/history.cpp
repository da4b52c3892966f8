#include "undo/history.h"

#include "undo/sortedorder.h"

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
    for (;;) {
        const auto replay = undoPress();
        if (!replay || !slotAt(*replay).lost)
            return replay;
    }
}

std::optional<int> History::redo()
{
    for (;;) {
        const auto replay = redoPress();
        if (!replay || !slotAt(*replay).lost)
            return replay;
    }
}

// The entry the next Undo press replays, passing over lost ones as undo() does.
bool History::undoReaches() const
{
    int cursor = pointer_;
    for (int count = undoCount_; count < SlotCount; ++count) {
        if (cursor < 1 || at(cursor).isEmpty())
            return false;
        if (!at(cursor).lost)
            return true;
        cursor = previous(cursor);
    }
    return false;
}

bool History::redoReaches() const
{
    int cursor = pointer_;
    for (int count = undoCount_; count > 0; --count) {
        int step = 0;
        do {
            cursor = next(cursor);
        } while (++step < SlotCount && at(cursor).isEmpty());
        if (at(cursor).isEmpty())
            return false;
        if (!at(cursor).lost)
            return true;
    }
    return false;
}

std::optional<int> History::undoPress()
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

std::optional<int> History::redoPress()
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
    switch (change.kind) {
    case Kind::RecordsReordered:
        loseAll();
        break;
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

// The entries before a sort address the records in the order before it, those after it the
// order it gave; a reorder that is not recorded can be followed in neither.
void History::loseAll()
{
    shiftAll([](Slot& s) { s.lost = true; });
}

// The entries still to redo, the next one first.
std::vector<int> History::undoneSlots() const
{
    std::vector<int> undone;
    int cursor = pointer_;
    for (int left = undoCount_; left > 0; --left) {
        int step = 0;
        do {
            cursor = next(cursor);
        } while (++step < SlotCount && at(cursor).isEmpty());
        if (at(cursor).isEmpty())
            break;
        undone.push_back(cursor);
    }
    return undone;
}

// Each entry addresses the records as they were numbered when it was made (or, still to redo,
// as they will be when it is redone): a held sort renumbers them for the entries on its other
// side. So the change is followed from the table as it is now outwards, the entries done
// newest first, those undone next first, and passed across each sort in the numbering beyond it.
void History::followRecords(const TableChange& change)
{
    const std::vector<int> undone = undoneSlots();
    std::vector<TableChange> changes{change};
    for (const int number : undone)
        changes = followThrough(slotAt(number), changes, false);
    changes = {change};
    int cursor = pointer_ < 1 ? SlotCount : pointer_;
    for (int step = 0; step < SlotCount; ++step) {
        if (std::find(undone.begin(), undone.end(), cursor) == undone.end())
            changes = followThrough(slotAt(cursor), changes, true);
        cursor = previous(cursor);
    }
}

// Moves one entry with `changes`; returns them as the entries beyond it number the records.
std::vector<TableChange> History::followThrough(Slot& s, const std::vector<TableChange>& changes, bool done)
{
    if (s.isEmpty())
        return changes;
    std::vector<TableChange> beyond;
    for (const TableChange& change : changes) {
        s.cells.follow(change);
        moveTargets(s, change);
        if (s.kind != Kind::SortRecords || s.lost) {
            beyond.push_back(change);
            continue;
        }
        for (const TableChange& across : followAcrossSort(s.order, change, done))
            beyond.push_back(across);
    }
    return beyond;
}

void History::moveTargets(Slot& s, const TableChange& change)
{
    const int at = change.record;
    const int count = change.count;
    if (change.kind == TableChange::Kind::RecordsInserted) {
        insertAt(s.undoTarget.record, at, count);
        insertAt(s.redoTarget.record, at, count);
        return;
    }
    const bool undoGone = removeFrom(s.undoTarget.record, at, count);
    const bool redoGone = removeFrom(s.redoTarget.record, at, count);
    s.lost = s.lost || undoGone || redoGone;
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
    if (count > 0)
        followRecords({TableChange::Kind::RecordsInserted, at, 0, count});
}

void History::recordsRemoved(int first, int count)
{
    if (count > 0)
        followRecords({TableChange::Kind::RecordsRemoved, first, 0, count});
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
