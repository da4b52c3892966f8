/*
 * Keeps a table's records as packed byte blocks, one per record handle, and its columns as a
 * vector. Reads decode a record's bytes, and cursor_ remembers where the last read stopped. Writes
 * build a new block, or grow or shrink one in place, and hand it to replaceBytes. That call frees
 * the old block or, while a snapshot from shareSnapshot lives, files it in the shared Retired list
 * instead. Each change is reported to stream_ after it is made, and listeners that take cells get
 * the old cell through cellChanging before the block is rewritten. swapCells exchanges a
 * CellPatch's cells with the table's, so swapping the same patch again takes the change back.
 */
#include "table/cellstore.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <new>
#include <numeric>
#include <optional>
#include <span>

namespace {

CellView view(const Cell& c)
{
    return CellView{c.Text, c.Color, c.Bold, c.Itallic, c.Underlined};
}

std::uint8_t* allocate(std::size_t size)
{
    return PackedRecord::allocate(size);
}

// Copies [from, to) to out and moves out past it. An empty range copies nothing, so a null pointer
// from a record without a block never reaches memcpy.
void copyBytes(std::uint8_t*& out, const std::uint8_t* from, const std::uint8_t* to)
{
    if (to > from) {
        std::memcpy(out, from, static_cast<std::size_t>(to - from));
        out += to - from;
    }
}

} // namespace

void CellStore::RecordCells::clear()
{
    // Only cells whose bit is set in touched_ are reset, one per set bit, because t &= t - 1 drops
    // the lowest bit. For example, touched_ = 0b101 resets columns 1 and 3. Text.clear keeps each
    // string's buffer for the next record.
    for (std::uint32_t t = touched_; t != 0; t &= t - 1) {
        Cell& c = cells_[static_cast<std::size_t>(std::countr_zero(t))];
        c.Text.clear();
        c.Color = 0;
        c.Bold = c.Itallic = c.Underlined = false;
    }
    touched_ = 0;
}

// Shared by an owning store and its snapshots. copies counts the live snapshots, and blocks holds
// the record blocks the owner let go of while they lived. The last shared_ptr to go frees them
// with std::free.
struct CellStore::Retired {
    std::atomic<int> copies{0}; // snapshots alive
    std::vector<std::uint8_t*> blocks;

    Retired() = default;
    Retired(const Retired&) = delete;
    Retired& operator=(const Retired&) = delete;
    ~Retired()
    {
        for (std::uint8_t* bytes : blocks)
            std::free(bytes);
    }
};

CellStore::CellStore()
{
    // A new store has one column with an empty header and one record without cells, so neither
    // count starts at zero.
    columns_.push_back(Column{"", 100, true});
    rows_.emplace_back();
}

CellStore::~CellStore()
{
    // An owner first moves every row's block to the Retired list if snapshots still read them, so
    // the row handles destroyed afterwards free nothing a snapshot reads.
    if (!sharing_.borrowing) {
        keepForSnapshots(0, rows_.size());
        return;
    }
    // release drops each borrowed pointer without freeing it, because the blocks belong to the
    // owner.
    for (Packed& record : rows_)
        record.release();
    // Only now may the owner free what this snapshot read.
    sharing_.retired->copies.fetch_sub(1, std::memory_order_release);
}

std::shared_ptr<const CellStore> CellStore::shareSnapshot()
{
    // A new Retired is made for the first live snapshot, or after the last one has ended.
    if (!sharing())
        sharing_.retired = std::make_shared<Retired>();
    auto copy = std::make_shared<CellStore>();
    copy->columns_ = columns_;
    // The copy's constructor made one empty record. It is dropped so that row i of the copy is row
    // i here.
    copy->rows_.clear();
    copy->rows_.reserve(rows_.size());
    copy->sharing_.retired = sharing_.retired;
    copy->sharing_.borrowing = true;
    // The count rises before the copy is returned, so the owner's next change already sees
    // sharing() as true and keeps the blocks it replaces.
    sharing_.retired->copies.fetch_add(1, std::memory_order_relaxed);
    for (Packed& record : rows_)
        copy->rows_.emplace_back(record.bytes());
    return copy;
}

