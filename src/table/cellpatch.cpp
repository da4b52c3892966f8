#include "table/cellpatch.h"

#include "table/tablechange.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

std::uint32_t loadWord(const std::uint8_t* at)
{
    std::uint32_t v = 0;
    std::memcpy(&v, at, sizeof v);
    return v;
}

void storeWord(std::uint8_t* at, std::uint32_t v)
{
    std::memcpy(at, &v, sizeof v);
}

std::uint32_t columnBit(int column)
{
    return 1U << static_cast<unsigned>(column - 1);
}

// Empties a vector and hands its memory back (assigning {} keeps the memory).
template <typename T> void release(std::vector<T>& v)
{
    std::vector<T>().swap(v);
}

struct Position {
    int record = 0;
    int column = 0;
};

// Where a position goes when `count` records or columns are inserted at `at`.
int inserted(int position, int at, int count)
{
    return position >= at ? position + count : position;
}

// Where it goes when `count` of them are removed from `first`; 0 when it was removed.
int removed(int position, int first, int count)
{
    if (position < first)
        return position;
    return position < first + count ? 0 : position - count;
}

} // namespace

void CellPatch::appendRunHeader(int record, std::uint32_t mask, std::size_t size)
{
    records_.push_back(static_cast<std::uint32_t>(record));
    const std::size_t at = bytes_.size();
    bytes_.resize(at + RunHeader);
    storeWord(bytes_.data() + at, mask);
    storeWord(bytes_.data() + at + 4, static_cast<std::uint32_t>(size));
}

std::optional<Cell> CellPatch::cell(int record, int column) const
{
    if (column < 1 || column > PackedRecord::MaxCells)
        return std::nullopt;
    std::optional<Cell> found;
    forEachRun([&](int r, std::uint32_t mask, const std::uint8_t* at, const std::uint8_t*) {
        if (r != record || (mask & columnBit(column)) == 0)
            return;
        for (int before = std::popcount(mask & (columnBit(column) - 1)); before > 0; --before)
            PackedRecord::skip(at);
        found = PackedRecord::decode(at).toCell();
    });
    return found;
}

template <typename Move> void CellPatch::moveCells(Move&& move)
{
    CellPatch moved;
    moved.bytes_.reserve(bytes_.size());
    moved.records_.reserve(records_.size());
    forEachRun([&](int record, std::uint32_t mask, const std::uint8_t* at, const std::uint8_t*) {
        for (std::uint32_t m = mask; m != 0; m &= m - 1) {
            const std::uint8_t* cell = at;
            PackedRecord::skip(at);
            const std::optional<Position> to = move(Position{record, std::countr_zero(m) + 1});
            if (to) {
                const auto size = static_cast<std::size_t>(at - cell);
                std::memcpy(moved.appendCell(to->record, to->column, size), cell, size);
            }
        }
    });
    bytes_ = std::move(moved.bytes_);
    records_ = std::move(moved.records_);
    cells_ = moved.cells_;
}

// Makes room for a packed cell of `size` bytes: in the last run when the cell belongs to its
// record and lies to the right of its cells, else in a new run.
std::uint8_t* CellPatch::appendCell(int record, int column, std::size_t size)
{
    if (lastRun_ != NoRun && static_cast<int>(records_.back()) == record && column > lastColumn_) {
        std::uint8_t* header = bytes_.data() + lastRun_;
        storeWord(header, loadWord(header) | columnBit(column));
        storeWord(header + 4, loadWord(header + 4) + static_cast<std::uint32_t>(size));
    } else {
        lastRun_ = bytes_.size();
        appendRunHeader(record, columnBit(column), size);
    }
    lastColumn_ = column;
    ++cells_;
    const std::size_t at = bytes_.size();
    bytes_.resize(at + size);
    return bytes_.data() + at;
}

void CellPatch::follow(const TableChange& change)
{
    using Kind = TableChange::Kind;
    if (!change.isShapeChange() || change.count <= 0 || empty())
        return;
    if (change.kind == Kind::RecordsInserted || change.kind == Kind::RecordsRemoved) {
        const auto first = static_cast<std::uint32_t>(change.record);
        const auto end = first + static_cast<std::uint32_t>(change.count);
        const bool anyRemoved =
            change.kind == Kind::RecordsRemoved &&
            std::any_of(records_.begin(), records_.end(), [&](std::uint32_t r) { return r >= first && r < end; });
        if (!anyRemoved) {
            // Only record numbers change.
            for (std::uint32_t& r : records_) {
                const int record = static_cast<int>(r);
                r = static_cast<std::uint32_t>(change.kind == Kind::RecordsInserted
                                                   ? inserted(record, change.record, change.count)
                                                   : removed(record, change.record, change.count));
            }
            return;
        }
    }
    moveCells([&](Position p) -> std::optional<Position> {
        switch (change.kind) {
        case Kind::RecordsRemoved:
            p.record = removed(p.record, change.record, change.count);
            break;
        case Kind::ColumnsInserted:
            p.column = inserted(p.column, change.column, change.count);
            break;
        default:
            p.column = removed(p.column, change.column, change.count);
            break;
        }
        if (p.record < 1 || p.column < 1 || p.column > PackedRecord::MaxCells)
            return std::nullopt;
        return p;
    });
    bytes_.shrink_to_fit();
    records_.shrink_to_fit();
}

void CellPatch::reserveLike(const CellPatch& other)
{
    bytes_.reserve(other.bytes_.size());
    records_.reserve(other.records_.size());
}

void CellPatch::clear()
{
    bytes_.clear();
    records_.clear();
    cells_ = 0;
    complete_ = true;
    lastRun_ = NoRun;
}

void CellPatch::shrinkToFit()
{
    bytes_.shrink_to_fit();
    records_.shrink_to_fit();
    lastRun_ = NoRun;
}

void CellPatch::letGo()
{
    release(bytes_);
    release(records_);
    cells_ = 0;
    lastRun_ = NoRun;
    complete_ = false;
}
