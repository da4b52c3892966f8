#pragma once

#include "table/cell.h"

#include <functional>
#include <utility>
#include <vector>

// A change to a table, as its store reports it. Records and columns count from 1.
struct TableChange {
    enum class Kind {
        CellChanged,     // the cell at (record, column): its text or format
        RecordChanged,   // several cells of `record` at once
        RecordsInserted, // records record .. record + count - 1
        RecordsRemoved,
        ColumnsInserted, // columns column .. column + count - 1
        ColumnsRemoved,
        ColumnChanged,    // the caption or width of `column`
        RecordsReordered, // records record .. record + count - 1 changed places among themselves
        TableReplaced,    // anything may have changed: another table, or a batch of changes
    };
    Kind kind;
    int record = 0;
    int column = 0;
    int count = 0;
    // RecordsReordered: record i + 1 came from order[i]. Valid only while the change is reported.
    const std::vector<int>* order = nullptr;

    bool isShapeChange() const
    {
        return kind == Kind::RecordsInserted || kind == Kind::RecordsRemoved || kind == Kind::ColumnsInserted ||
               kind == Kind::ColumnsRemoved;
    }
};

// One reader of a table's change stream. The changes of a transaction (a batch: one command's
// changes, a file read, an undo) come between begin and end; a change made outside any
// transaction stands alone and comes without them. A transaction without changes is not told
// at all, and a listener that joins while one is under way is told its begin first. Any part
// may be left empty.
struct ChangeListener {
    std::function<void()> begin;
    std::function<void(const TableChange&)> change; // after the change is made
    std::function<void()> end;
    // Before a cell changes, with the cell as it still is: for keeping cells to put back. Reading
    // them costs the store, so at most one listener of a stream takes them.
    std::function<void(int record, int column, const CellView& before)> cellChanging;
};

// Told of every change as it comes, transaction or not: for a journal that records the cells.
ChangeListener eachChange(std::function<void(const TableChange&)> told);
// Told once per transaction: a change that stands alone as it is, a transaction as a whole as
// TableReplaced when it ends. For those that care that the table changed, not how.
ChangeListener onePerTransaction(std::function<void(const TableChange&)> told);

// The listeners of one table and its transaction under way. They belong to whoever holds the
// table, not to the table in it: a copy starts without any, assigning one keeps them.
class ChangeStream {
  public:
    ChangeStream() = default;
    ChangeStream(const ChangeStream&) {}
    ChangeStream& operator=(const ChangeStream&) { return *this; }
    ~ChangeStream() = default;

    // Returns the id to stop listening with; 0, and not listening, when the listener would take
    // the cells before they change and another does already.
    int listen(ChangeListener listener);
    void unlisten(int id);

    // Transactions nest; the outermost one brackets the changes.
    void openTransaction() { ++depth_; }
    void closeTransaction();
    bool transactionOpen() const { return depth_ > 0; }

    // Inline up to the listeners: a table without any is filled record by record.
    void report(const TableChange& change)
    {
        if (!listeners_.empty())
            tellChange(change);
        else if (depth_ > 0 && !changesNothing(change))
            begun_ = true; // for those that join before it ends
    }
    // Whether anyone takes the cells before they change, and telling it.
    bool takesCells() const { return static_cast<bool>(cellTaker_); }
    void cellChanging(int record, int column, const CellView& before) const { cellTaker_(record, column, before); }

  private:
    // Records or columns inserted or removed, none of them.
    static bool changesNothing(const TableChange& change) { return change.isShapeChange() && change.count <= 0; }
    void tellChange(const TableChange& change);
    void tell(void (*what)(const ChangeListener&));

    std::vector<std::pair<int, ChangeListener>> listeners_;
    std::function<void(int, int, const CellView&)> cellTaker_;
    int cellTakerId_ = 0;
    int nextId_ = 1;
    int depth_ = 0;
    bool begun_ = false; // the open transaction has been told to begin
};