bool CellStore::sharing()
{
    if (sharing_.retired == nullptr)
        return false;
    // This acquire load pairs with the release decrement in a snapshot's destructor. A count of
    // zero then means no snapshot still reads the kept blocks, and resetting drops this store's
    // share of them.
    if (sharing_.retired->copies.load(std::memory_order_acquire) > 0)
        return true;
    sharing_.retired.reset();
    return false;
}

void CellStore::replaceBytes(Packed& record, std::uint8_t* bytes)
{
    // Without sharing, reset frees the old block (if any) and takes `bytes`; a null `bytes` leaves
    // the record without cells. While shared, the old block is pushed onto the Retired list and
    // released from the handle instead.
    if (record.bytes() == nullptr || !sharing()) {
        record.reset(bytes);
        return;
    }
    Packed given(bytes); // freed again if keeping the old block fails
    sharing_.retired->blocks.push_back(record.bytes());
    record.release();
    record = std::move(given);
}

void CellStore::keepForSnapshots(std::size_t first, std::size_t last)
{
    // The released handles are left empty, so callers erase those rows right after.
    if (first >= last || !sharing())
        return;
    std::vector<std::uint8_t*>& blocks = sharing_.retired->blocks;
    // Room first, so that no row lets go of its block unless the block is kept.
    const std::size_t needed = blocks.size() + (last - first);
    if (blocks.capacity() < needed)
        blocks.reserve(std::max(needed, 2 * blocks.capacity()));
    for (std::size_t i = first; i < last; ++i) {
        if (rows_[i].bytes() != nullptr)
            blocks.push_back(rows_[i].release());
    }
}

CellStore& CellStore::operator=(const CellStore& other)
{
    // Goes through a temporary and the move assignment, so a copy is reported once as
    // TableReplaced and this store's blocks are kept for its snapshots.
    if (this != &other)
        *this = CellStore(other);
    return *this;
}

CellStore& CellStore::operator=(CellStore&& other) // NOLINT(performance-noexcept-move-constructor)
{
    // The move drops this store's rows, so their blocks go to its snapshots first. stream_ is not
    // moved, so this store's listeners stay and hear TableReplaced.
    keepForSnapshots(0, rows_.size());
    rows_ = std::move(other.rows_);
    columns_ = std::move(other.columns_);
    // The snapshots of this store's table have its blocks; those of the other's read ours now.
    sharing_.retired = std::move(other.sharing_.retired);
    forgetCursor();
    report(TableChange::Kind::TableReplaced, 0, 0, 0);
    return *this;
}

CellStore::Batch::Batch(CellStore& store) : store_(store)
{
    // The transaction opens on construction and closes on destruction, so a scope ends it even
    // when the work inside throws.
    store_.stream_.openTransaction();
}

CellStore::Batch::~Batch()
{
    store_.stream_.closeTransaction();
}

bool CellStore::isAddressable(int line, int column) const
{
    return line >= 1 && line <= listCount() && column >= 1 && column <= columnCount();
}

CellView CellStore::cellView(int line, int column) const
{
    // Cells outside the table, and cells beyond the record's stored count, read as an empty view.
    if (!isAddressable(line, column))
        return {};
    const Packed& p = packed(line);
    if (column > p.cellCount())
        return {};
    int from = 1;
    // Byte 0 of a block is its cell count, and the cells follow from byte 1.
    const std::uint8_t* at = p.bytes() + 1;
    // The walk resumes from the last read of the same block when the wanted column is not to its
    // left. Reading columns 1 to 4 in turn therefore walks the block once. Every write calls
    // forgetCursor, so a block address reused after a rewrite is never mistaken for the old block.
    if (cursor_.bytes == p.bytes() && cursor_.column <= column) {
        from = cursor_.column;
        at = cursor_.at;
    }
    for (; from < column; ++from)
        Packed::skip(at);
    const CellView v = Packed::decode(at);
    cursor_.bytes = p.bytes();
    // decode has moved `at` past this cell, so the cursor points at the next column's cell.
    cursor_.column = column + 1;
    cursor_.at = at;
    return v;
}

Cell CellStore::cell(int line, int column) const
{
    return cellView(line, column).toCell();
}

