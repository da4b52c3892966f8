#pragma once

#include "grid/cell.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Records or columns inserted or removed: the positions first .. first + count - 1.
struct ShapeChange {
    enum class Kind { RecordsInserted, RecordsRemoved, ColumnsInserted, ColumnsRemoved };
    Kind kind;
    int first;
    int count;
};

// The table behind a grid: records numbered from 1, columns from 1 to MaxColumns.
//
// A record holds no cells until one of its cells is written, then one per column,
// so memory grows with the columns in use, not with MaxColumns.
// Records are held by value in one array of small handles, so inserting or removing
// a record moves handles, never cells.
class CellStore {
  public:
    static constexpr int MaxColumns = 32;
    static constexpr int MaxRecords = 500000; // the most a table may hold (the grid itself sets no limit)
    static constexpr int MinWidth = 15;
    static constexpr int MaxWidth = 510;
    static constexpr int MinNewColumnWidth = 5;

    struct Column {
        std::string Header;
        int Width = 100;
        bool Enabled = true;
    };

    CellStore();

    // Told after records or columns were inserted or removed, so that whoever keeps cell
    // positions (the undo history) can follow the cells.
    using ShapeListener = std::function<void(const ShapeChange&)>;
    void setShapeListener(ShapeListener listener) { listener_.notify = std::move(listener); }

    int listCount() const { return static_cast<int>(rows_.size()); }
    int columnCount() const { return static_cast<int>(columns_.size()); }

    bool isAddressable(int line, int column) const;
    // Cells outside the table read as empty; GetItem's wider column range is the caller's.
    const Cell& cell(int line, int column) const;
    // Returns nullptr outside the table; writing through it keeps the store's invariants.
    Cell* mutableCell(int line, int column);
    bool setCell(int line, int column, Cell value);

    // Records.
    bool addRow(const std::string& firstText, int index); // true when it inserted
    void addRows(int count);
    void removeRecord(int index); // the only record is replaced by an empty one
    void removeRecords(int first, int count);
    void clearRecords();
    void clearEntireList();
    void reserveRecords(int count);

    // Columns.
    bool appendColumn(int width, const std::string& header);
    bool insertColumn(int index, int width, const std::string& header);
    bool removeColumn(int index); // false when the index is outside the columns
    const Column* column(int index) const;
    std::string header(int index) const;
    bool setHeader(int index, const std::string& text);
    int width(int index) const;
    bool setWidth(int index, int width); // clamps to MinWidth..MaxWidth
    bool isEnabled(int index) const;
    bool setEnabled(int index, bool enabled);
    int dataWidth() const; // sum over the columns of (width + 1)

    static int clampWidth(int width);

    // For readers that fill a whole table quickly: the cells of one record, sized to the columns.
    std::vector<Cell>& rowForWriting(int line);
    const std::vector<Cell>& row(int line) const { return rows_[static_cast<std::size_t>(line - 1)]; }

  private:
    using Row = std::vector<Cell>;
    static void insertEmptyCell(Row& r, std::size_t slot);

    // The listener belongs to whoever holds the store, not to the table in it:
    // assigning another table to the store keeps it, and a copy starts without one.
    struct ListenerHolder {
        ShapeListener notify;
        ListenerHolder() = default;
        ListenerHolder(const ListenerHolder&) {}
        ListenerHolder& operator=(const ListenerHolder&) { return *this; }
    };

    void changed(ShapeChange::Kind kind, int first, int count) const;

    std::vector<Row> rows_;
    std::vector<Column> columns_;
    ListenerHolder listener_;
};
