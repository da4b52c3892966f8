#pragma once

#include "table/packedrecord.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// Packs the cells of one record given in rising column order, for readers that fill a table
// in bulk: they pack on each of several threads without an allocation per record, and the
// store then copies each record out into its own allocation (CellStore::place).
class RecordPacker {
  public:
    // Records packed one after another in one buffer, away from any store.
    class Records {
      public:
        int size() const { return static_cast<int>(starts_.size()) - 1; }
        void clear()
        {
            bytes_.clear();
            starts_.assign(1, 0);
        }
        // Record `index` as packed (empty when all its cells are).
        std::span<const std::uint8_t> record(int index) const
        {
            const auto i = static_cast<std::size_t>(index);
            return {bytes_.data() + starts_[i], starts_[i + 1] - starts_[i]};
        }
        // Adds a packed record and returns its index.
        int append(const std::uint8_t* bytes, std::size_t count);

      private:
        std::vector<std::uint8_t> bytes_;
        std::vector<std::size_t> starts_ = {0}; // record i: bytes_[starts_[i], starts_[i + 1])
    };

    // False, and nothing added, when `column` does not come after the last one given.
    bool add(int column, const CellView& cell);
    // The same for a text that may be read up to TextOverread bytes past its end (a
    // reader's buffers have room): short texts are copied in whole vectors, without
    // branching on their length.
    static constexpr std::size_t TextOverread = PackedRecord::TextOverread;
    bool addOverreading(int column, const CellView& cell);
    // Adds the record as given so far to `into` and returns its index there; the
    // packer starts afresh.
    int take(Records& into);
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

// Inline: a reader packs every cell of a table through it.
template <bool Overreading> inline bool RecordPacker::addCell(int column, const CellView& cell)
{
    if (column < next_ || column > PackedRecord::MaxCells)
        return false;
    const auto gap = static_cast<std::size_t>(column - next_);
    const std::size_t size = cell.isEmpty() ? 1 : PackedRecord::encodedSize(cell);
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
            PackedRecord::encodeOverreading(out + gap, cell);
        else
            PackedRecord::encode(out + gap, cell);
        keep_ = size_ + gap + size;
        keepCount_ = column;
    }
    size_ += gap + size;
    next_ = column + 1;
    return true;
}

inline bool RecordPacker::add(int column, const CellView& cell)
{
    return addCell<false>(column, cell);
}

inline bool RecordPacker::addOverreading(int column, const CellView& cell)
{
    return addCell<true>(column, cell);
}