bool CellStore::setCell(int line, int column, const Cell& value)
{
    if (!isAddressable(line, column))
        return false;
    const CellView v = view(value);
    const CellView old = cellView(line, column);
    // A value equal to the stored one is neither stored nor reported.
    if (old == v)
        return true;
    // The old view is handed over before storeCell replaces the block it was decoded from.
    if (stream_.takesCells())
        stream_.cellChanging(line, column, old);
    storeCell(line, column, v);
    report(TableChange::Kind::CellChanged, line, column, 0);
    return true;
}

// Writes one cell of an addressable record; true when the record was rebuilt.
bool CellStore::storeCell(int line, int column, const CellView& v)
{
    forgetCursor();
    Packed& record = rows_[static_cast<std::size_t>(line - 1)];
    const int slots = record.cellCount();
    const int slot = column - 1;
    // An empty cell written past the record's last cell changes nothing, because those cells
    // already read as empty.
    if (slot >= slots && v.isEmpty())
        return true;
    const std::uint8_t* bytes = record.bytes();
    const Packed::Layout l = Packed::layoutOf(bytes, slot);
    if (v.isEmpty() && slot == slots - 1) {
        // The record now ends before this cell: the empty cells before it go too.
        if (l.keepSlots == 0) {
            // No non-empty cell remains before this one, so the record loses its block.
            replaceBytes(record);
            return true;
        }
        // The block is cut at keepEnd and its count set to keepSlots, which drops the trailing
        // empty cells. For example, cells [A, empty, B] with B cleared leave [A] and a count of 1.
        std::uint8_t* out = allocate(static_cast<std::size_t>(l.keepEnd - bytes));
        std::memcpy(out, bytes, static_cast<std::size_t>(l.keepEnd - bytes));
        out[0] = static_cast<std::uint8_t>(l.keepSlots);
        replaceBytes(record, out);
        return true;
    }
    // gap is the number of one-byte empty cells needed between the old last cell and a cell
    // written past it. For example, 2 stored cells written at column 5 give slot 4 and a gap of 2.
    // The size is the count byte, the cells before the slot, the gap, the new cell and the cells
    // after the old one. For a record without a block, the term for the cells before the slot is
    // zero.
    const int gap = std::max(0, slot - slots);
    const std::size_t size = 1 + static_cast<std::size_t>(l.cellStart - (bytes == nullptr ? l.cellStart : bytes + 1)) +
                             static_cast<std::size_t>(gap) + Packed::encodedSize(v) +
                             static_cast<std::size_t>(l.end - l.cellEnd);
    std::uint8_t* out = allocate(size);
    out[0] = static_cast<std::uint8_t>(std::max(slots, slot + 1));
    std::uint8_t* at = out + 1;
    if (bytes != nullptr)
        copyBytes(at, bytes + 1, l.cellStart);
    // Each zero byte in the gap is one empty cell.
    std::memset(at, 0, static_cast<std::size_t>(gap));
    at = Packed::encode(at + gap, v);
    copyBytes(at, l.cellEnd, l.end);
    replaceBytes(record, out);
    return true;
}

int CellStore::textCount(int line) const
{
    if (line < 1 || line > listCount())
        return 0;
    const Packed& p = packed(line);
    const int stored = std::min(p.cellCount(), columnCount());
    // Unlike cellView, this reads only the record's bytes and no cursor, and it counts no cells
    // beyond columnCount.
    const std::uint8_t* at = p.bytes() == nullptr ? nullptr : p.bytes() + 1;
    int count = 0;
    for (int c = 1; c <= stored; ++c) {
        const unsigned tag = *at;
        const unsigned length = tag >> 4U; // the text's length, or 15 and more to read
        if (length == 15) [[unlikely]] {
            ++count;
            Packed::skip(at);
            continue;
        }
        // Without a branch: 1 for a text, and the tag, the colour when there is one and the
        // text to step over.
        static_assert(sizeof(Colour) == 4);
        // For example, tag 0x38 has length 3 with the colour bit set: it counts 1 and steps 1 + 3
        // + 4 = 8 bytes. Tag 0 has length 0: it counts (0 + 15) >> 4 = 0 and steps one byte.
        count += static_cast<int>((length + 15U) >> 4U);
        at += 1 + length + ((tag & 8U) >> 1U);
    }
    return count;
}

