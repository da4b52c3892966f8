#pragma once

#include "table/cell.h"
#include "table/cellstore.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace undo {

// The kinds of recorded edit; None marks a slot that holds no entry. ReplaceCells is a
// command that changed many cells at once (Replace All, an import into the table, a custom
// button's run): it holds the cells it replaced. SortRecords put every record in another
// order: it holds that order, whose inverse is the order before.
enum class Kind {
    None,
    TextChange,
    ColumnWidth,
    ColumnName,
    AddRecord,
    AddColumn,
    PasteText,
    ReplaceCells,
    SortRecords
};

// The kind's name as the history shows it ("textchange", "sirikolonu", ...); empty for None.
std::string kindText(Kind kind);

// A record and/or column number; 0 where the kind does not use it.
struct Target {
    int record = 0;
    int column = 0;
    bool operator==(const Target&) const = default;
};

// Where a cell position goes when records or columns are inserted or removed, by the rule
// the entries follow; nullopt when its record or column was removed.
std::optional<Target> followShape(Target at, const TableChange& change);

// A value before or after an edit: a text (cell text or header), the style flags and
// colour of a cell, or a column width.
struct Setting {
    Cell cell;
    int width = 0;
    bool operator==(const Setting&) const = default;
};

struct Slot {
    Kind kind = Kind::None;
    Target undoTarget;   // lblUndoTarget
    Setting undoSetting; // lblUndoSetting
    Target redoTarget;   // lblRedoTarget
    Setting redoSetting; // lblRedoSetting
    // ReplaceCells: the cells the command replaced; once undone, the cells the undo replaced.
    CellPatch cells;
    // SortRecords: the order the sort gave, as CellStore::reorderRecords takes it.
    std::vector<int> order;
    // Set when a record or column the entry points at was removed by an edit the history
    // does not record; replaying such an entry changes nothing.
    bool lost = false;

    bool isEmpty() const { return kind == Kind::None; }
};

// The ring of the last five recorded edits with its pointer, undo counter and the enabled
// states of the Undo and Redo buttons.
//
// Entries address cells by position. When records or columns are inserted or removed by
// edits that are not recorded, the positions of every entry move with the cells, so that
// a replay touches the cell the entry recorded; an entry whose cell was removed is kept
// in its slot but marked lost, and Undo and Redo pass over it. A held sort numbers the records
// differently for the entries on either side of it: a change is followed across it in the
// other numbering, and its order takes in the records inserted or removed (see sortedorder.h).
// Records reordered by an edit that is not recorded mark every entry lost.
class History {
  public:
    static constexpr int SlotCount = 5;
    // The most bytes of replaced cells the entries hold together: what a table of the most
    // records and columns takes at 20 bytes a cell.
    static constexpr std::size_t CellBytesLimit = std::size_t{20} * CellStore::MaxRecords * CellStore::MaxColumns;

    explicit History(std::size_t cellBytesLimit = CellBytesLimit) : cellBytesLimit_(cellBytesLimit) {}
    std::size_t cellBytesLimit() const { return cellBytesLimit_; }

    // Starts a new entry: counter 0, Undo enabled, pointer to the next slot, which is
    // emptied and given the kind. Entries undone and not redone are dropped first: they
    // can never be redone, and replaying their undo again later would bring back a state
    // that never existed. Returns the slot to fill.
    Slot& record(Kind kind);
    // Records a ReplaceCells entry holding `replaced`, the cells a command replaced, when any
    // changed. Older entries are dropped, the oldest first, while the entries would hold more
    // than cellBytesLimit() bytes of cells. When `replaced` is incomplete or alone passes the
    // limit, the command cannot be undone, and the entries before it would replay over cells
    // they do not know: the history is cleared and false returned.
    bool recordCells(CellPatch replaced);
    // The slot the pointer names (the newest entry right after recording); nullptr while empty.
    Slot* current();

    // Undo press: the number of the slot to replay, or nullopt when the press replays nothing.
    // Lost entries are passed over, each counted as undone.
    std::optional<int> undo();
    // Redo press: likewise.
    std::optional<int> redo();
    void clear();

    const Slot& slot(int number) const;          // 1..5
    Slot& slot(int number);                      // replaying a ReplaceCells entry swaps its cells
    int pointer() const { return pointer_; }     // lblCurrentUndoNumber
    int undoCount() const { return undoCount_; } // lblUNDOCount
    // Whether a press would replay an entry: never while only lost entries are left to it.
    bool undoEnabled() const { return undoEnabled_ && undoReaches(); }
    bool redoEnabled() const { return redoEnabled_ && redoReaches(); }

    // Cells moved by edits that are not recorded.
    // The entries follow the table's records and columns as its store reports them;
    // changes of cells and captions leave them where they are.
    void follow(const TableChange& change);
    void recordsInserted(int at, int count);
    void recordsRemoved(int first, int count);
    void columnsInserted(int at, int count);
    void columnsRemoved(int first, int count);

  private:
    Slot& slotAt(int number) { return slots_[static_cast<std::size_t>(number - 1)]; }
    static int next(int number) { return number % SlotCount + 1; }
    void dropUndone();
    std::optional<int> undoPress();
    std::optional<int> redoPress();
    bool undoReaches() const;
    bool redoReaches() const;
    const Slot& at(int number) const { return slots_[static_cast<std::size_t>(number - 1)]; }
    static int previous(int number) { return number <= 1 ? SlotCount : number - 1; }
    void keepCellsWithinLimit();
    void followCells(const TableChange& change);
    std::vector<int> undoneSlots() const;
    void followRecords(const TableChange& change);
    std::vector<TableChange> followThrough(Slot& s, const std::vector<TableChange>& changes, bool done);
    static void moveTargets(Slot& s, const TableChange& change);
    void loseAll();
    template <typename Shift> void shiftAll(Shift shift);

    std::array<Slot, SlotCount> slots_{};
    int pointer_ = 0;
    int undoCount_ = 0;
    bool undoEnabled_ = false;
    bool redoEnabled_ = false;
    std::size_t cellBytesLimit_;
};

} // namespace undo
