/*
 * Packs one record into a growing buffer after a reserved byte 0; take writes the last non-empty
 * column there and appends only the bytes up to that cell.
 */
#include "table/recordpacker.h"

#include <algorithm>

int RecordPacker::Records::append(const std::uint8_t* bytes, std::size_t count)
{
    bytes_.insert(bytes_.end(), bytes, bytes + count);
    starts_.push_back(bytes_.size());
    return size() - 1;
}

void RecordPacker::grow(std::size_t needed)
{
    const std::size_t grown = std::max({2 * capacity_, needed, std::size_t{512}});
    auto bigger = std::make_unique_for_overwrite<std::uint8_t[]>(grown);
    if (bytes_)
        std::memcpy(bigger.get(), bytes_.get(), size_);
    bytes_ = std::move(bigger);
    capacity_ = grown;
}

int RecordPacker::take(Records& into)
{
    if (keepCount_ > 0)
        bytes_[0] = static_cast<std::uint8_t>(keepCount_);
    // A record whose cells are all empty is appended as zero bytes.
    const int index = into.append(bytes_.get(), keepCount_ > 0 ? keep_ : 0);
    clear();
    return index;
}

void RecordPacker::clear()
{
    size_ = 1;
    next_ = 1;
    keep_ = 1;
    keepCount_ = 0;
}