void CellStore::readRecord(int line, RecordCells& cells) const
{
    // Clears `cells` first, then sets only the non-empty cells, so only those are marked as
    // touched. Every cell the block holds is read, without a limit at columnCount.
    cells.clear();
    if (line < 1 || line > listCount())
        return;
    const Packed& p = packed(line);
    const std::uint8_t* at = p.bytes() == nullptr ? nullptr : p.bytes() + 1;
    for (int column = 1; column <= p.cellCount(); ++column) {
        const CellView v = Packed::decode(at);
        if (!v.isEmpty()) {
            Cell& c = cells[column];
            c.Text.assign(v.Text);
            c.Color = v.Color;
            c.Bold = v.Bold;
            c.Itallic = v.Itallic;
            c.Underlined = v.Underlined;
        }
    }
}

void CellStore::writeRecord(int line, const RecordCells& cells)
{
    forgetCursor();
    // Lines outside the table are ignored without a report. Any other line is reported as
    // RecordChanged, even when nothing differs.
    if (line < 1 || line > listCount())
        return;
    storeRecord(line, cells);
    report(TableChange::Kind::RecordChanged, line, 0, 0);
}

void CellStore::storeRecord(int line, const RecordCells& cells)
{
    // Listeners that take cells are told before the block is replaced, while the old cells can
    // still be decoded.
    if (stream_.takesCells())
        tellChangedCells(line, cells);
    forgetCursor();
    int last = 0;
    std::size_t size = 1;
    // The first pass finds the last non-empty touched column and the block size: each encoded cell
    // plus one byte for each empty column skipped before it. For example, with non-empty cells in
    // columns 2 and 5 the size is 1 + 1 + enc(2) + 2 + enc(5), and the count byte is 5.
    for (int c = 1; c <= columnCount(); ++c) {
        const bool touched = cells.touched(c);
        const Cell& cell = cells.at(c);
        if (touched && !cell.isEmpty()) {
            size += Packed::encodedSize(view(cell)) + static_cast<std::size_t>(c - 1 - last);
            last = c;
        }
    }
    Packed& record = rows_[static_cast<std::size_t>(line - 1)];
    if (last == 0) {
        replaceBytes(record);
        return;
    }
    std::uint8_t* out = allocate(size);
    out[0] = static_cast<std::uint8_t>(last);
    std::uint8_t* at = out + 1;
    for (int c = 1; c <= last; ++c) {
        const bool touched = cells.touched(c);
        // A touched empty cell is encoded, which uses the one byte the first pass counted for it.
        if (touched)
            at = Packed::encode(at, view(cells.at(c)));
        else
            *at++ = 0;
    }
    replaceBytes(record, out);
}

void CellStore::place(int line, const PackedRecords& records, int index, std::uint32_t columns)
{
    forgetCursor();
    if (line < 1 || line > listCount() || index < 0 || index >= records.size())
        return;
    const std::span<const std::uint8_t> given = records.record(index);
    const std::uint8_t* const bytes = given.data();
    const std::size_t size = given.size();
    const int packedCount = size == 0 ? 0 : bytes[0];
    Packed& record = rows_[static_cast<std::size_t>(line - 1)];
    // The fast path is taken when the record has no block and the packed record fits the columns.
    // The packed bytes are then copied whole, and `columns` is not consulted. An empty packed
    // record stores and reports nothing.
    if (record.bytes() == nullptr && packedCount <= columnCount()) {
        if (size > 0) {
            if (stream_.takesCells())
                tellFilledCells(line, bytes);
            std::uint8_t* out = allocate(size);
            std::memcpy(out, bytes, size);
            replaceBytes(record, out);
            report(TableChange::Kind::RecordChanged, line, 0, 0);
        }
        return;
    }
    // The record holds cells already (it was met before): lay the new ones over them.
    RecordCells merged;
    readRecord(line, merged);
    const std::uint8_t* at = size == 0 ? nullptr : bytes + 1;
    for (int c = 1; c <= columnCount(); ++c) {
        // decode advances `at` on every column the packed record holds, masked or not, so it stays
        // in step with the columns.
        const CellView v = c <= packedCount ? Packed::decode(at) : CellView{};
        if ((columns & (1U << (c - 1))) != 0)
            merged[c] = v.toCell();
    }
    storeRecord(line, merged);
    report(TableChange::Kind::RecordChanged, line, 0, 0);
}

