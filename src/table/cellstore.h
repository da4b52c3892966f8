#pragma once

#include "table/cell.h"
#include "table/cellpatch.h"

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

// A cell as the store holds it, read without copying its text. The text stays valid
// until the record it belongs to changes.
struct CellView {
    std::string_view Text;
    Colour Color = 0;
    bool Bold = false;
    bool Itallic = false;
    bool Underlined = false;

    bool isEmpty() const { return Text.empty() && Color == 0 && !Bold && !Itallic && !Underlined; }
    bool operator==(const CellView&) const = default;
    Cell toCell() const { return Cell{std::string(Text), Color, Bold, Itallic, Underlined}; }
};

// The table behind a grid: records numbered from 1, columns from 1 to MaxColumns.
//
// Each record keeps its cells packed in one allocation (see cellstore.cpp), so memory
// follows the texts: an empty or unformatted cell costs a byte, a record without cells
// nothing but its handle. Records are handles in one array, so inserting or removing a
// record moves handles, never cells. Cells are read by value (or as views) and written
// through the store, which rebuilds the record they belong to. Reading remembers where it
// stopped, so one store is read by one thread at a time.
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
        void clear(); // every cell empty again, keeping the texts' buffers

      private:
        friend class CellStore;
        std::array<Cell, MaxColumns> cells_{};
        std::uint32_t touched_ = 0; // cells that may be non-empty
    };

    CellStore();
    CellStore(const CellStore&) = default;
    CellStore(CellStore&&) noexcept = default;
    // Another table in the store is reported as the whole table replaced; the listeners stay.
    CellStore& operator=(const CellStore& other);
    CellStore& operator=(CellStore&& other);
    ~CellStore();

    // A read-only copy of the table as it is now that shares the records' memory with this store
    // until one side changes them: made in about the time it takes to copy the record handles, for
    // a writer on another thread. While any such copy lives, what this store lets go of is kept
    // for it, and records are changed by replacing them, never in place.
    std::shared_ptr<const CellStore> shareSnapshot();

    // Every change to the table is reported here, after it is made: the dirty flag, the
    // undo history and the recovery journal listen, so that no command has to remember to
    // tell them. Setting a cell, a caption or a width to what it holds already is not reported.
    using ChangeListener = std::function<void(const TableChange&)>;
    int subscribe(ChangeListener listener); // returns the id to unsubscribe with
    void unsubscribe(int id);
    // Told of each change as it is made, inside batches too (and then again of the batch as
    // a whole, as TableReplaced, if also subscribed): for a journal that records the cells.
    int subscribeEach(ChangeListener listener);
    void unsubscribeEach(int id);
    bool batchOpen() const { return listeners_.batchDepth > 0; }

    // Changes made while a batch is open are reported once, as TableReplaced, when the
    // last batch closes (and not at all when nothing changed): readers that rebuild a table
    // record by record open one, so listeners are not told half a million times.
    class Batch {
      public:
        explicit Batch(CellStore& store);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

      private:
        CellStore& store_;
    };

    // Keeps the cells that change from now until it ends in `into`, each as it was before its
    // first change, so that swapCells can put them back; at its end the cells that are back as
    // they were are dropped. Past `limit` bytes, or when records or columns are inserted or
    // removed meanwhile, it lets all of them go (into.complete() is false). One capture at a
    // time: one opened while another is open keeps nothing and leaves `into` alone.
    class Capture {
      public:
        Capture(CellStore& store, CellPatch& into, std::size_t limit = CellPatch::NoLimit);
        ~Capture();
        Capture(const Capture&) = delete;
        Capture& operator=(const Capture&) = delete;

      private:
        CellStore& store_;
        CellPatch* patch_ = nullptr;
    };

    // Puts the cells of `patch` into the table and the cells they replace into `patch`, so
    // that swapping the same patch again takes the change back. Cells outside the table are
    // dropped. Reported once, as the whole table replaced.
    void swapCells(CellPatch& patch);

    int listCount() const { return static_cast<int>(rows_.size()); }
    int columnCount() const { return static_cast<int>(columns_.size()); }

    bool isAddressable(int line, int column) const;
    // Cells outside the table read as empty; GetItem's wider column range is the caller's.
    Cell cell(int line, int column) const;
    CellView cellView(int line, int column) const;
    // False outside the table.
    bool setCell(int line, int column, Cell value);

    // Visits the cells of one record in column order, 1 to columnCount(), as
    // visit(column, CellView) returning true to go on; false when a visit stopped it.
    template <typename Visit> bool forEachCell(int line, Visit&& visit) const;

    // How many cells of the record hold a text. Reads nothing but the record, so several
    // threads may count at once.
    int textCount(int line) const;

    // The cells of a whole record: read all at once, or replaced all at once.
    void readRecord(int line, RecordCells& cells) const;
    void writeRecord(int line, const RecordCells& cells);

    // Records packed one after another in one buffer, away from any store. Readers fill
    // one on each of several threads without an allocation per record; the store then
    // copies each record out into its own allocation.
    class PackedRecords {
      public:
        int size() const { return static_cast<int>(starts_.size()) - 1; }
        void clear()
        {
            bytes_.clear();
            starts_.assign(1, 0);
        }

      private:
        friend class CellStore;
        std::vector<std::uint8_t> bytes_;
        std::vector<std::size_t> starts_ = {0}; // record i: bytes_[starts_[i], starts_[i + 1])
    };

    // Packs the cells of one record given in rising column order.
    class Packer {
      public:
        // False, and nothing added, when `column` does not come after the last one given.
        bool add(int column, const CellView& cell);
        // The same for a text that may be read up to TextOverread bytes past its end (a
        // reader's buffers have room): short texts are copied in whole vectors, without
        // branching on their length.
        static constexpr std::size_t TextOverread = 32;
        bool addOverreading(int column, const CellView& cell);
        // Adds the record as given so far to `into` and returns its index there; the
        // packer starts afresh.
        int take(PackedRecords& into);
        void clear(); // starts afresh, dropping what was given

      private:
        std::unique_ptr<std::uint8_t[]> bytes_;
        std::size_t capacity_ = 0;
        std::size_t size_ = 1; // byte 0 is the cell count, set by take()
        int next_ = 1;         // the first column that may come
        std::size_t keep_ = 1; // bytes up to the last cell that is not empty
        int keepCount_ = 0;

        template <bool Overreading> bool addCell(int column, const CellView& cell);
        void grow(std::size_t needed);
    };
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
    friend class CellPatch; // packs its cells as the records do

    // One record's cells in one allocation, or nothing when they are all empty.
    class Packed {
      public:
        Packed() = default;
        explicit Packed(std::uint8_t* bytes) : bytes_(bytes) {}
        Packed(const Packed& other);
        Packed(Packed&& other) noexcept : bytes_(std::exchange(other.bytes_, nullptr)) {}
        Packed& operator=(const Packed& other)
        {
            if (this != &other)
                *this = Packed(other);
            return *this;
        }
        // Inline and branching around free(): inserting a record moves every handle after it.
        Packed& operator=(Packed&& other) noexcept
        {
            if (this != &other) {
                if (bytes_ != nullptr)
                    freeBytes(bytes_);
                bytes_ = std::exchange(other.bytes_, nullptr);
            }
            return *this;
        }
        ~Packed()
        {
            if (bytes_ != nullptr)
                freeBytes(bytes_);
        }

        const std::uint8_t* bytes() const { return bytes_; }
        std::uint8_t* bytes() { return bytes_; }
        int cellCount() const { return bytes_ == nullptr ? 0 : bytes_[0]; }
        std::size_t size() const; // bytes in use
        void reset(std::uint8_t* bytes = nullptr);
        std::uint8_t* release();

      private:
        static void freeBytes(std::uint8_t* bytes);
        std::uint8_t* bytes_ = nullptr;
    };

    struct Layout;
    static Layout layoutOf(const std::uint8_t* bytes, int slot);
    static CellView decode(const std::uint8_t*& at);
    static std::size_t encodedSize(const CellView& v);
    static std::uint8_t* encode(std::uint8_t* out, const CellView& v);
    static std::uint8_t* encodeHead(std::uint8_t* out, const CellView& v);
    // The same, writing up to Packer::TextOverread bytes past the cell (and reading as many
    // past its text).
    static std::uint8_t* encodeOverreading(std::uint8_t* out, const CellView& v);
    static void skip(const std::uint8_t*& at);
    const Packed& packed(int line) const { return rows_[static_cast<std::size_t>(line - 1)]; }

    // The listeners belong to whoever holds the store, not to the table in it:
    // assigning another table to the store keeps them, and a copy starts without any.
    struct Listeners {
        std::vector<std::pair<int, ChangeListener>> list;
        std::vector<std::pair<int, ChangeListener>> each;
        int nextId = 1;
        int batchDepth = 0;
        bool changedInBatch = false;
        CellPatch* capture = nullptr; // where cells are kept before they change
        Listeners() = default;
        Listeners(const Listeners&) {}
        Listeners& operator=(const Listeners&) { return *this; }
    };

    void report(const TableChange& change);
    void reportToAll(const TableChange& change); // all but those told of each change
    void report(TableChange::Kind kind, int record, int column, int count) { report({kind, record, column, count}); }
    bool storeCell(int line, int column, const CellView& v);
    void storeRecord(int line, const RecordCells& cells);
    // For an open capture: the cells of a record that `cells` (or, for place, `packed`) changes.
    void keepChangedCells(int line, const RecordCells& cells);
    void keepFilledCells(int line, const std::uint8_t* packed);
    void dropUnchanged(CellPatch& patch) const;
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
        Cursor& operator=(const Cursor&)
        {
            bytes = nullptr;
            return *this;
        }
    };
    void forgetCursor() { cursor_.bytes = nullptr; }

    std::vector<Packed> rows_;
    mutable Cursor cursor_;
    std::vector<Column> columns_;
    Listeners listeners_;
    Sharing sharing_;
};

