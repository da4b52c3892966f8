#pragma once

#include "table/cell.h"
#include "table/packedrecord.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

struct TableChange;

// Cells of a table at their positions, packed: the cells a command replaced, kept so that
// they can be put back (CellCapture keeps them, CellStore::swapCells puts them back).
//
// Each record that has cells here is one run: a bit per column (bit c - 1 for column c) and
// the bytes of its cells, four bytes each, then the cells of those columns in column order,
// packed as the store packs them (see PackedRecord; an empty cell is one byte). The runs' record numbers are
// kept apart, four bytes each, so that records inserted or removed before them renumber a
// small array rather than walk the cells. A cell costs what the table spends on it, and a
// record's run twelve bytes more.
class CellPatch {
  public:
    static constexpr std::size_t NoLimit = std::numeric_limits<std::size_t>::max();

    bool empty() const { return cells_ == 0; }
    std::size_t cellCount() const { return cells_; }
    // The heap bytes it holds.
    std::size_t memory() const { return bytes_.capacity() + records_.capacity() * sizeof(std::uint32_t); }
    // The bytes its cells and runs take.
    std::size_t size() const { return bytes_.size() + records_.size() * sizeof(std::uint32_t); }
    // False when a capture could not keep every cell it was to keep: the table changed its
    // shape meanwhile, or the cells passed the capture's limit. Such a patch holds nothing.
    bool complete() const { return complete_; }

    // The cell held for a position.
    std::optional<Cell> cell(int record, int column) const;

    // Positions follow records and columns inserted or removed, as the table's cells do;
    // the cells of removed records and columns are dropped.
    void follow(const TableChange& change);

    // Walks the runs as visit(record, mask, cells, end), the run's cells lying in [cells, end).
    template <typename Visit> void forEachRun(Visit&& visit) const;

    // Filling: room for a packed cell of `size` bytes at (record, column), to be written by the
    // caller. A cell joins the last run when it belongs to its record and lies to the right of
    // its cells, else it starts a new run.
    std::uint8_t* appendCell(int record, int column, std::size_t size);
    // Room for as many cells and runs as `other` holds.
    void reserveLike(const CellPatch& other);
    // Empty and complete again.
    void clear();
    // Empty, and no longer complete: a capture could not keep every cell.
    void letGo();
    // Keeps only the cells for which keep(record, column, packed cell) is true, in place.
    template <typename Keep> void keepCellsIf(Keep&& keep);
    // Hands back the room it holds beyond its cells; the next cell starts a new run.
    void shrinkToFit();

  private:
    static constexpr std::size_t RunHeader = 2 * sizeof(std::uint32_t);
    static constexpr std::size_t NoRun = std::numeric_limits<std::size_t>::max();

    // Moves every cell to move(record, column), an optional Position; nullopt drops it.
    template <typename Move> void moveCells(Move&& move);
    void appendRunHeader(int record, std::uint32_t mask, std::size_t size);

    std::vector<std::uint8_t> bytes_;
    std::vector<std::uint32_t> records_; // of the runs, in order
    std::size_t cells_ = 0;
    bool complete_ = true;
    // The last run, which a cell of the same record to the right of its cells joins.
    std::size_t lastRun_ = NoRun;
    int lastColumn_ = 0;
};

template <typename Visit> void CellPatch::forEachRun(Visit&& visit) const
{
    const std::uint8_t* at = bytes_.data();
    for (const std::uint32_t record : records_) {
        std::uint32_t header[2];
        std::memcpy(header, at, sizeof header);
        const std::uint8_t* cells = at + RunHeader;
        at = cells + header[1];
        visit(static_cast<int>(record), header[0], cells, at);
    }
}

template <typename Keep> void CellPatch::keepCellsIf(Keep&& keep)
{
    // Runs only shrink, so each is written at or before where it is read.
    std::uint8_t* out = bytes_.data();
    std::size_t kept = 0;
    std::size_t runs = 0;
    forEachRun([&](int record, std::uint32_t mask, const std::uint8_t* at, const std::uint8_t*) {
        std::uint8_t* const header = out;
        std::uint8_t* cellsOut = out + RunHeader;
        std::uint32_t keptMask = 0;
        for (std::uint32_t m = mask; m != 0; m &= m - 1) {
            const int column = std::countr_zero(m) + 1;
            const std::uint8_t* cell = at;
            PackedRecord::skip(at);
            if (!keep(record, column, cell))
                continue;
            const auto size = static_cast<std::size_t>(at - cell);
            std::memmove(cellsOut, cell, size);
            cellsOut += size;
            keptMask |= 1U << (column - 1);
            ++kept;
        }
        if (keptMask == 0)
            return;
        const std::uint32_t words[] = {keptMask, static_cast<std::uint32_t>(cellsOut - header - RunHeader)};
        std::memcpy(header, words, sizeof words);
        out = cellsOut;
        records_[runs++] = static_cast<std::uint32_t>(record);
    });
    bytes_.resize(static_cast<std::size_t>(out - bytes_.data()));
    records_.resize(runs);
    cells_ = kept;
    lastRun_ = NoRun;
}