bool CellStore::addRow(const std::string& firstText, int index)
{
    const int old = listCount();
    // An index outside 1..listCount appends instead, and the method returns false.
    const bool insert = index >= 1 && index <= old;
    const int line = insert ? index : old + 1;
    rows_.emplace(rows_.begin() + (line - 1));
    // storeCell reports nothing, so the new record is reported only once, as RecordsInserted.
    if (!firstText.empty())
        storeCell(line, 1, view(Cell{firstText}));
    report(TableChange::Kind::RecordsInserted, line, 0, 1);
    return insert;
}

void CellStore::addRows(int count)
{
    if (count <= 0)
        return;
    const int first = listCount() + 1;
    // The new handles hold no blocks, so the appended records read as empty.
    rows_.resize(rows_.size() + static_cast<std::size_t>(count));
    report(TableChange::Kind::RecordsInserted, first, 0, count);
}

void CellStore::removeRecord(int index)
{
    forgetCursor();
    if (index < 1 || index > listCount())
        return;
    std::optional<Batch> batch; // the empty record that replaces the only one goes with it
    if (listCount() == 1)
        batch.emplace(*this);
    const auto at = static_cast<std::size_t>(index - 1);
    keepForSnapshots(at, at + 1); // erasing moves the later handles over it, freeing its block
    rows_.erase(rows_.begin() + (index - 1));
    report(TableChange::Kind::RecordsRemoved, index, 0, 1);
    // Removal refills an empty table with one record, so listCount never drops below one.
    if (rows_.empty()) {
        rows_.emplace_back();
        report(TableChange::Kind::RecordsInserted, 1, 0, 1);
    }
}

void CellStore::removeRecords(int first, int count)
{
    forgetCursor();
    if (first < 1 || first > listCount() || count <= 0)
        return;
    // Compared before adding: a count near INT_MAX (a damaged log) must not overflow.
    const int last = count > listCount() - first ? listCount() : first + count - 1;
    std::optional<Batch> batch; // the empty record that replaces them all goes with them
    if (first == 1 && last == listCount())
        batch.emplace(*this);
    keepForSnapshots(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last));
    rows_.erase(rows_.begin() + (first - 1), rows_.begin() + last);
    report(TableChange::Kind::RecordsRemoved, first, 0, last - first + 1);
    if (rows_.empty()) {
        rows_.emplace_back();
        report(TableChange::Kind::RecordsInserted, 1, 0, 1);
    }
}

void CellStore::clearRecords()
{
    const Batch batch(*this); // the records gone and the empty one that replaces them
    forgetCursor();
    const int old = listCount();
    keepForSnapshots(0, rows_.size());
    rows_.clear();
    // The handle array gives back its room, not just its records.
    rows_.shrink_to_fit();
    rows_.emplace_back();
    report(TableChange::Kind::RecordsRemoved, 1, 0, old);
    report(TableChange::Kind::RecordsInserted, 1, 0, 1);
}

namespace {

bool isIdentity(const std::vector<int>& order)
{
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] != static_cast<int>(i) + 1)
            return false;
    }
    return true;
}

} // namespace

bool CellStore::reorderRecords(const std::vector<int>& order)
{
    // Everything is checked before anything moves. With equal sizes and no repeated entry, every
    // record is named exactly once.
    if (order.size() != rows_.size())
        return false;
    std::vector<bool> named(rows_.size(), false);
    for (const int from : order) {
        if (from < 1 || from > listCount() || named[static_cast<std::size_t>(from - 1)])
            return false;
        named[static_cast<std::size_t>(from - 1)] = true;
    }
    if (isIdentity(order))
        return true;
    forgetCursor();
    std::vector<Packed> reordered(rows_.size());
    // reordered[i] takes the handle that was at order[i], so each block changes rows without being
    // copied.
    for (std::size_t i = 0; i < order.size(); ++i)
        reordered[i] = std::move(rows_[static_cast<std::size_t>(order[i] - 1)]);
    rows_ = std::move(reordered);
    // The change carries the order itself for listeners, which is why it is built here rather than
    // through report().
    stream_.report(TableChange{TableChange::Kind::RecordsReordered, 1, 0, listCount(), &order});
    return true;
}