// A packed cell: a tag byte (bit 0 bold, 1 italic, 2 underlined, 3 a colour follows,
// 4-7 the text's length, 15 meaning 15 + a base-128 number that follows), the colour's
// four bytes when it is not black, then the text's bytes.
inline CellView CellStore::decode(const std::uint8_t*& at)
{
    const std::uint8_t tag = *at++;
    CellView v;
    v.Bold = (tag & 1U) != 0;
    v.Itallic = (tag & 2U) != 0;
    v.Underlined = (tag & 4U) != 0;
    std::size_t length = tag >> 4U;
    if (length == 15) {
        unsigned shift = 0;
        for (std::uint8_t b = 0x80; (b & 0x80U) != 0; shift += 7) {
            b = *at++;
            length += static_cast<std::size_t>(b & 0x7FU) << shift;
        }
    }
    if ((tag & 8U) != 0) {
        std::memcpy(&v.Color, at, sizeof v.Color);
        at += sizeof v.Color;
    }
    v.Text = std::string_view(reinterpret_cast<const char*>(at), length);
    at += length;
    return v;
}

inline std::size_t CellStore::encodedSize(const CellView& v)
{
    std::size_t size = 1 + v.Text.size() + (v.Color != 0 ? sizeof v.Color : 0);
    if (v.Text.size() >= 15) {
        for (std::size_t rest = v.Text.size() - 15;; rest >>= 7U) {
            ++size;
            if (rest < 0x80)
                break;
        }
    }
    return size;
}

