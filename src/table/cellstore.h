#pragma once

#include "table/cell.h"
#include "table/cellcapture.h"
#include "table/cellpatch.h"
#include "table/packedrecord.h"
#include "table/recordpacker.h"
#include "table/tablechange.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The table behind a grid: records numbered from 1, columns from 1 to MaxColumns.
//
// Each record keeps its cells packed in one allocation (see PackedRecord), so memory
// follows the texts: an empty or unformatted cell costs a byte, a record without cells
// nothing but its handle. Records are handles in one array, so inserting or removing a
// record moves handles, never cells. Cells are read by value (or as views) and written
// through the store, which rebuilds the record they belong to. Reading remembers where it
// stopped, so one store is read by one thread at a time.
class CellStore {
  public:
    static constexpr int MaxColumns = PackedRecord::MaxCells;
    static constexpr int MaxRecords = 500000; // the most a table may hold (the grid itself sets no limit)
    static constexpr int MinWidth = 15;
    static constexpr int MaxWidth = 510;
    static constexpr int MinNewColumnWidth = 5;

    struct Column {
        std::string Header;
        int Width = 100;
        bool Enabled = true;
    };

    // The cells of one record unpacked, for work that reads or rewrites whole records at
    // once (readers filling a table, conversions). Columns count from 1.
    class RecordCells {
      public:
        Cell& operator[](int column)
        {
            touched_ |= 1U << (column - 1);
            return cells_[static_cast<std::size_t>(column - 1)];
        }
        const Cell& at(int column) const { return cells_[static_cast<std::size_t>(column - 1)]; }
        // Whether the cell may be non-empty: cells never written are empty.
        bool touched(int column) const { return (touched_ & (1U << (column - 1))) != 0; }
        void clear(); // every cell empty again, keeping the texts' buffers

      private:
        std::array<Cell, MaxColumns> cells_{};
        std::uint32_t touched_ = 0; // cells that may be non-empty
    };

    CellStore();
    CellStore(const CellStore&) = default;
    CellStore(CellStore&&) noexcept = default;
    // Another table in the store is reported as the whole table replaced; the listeners stay.
    CellStore& operator=(const CellStore& other);
    // Not noexcept: the records let go are kept for a live snapshot, which may allocate.
    CellStore& operator=(CellStore&& other); // NOLINT(performance-noexcept-move-constructor)
    ~CellStore();

    // A read-only copy of the table as it is now that shares the records' memory with this store
    // until one side changes them: made in about the time it takes to copy the record handles, for
    // a writer on another thread. While any such copy lives, what this store lets go of is kept
    // for it, and records are changed by replacing them, never in place.
    std::shared_ptr<const CellStore> shareSnapshot();

    // Every change to the table is told to its listeners, after it is made (see ChangeListener):
    // the changed mark, the undo history and the recovery journal listen, so that no command has
    // to remember to tell them. Setting a cell, a caption or a width to what it holds already is
    // not reported. listen returns the id to stop listening with (0: refused, see ChangeStream).
    int listen(ChangeListener listener) { return stream_.listen(std::move(listener)); }
    void unlisten(int id) { stream_.unlisten(id); }
    bool batchOpen() const { return stream_.transactionOpen(); }

    // A transaction: the changes made while one is open are told between its begin and end
    // (nested ones join the outermost). Readers that rebuild a table record by record open one,
    // so that listeners that want one report per transaction are not told half a million times.
    class Batch {
      public:
        explicit Batch(CellStore& store);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

      private:
        CellStore& store_;
    };

    // The cells that change while it lives, kept to be put back (see CellCapture).
    using Capture = CellCapture;

    // Puts the cells of `patch` into the table and the cells they replace into `patch`, so
    // that swapping the same patch again takes the change back. Cells outside the table are
    // dropped. Reported as one transaction, a RecordChanged for each record it rewrote.
    void swapCells(CellPatch& patch);

    int listCount() const { return static_cast<int>(rows_.size()); }
    int columnCount() const { return static_cast<int>(columns_.size()); }

    bool isAddressable(int line, int column) const;
    // Cells outside the table read as empty; GetItem's wider column range is the caller's.
    Cell cell(int line, int column) const;
    CellView cellView(int line, int column) const;
    // False outside the table.
    bool setCell(int line, int column, const Cell& value);

    // Visits the cells of one record in column order, 1 to columnCount(), as
    // visit(column, CellView) returning true to go on; false when a visit stopped it.
    template <typename Visit> bool forEachCell(int line, Visit&& visit) const;

    // How many cells of the record hold a text. Reads nothing but the record, so several
    // threads may count at once.
    int textCount(int line) const;