void CellStore::clearEntireList()
{
    // Only column 1 stays, with its header and width. Columns 2 to old are reported as removed,
    // and clearRecords then runs inside this same transaction, its own Batch joining this one.
    const Batch batch(*this);
    const int old = columnCount();
    columns_.resize(1);
    report(TableChange::Kind::ColumnsRemoved, 0, 2, old - 1);
    clearRecords();
}

void CellStore::reserveRecords(int count)
{
    if (count > 0)
        rows_.reserve(static_cast<std::size_t>(count));
}

bool CellStore::appendColumn(int width, const std::string& header)
{
    // Records are left untouched, because no block holds a cell for a new last column.
    if (columnCount() >= MaxColumns)
        return false;
    // A new last column is made from the template, which is enabled.
    columns_.push_back(Column{header, std::max(width, MinNewColumnWidth), true});
    report(TableChange::Kind::ColumnsInserted, 0, columnCount(), 1);
    return true;
}

bool CellStore::insertColumn(int index, int width, const std::string& header)
{
    // An index of columnCount() + 1 appends, using the left neighbour's enabled state.
    if (columnCount() >= MaxColumns || index < 1 || index > columnCount() + 1)
        return false;
    // The new column takes the enabled state of its left neighbour (the template's for column 1).
    const bool enabled = index == 1 ? true : columns_[static_cast<std::size_t>(index - 2)].Enabled;
    columns_.insert(columns_.begin() + (index - 1), Column{header, std::max(width, MinNewColumnWidth), enabled});
    forgetCursor();
    const int slot = index - 1;
    // sharing() is evaluated once for the whole loop.
    const bool shared = sharing();
    // Records that stop before the new column are left as they are: it is empty in them.
    for (Packed& record : rows_) {
        if (record.cellCount() > slot)
            insertSlot(record, slot, shared);
    }
    report(TableChange::Kind::ColumnsInserted, 0, index, 1);
    return true;
}

// An empty cell at `slot` of a record that holds cells from there on: grown in place, or in a
// new block when snapshots may read the old one.
void CellStore::insertSlot(Packed& record, int slot, bool shared)
{
    // at is the offset of the slot's cell and size is the whole block. A zero byte, one empty
    // cell, is spliced in at `at`, and byte 0 counts one cell more.
    const Packed::Layout l = Packed::layoutOf(record.bytes(), slot);
    const auto at = static_cast<std::size_t>(l.cellStart - record.bytes());
    const auto size = static_cast<std::size_t>(l.end - record.bytes());
    if (shared) {
        std::uint8_t* out = allocate(size + 1);
        std::memcpy(out, record.bytes(), at);
        out[at] = 0;
        std::memcpy(out + at + 1, record.bytes() + at, size - at);
        ++out[0];
        replaceBytes(record, out);
        return;
    }
    std::uint8_t* bytes = record.release();
    auto* grown = static_cast<std::uint8_t*>(std::realloc(bytes, size + 1));
    if (grown == nullptr) {
        // realloc failing leaves the old block valid, so the record gets it back before the throw.
        record.reset(bytes);
        throw std::bad_alloc();
    }
    std::memmove(grown + at + 1, grown + at, size - at);
    grown[at] = 0;
    ++grown[0];
    record.reset(grown);
}

bool CellStore::removeColumn(int index)
{
    // At least one column always remains.
    if (index < 1 || index > columnCount() || columnCount() < 2)
        return false;
    columns_.erase(columns_.begin() + (index - 1));
    forgetCursor();
    const int slot = index - 1;
    const bool shared = sharing();
    for (Packed& record : rows_) {
        if (record.cellCount() > slot)
            removeSlot(record, slot, shared);
    }
    report(TableChange::Kind::ColumnsRemoved, 0, index, 1);
    return true;
}