// Short texts, the usual ones, are copied in a few fixed-size moves rather than a call.
inline void copyCellText(std::uint8_t* out, const char* text, std::size_t length)
{
    if (length >= 8 && length <= 16) {
        std::memcpy(out, text, 8);
        std::memcpy(out + length - 8, text + length - 8, 8);
    } else if (length >= 4 && length < 8) {
        std::memcpy(out, text, 4);
        std::memcpy(out + length - 4, text + length - 4, 4);
    } else if (length < 4) {
        for (std::size_t i = 0; i < length; ++i)
            out[i] = static_cast<std::uint8_t>(text[i]);
    } else {
        std::memcpy(out, text, length);
    }
}

// The flags and the text's length, and the length's rest when it is 15 or more.
inline std::uint8_t* CellStore::encodeHead(std::uint8_t* out, const CellView& v)
{
    const std::size_t length = v.Text.size();
    const unsigned code = length < 15 ? static_cast<unsigned>(length) : 15U;
    *out++ = static_cast<std::uint8_t>((v.Bold ? 1U : 0U) | (v.Itallic ? 2U : 0U) | (v.Underlined ? 4U : 0U) |
                                       (v.Color != 0 ? 8U : 0U) | (code << 4U));
    if (length >= 15) {
        std::size_t rest = length - 15;
        for (; rest >= 0x80; rest >>= 7U)
            *out++ = static_cast<std::uint8_t>((rest & 0x7FU) | 0x80U);
        *out++ = static_cast<std::uint8_t>(rest);
    }
    return out;
}