    // The cells of a whole record: read all at once, or replaced all at once.
    void readRecord(int line, RecordCells& cells) const;
    void writeRecord(int line, const RecordCells& cells);

    // Records packed in bulk, away from any store (see RecordPacker).
    using PackedRecords = RecordPacker::Records;
    using Packer = RecordPacker;
    // Puts record `index` of `records` into record `line`: the columns in `columns` (bit
    // c - 1 for column c) take its cells, the others keep what they hold (they are empty
    // in the packed record).
    void place(int line, const PackedRecords& records, int index, std::uint32_t columns);

    // Records.
    bool addRow(const std::string& firstText, int index); // true when it inserted
    void addRows(int count);
    void removeRecord(int index); // the only record is replaced by an empty one
    void removeRecords(int first, int count);
    void clearRecords();
    void clearEntireList();
    void reserveRecords(int count);
    // Puts the records in another order, whole, in one pass: record i + 1 becomes the record
    // that was at order[i]. False, and nothing moved, unless `order` names every record once;
    // the order they have already is not reported.
    bool reorderRecords(const std::vector<int>& order);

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

  private:
    using Packed = PackedRecord;
    const Packed& packed(int line) const { return rows_[static_cast<std::size_t>(line - 1)]; }

    void report(TableChange::Kind kind, int record, int column, int count)
    {
        stream_.report({kind, record, column, count});
    }
    bool storeCell(int line, int column, const CellView& v);
    void storeRecord(int line, const RecordCells& cells);
    // For a listener that takes cells before they change: the cells of a record that `cells`
    // (or, for place, `packed`) changes.
    void tellChangedCells(int line, const RecordCells& cells);
    void tellFilledCells(int line, const std::uint8_t* packed);
    void swapRecord(int line, std::uint32_t mask, const std::uint8_t* cells, CellPatch& replaced,
                    std::vector<std::uint8_t>& scratch);
    void insertSlot(Packed& record, int slot, bool shared);
    void removeSlot(Packed& record, int slot, bool shared);

    // Blocks let go of while snapshots may still read them, freed when the last owner goes.
    struct Retired;
    // Belongs to the store, not to the table in it: a copy shares nothing, a moved store takes
    // it along. A snapshot borrows its records and frees none of them.
    struct Sharing {
        std::shared_ptr<Retired> retired; // set while snapshots may read this store's records
        bool borrowing = false;
        Sharing() = default;
        Sharing(const Sharing&) {}
        Sharing(Sharing&& other) noexcept
            : retired(std::move(other.retired)), borrowing(std::exchange(other.borrowing, false))
        {
        }
        Sharing& operator=(const Sharing&) = delete;
        Sharing& operator=(Sharing&&) = delete;
        ~Sharing() = default;
    };
    // True while a snapshot lives; when the last has ended, lets go of what was kept for them.
    bool sharing();
    // Gives `record` the block `bytes`; the block it held is freed, or kept while shared.
    void replaceBytes(Packed& record, std::uint8_t* bytes = nullptr);
    // While shared, takes the blocks of rows [first, last) out of them into the kept ones, so
    // that erasing the rows frees nothing a snapshot reads.
    void keepForSnapshots(std::size_t first, std::size_t last);

    // Where the last cell read ended, so that reading a record's cells left to right walks
    // the record once. Any change to the cells forgets it; a copied store starts without it.
    struct Cursor {
        const std::uint8_t* bytes = nullptr;
        int column = 0; // the column whose cell starts at `at`
        const std::uint8_t* at = nullptr;
        Cursor() = default;
        Cursor(const Cursor&) {}
        // Copying only forgets the cursor, so a copy onto itself is harmless.
        Cursor& operator=(const Cursor&) // NOLINT(bugprone-unhandled-self-assignment)
        {
            bytes = nullptr;
            return *this;
        }
    };
    void forgetCursor() { cursor_.bytes = nullptr; }

    std::vector<Packed> rows_;
    mutable Cursor cursor_;
    std::vector<Column> columns_;
    ChangeStream stream_;
    Sharing sharing_;
};

template <typename Visit> bool CellStore::forEachCell(int line, Visit&& visit) const
{
    if (line < 1 || line > listCount())
        return true;
    const Packed& p = packed(line);
    const int stored = std::min(p.cellCount(), columnCount());
    const std::uint8_t* at = p.bytes() == nullptr ? nullptr : p.bytes() + 1;
    for (int c = 1; c <= stored; ++c) {
        if (!visit(c, Packed::decode(at)))
            return false;
    }
    for (int c = stored + 1; c <= columnCount(); ++c) {
        if (!visit(c, CellView{}))
            return false;
    }
    return true;
}