// Takes the cell at `slot` out of a record that holds it: in place, or into a new block when
// snapshots may read the old one.
void CellStore::removeSlot(Packed& record, int slot, bool shared)
{
    // When the last cell goes, the cut runs from keepEnd, the end of the last non-empty cell
    // before it, and the count becomes keepSlots. Otherwise only the cell's own bytes are cut and
    // the count drops by one. For example, [A, empty, B] losing slot 2 becomes [A] with count 1,
    // and losing slot 1 becomes [A, B] with count 2.
    const Packed::Layout l = Packed::layoutOf(record.bytes(), slot);
    const bool lastCell = slot == record.cellCount() - 1;
    // The last cell goes with the empty cells before it.
    if (lastCell && l.keepSlots == 0) {
        replaceBytes(record);
        return;
    }
    std::uint8_t* const bytes = record.bytes();
    const std::uint8_t* cutFrom = lastCell ? l.keepEnd : l.cellStart;
    const std::uint8_t* cutTo = lastCell ? l.end : l.cellEnd;
    const auto head = static_cast<std::size_t>(cutFrom - bytes);
    const auto tail = static_cast<std::size_t>(l.end - cutTo);
    const auto slots = static_cast<std::uint8_t>(lastCell ? l.keepSlots : record.cellCount() - 1);
    if (shared) {
        std::uint8_t* out = allocate(head + tail);
        std::memcpy(out, bytes, head);
        std::memcpy(out + head, cutTo, tail);
        out[0] = slots;
        replaceBytes(record, out);
        return;
    }
    std::memmove(bytes + head, cutTo, tail);
    bytes[0] = slots;
    // Shrinking stays in place; it only hands the freed tail back.
    std::uint8_t* kept = record.release();
    // If shrinking fails, the old block is still valid and already holds the moved bytes, so it is
    // kept.
    auto* shrunk = static_cast<std::uint8_t*>(std::realloc(kept, head + tail));
    record.reset(shrunk != nullptr ? shrunk : kept);
}

const CellStore::Column* CellStore::column(int index) const
{
    if (index < 1 || index > columnCount())
        return nullptr;
    // The pointer points into columns_, so inserting or removing a column invalidates it.
    return &columns_[static_cast<std::size_t>(index - 1)];
}

std::string CellStore::header(int index) const
{
    const Column* c = column(index);
    return c != nullptr ? c->Header : std::string();
}

bool CellStore::setHeader(int index, const std::string& text)
{
    if (column(index) == nullptr)
        return false;
    std::string& header = columns_[static_cast<std::size_t>(index - 1)].Header;
    if (header != text) {
        header = text;
        report(TableChange::Kind::ColumnChanged, 0, index, 0);
    }
    return true;
}

int CellStore::width(int index) const
{
    const Column* c = column(index);
    return c != nullptr ? c->Width : 0;
}

int CellStore::clampWidth(int width)
{
    return std::clamp(width, MinWidth, MaxWidth);
}

bool CellStore::setWidth(int index, int width)
{
    if (column(index) == nullptr)
        return false;
    int& stored = columns_[static_cast<std::size_t>(index - 1)].Width;
    // Only a change in the clamped value is stored and reported.
    if (stored != clampWidth(width)) {
        stored = clampWidth(width);
        report(TableChange::Kind::ColumnChanged, 0, index, 0);
    }
    return true;
}

bool CellStore::isEnabled(int index) const
{
    const Column* c = column(index);
    return c != nullptr && c->Enabled;
}

bool CellStore::setEnabled(int index, bool enabled)
{
    if (column(index) == nullptr)
        return false;
    // Unlike header and width changes, this change is not reported to listeners.
    columns_[static_cast<std::size_t>(index - 1)].Enabled = enabled;
    return true;
}

int CellStore::dataWidth() const
{
    // For example, widths 100 and 50 give 152.
    return std::accumulate(columns_.begin(), columns_.end(), 0,
                           [](int sum, const Column& c) { return sum + c.Width + 1; });
}

void CellStore::tellChangedCells(int line, const RecordCells& cells)
{
    const Packed& p = packed(line);
    const std::uint8_t* at = p.bytes() == nullptr ? nullptr : p.bytes() + 1;
    // Each column's stored cell is compared with what `cells` will write, where an untouched
    // column writes empty. Each column that differs is told with its old view.
    for (int c = 1; c <= columnCount(); ++c) {
        const CellView old = c <= p.cellCount() ? Packed::decode(at) : CellView{};
        if (!(old == (cells.touched(c) ? view(cells.at(c)) : CellView{})))
            stream_.cellChanging(line, c, old);
    }
}