inline std::uint8_t* CellStore::encode(std::uint8_t* out, const CellView& v)
{
    out = encodeHead(out, v);
    if (v.Color != 0) {
        std::memcpy(out, &v.Color, sizeof v.Color);
        out += sizeof v.Color;
    }
    copyCellText(out, v.Text.data(), v.Text.size());
    return out + v.Text.size();
}

inline std::uint8_t* CellStore::encodeOverreading(std::uint8_t* out, const CellView& v)
{
    const std::size_t length = v.Text.size();
    out = encodeHead(out, v);
    std::memcpy(out, &v.Color, sizeof v.Color);
    out += v.Color != 0 ? sizeof v.Color : 0;
    if (length <= Packer::TextOverread)
        std::memcpy(out, v.Text.data(), Packer::TextOverread);
    else
        std::memcpy(out, v.Text.data(), length);
    return out + length;
}

// Inline: a reader packs every cell of a table through it.
template <bool Overreading> inline bool CellStore::Packer::addCell(int column, const CellView& cell)
{
    if (column < next_ || column > MaxColumns)
        return false;
    const auto gap = static_cast<std::size_t>(column - next_);
    const std::size_t size = cell.isEmpty() ? 1 : encodedSize(cell);
    const std::size_t needed = size_ + gap + size + (Overreading ? TextOverread : 0);
    if (capacity_ < needed)
        grow(needed);
    std::uint8_t* out = bytes_.get() + size_;
    // Skipped columns are empty cells, a zero byte each: most gaps are short.
    if constexpr (Overreading) {
        std::memset(out, 0, 8);
        if (gap > 8)
            std::memset(out, 0, gap);
    } else if (gap > 0) {
        std::memset(out, 0, gap);
    }
    if (cell.isEmpty()) {
        out[gap] = 0;
    } else {
        if constexpr (Overreading)
            encodeOverreading(out + gap, cell);
        else
            encode(out + gap, cell);
        keep_ = size_ + gap + size;
        keepCount_ = column;
    }
    size_ += gap + size;
    next_ = column + 1;
    return true;
}

inline bool CellStore::Packer::add(int column, const CellView& cell)
{
    return addCell<false>(column, cell);
}

inline bool CellStore::Packer::addOverreading(int column, const CellView& cell)
{
    return addCell<true>(column, cell);
}

inline void CellStore::skip(const std::uint8_t*& at)
{
    if (*at == 0)
        ++at;
    else
        decode(at);
}

template <typename Visit> bool CellStore::forEachCell(int line, Visit&& visit) const
{
    if (line < 1 || line > listCount())
        return true;
    const Packed& p = packed(line);
    const int stored = std::min(p.cellCount(), columnCount());
    const std::uint8_t* at = p.bytes() == nullptr ? nullptr : p.bytes() + 1;
    for (int c = 1; c <= stored; ++c) {
        if (!visit(c, decode(at)))
            return false;
    }
    for (int c = stored + 1; c <= columnCount(); ++c) {
        if (!visit(c, CellView{}))
            return false;
    }
    return true;
}
