#include "table/packedrecord.h"

PackedRecord::PackedRecord(const PackedRecord& other)
{
    const std::size_t n = other.size();
    if (n > 0) {
        bytes_ = allocate(n);
        std::memcpy(bytes_, other.bytes_, n);
    }
}

void PackedRecord::freeBytes(std::uint8_t* bytes)
{
    std::free(bytes);
}

void PackedRecord::reset(std::uint8_t* bytes)
{
    std::free(std::exchange(bytes_, bytes));
}

std::uint8_t* PackedRecord::release()
{
    return std::exchange(bytes_, nullptr);
}

std::size_t PackedRecord::size() const
{
    if (bytes_ == nullptr)
        return 0;
    const std::uint8_t* at = bytes_ + 1;
    for (int i = 0; i < bytes_[0]; ++i)
        skip(at);
    return static_cast<std::size_t>(at - bytes_);
}