// The record was empty: every cell that is not empty in `packed` changed.
void CellStore::tellFilledCells(int line, const std::uint8_t* packed)
{
    const std::uint8_t* at = packed + 1;
    for (int c = 1; c <= packed[0]; ++c) {
        // A zero tag byte is an empty cell, as written by the gap fill and by storeRecord. Any
        // other cell is told with an empty old view.
        if (*at != 0)
            stream_.cellChanging(line, c, CellView{});
        Packed::skip(at);
    }
}

void CellStore::swapCells(CellPatch& patch)
{
    if (patch.empty())
        return;
    const Batch batch(*this);
    // The replaced cells are gathered into a fresh patch, which then takes the given patch's
    // place. The reserve sizes it like the incoming patch.
    CellPatch replaced;
    replaced.reserveLike(patch);
    std::vector<std::uint8_t> scratch;
    patch.forEachRun([&](int record, std::uint32_t mask, const std::uint8_t* cells, const std::uint8_t*) {
        // Runs for records no longer in the table are skipped, and their cells dropped. scratch is
        // reused across records, so its buffer grows only a few times.
        if (record >= 1 && record <= listCount())
            swapRecord(record, mask, cells, replaced, scratch);
    });
    replaced.shrinkToFit();
    patch = std::move(replaced);
}

// Record `line` anew: the columns in `mask` take the packed cells at `cells`, in column
// order; the cells they replace go to `replaced`. Columns beyond the table keep nothing.
void CellStore::swapRecord(int line, std::uint32_t mask, const std::uint8_t* cells, CellPatch& replaced,
                           std::vector<std::uint8_t>& scratch)
{
    static constexpr std::uint8_t emptyCell = 0;
    forgetCursor();
    Packed& record = rows_[static_cast<std::size_t>(line - 1)];
    const int slots = record.cellCount();
    const std::uint8_t* old = record.bytes() == nullptr ? nullptr : record.bytes() + 1;
    // Columns 1..last are walked, last being the larger of the stored count and the highest mask
    // bit. For example, mask 0b10010 gives 32 - 27 = 5.
    const int last = std::max(slots, 32 - std::countl_zero(mask));
    scratch.assign(1, 0);
    std::size_t keepSize = 1;
    int keepSlots = 0;
    for (int c = 1; c <= last; ++c) {
        // Columns past the block read the one-byte empty cell, and `old` advances only while
        // inside the block.
        const std::uint8_t* oldCell = c <= slots ? old : &emptyCell;
        const std::uint8_t* oldEnd = oldCell;
        Packed::skip(oldEnd);
        if (c <= slots)
            old = oldEnd;
        const std::uint8_t* cell = oldCell;
        const std::uint8_t* cellEnd = oldEnd;
        if ((mask & (1U << (c - 1))) != 0) {
            const std::uint8_t* given = cells;
            // The given cell is skipped even for a column beyond the table, so that `cells` stays
            // in step with the mask.
            Packed::skip(cells);
            if (c <= columnCount()) {
                cell = given;
                cellEnd = cells;
                const auto size = static_cast<std::size_t>(oldEnd - oldCell);
                // The old cell is copied byte for byte to the same position in `replaced`, so
                // swapping that patch restores it exactly.
                std::memcpy(replaced.appendCell(line, c, size), oldCell, size);
                if (stream_.takesCells()) {
                    const std::uint8_t* at = oldCell;
                    stream_.cellChanging(line, c, Packed::decode(at));
                }
            }
        }
        // scratch collects every column's cell. keepSize and keepSlots mark the end after the last
        // non-empty cell, so the trailing empty cells are cut from the stored block.
        scratch.insert(scratch.end(), cell, cellEnd);
        if (*cell != 0) {
            keepSize = scratch.size();
            keepSlots = c;
        }
    }
    if (keepSlots == 0) {
        // With no non-empty cell left, the record loses its block.
        replaceBytes(record);
    } else {
        scratch[0] = static_cast<std::uint8_t>(keepSlots);
        std::uint8_t* bytes = allocate(keepSize);
        std::memcpy(bytes, scratch.data(), keepSize);
        replaceBytes(record, bytes);
    }
    // The record is reported even when the swapped cells equal the old ones.
    report(TableChange::Kind::RecordChanged, line, 0, 0);
}
