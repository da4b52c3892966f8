#pragma once

#include "table/cell.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

// One record's cells in one allocation, or nothing when they are all empty, and the codec
// of its cells.
//
// A packed record is a byte holding how many cells follow (the cells after the last that is
// not empty are left out), then the cells in column order. A packed cell is a tag byte (bit 0
// bold, 1 italic, 2 underlined, 3 a colour follows, 4-7 the text's length, 15 meaning 15 + a
// base-128 number that follows), the colour's four bytes when it is not black, then the
// text's bytes; an empty cell is one zero byte. A cell has one packed form, so equal bytes
// are equal cells.
class PackedRecord {
  public:
    // A record holds at most this many cells: a bit each fits one word.
    static constexpr int MaxCells = 32;

    PackedRecord() = default;
    explicit PackedRecord(std::uint8_t* bytes) : bytes_(bytes) {}
    PackedRecord(const PackedRecord& other);
    PackedRecord(PackedRecord&& other) noexcept : bytes_(std::exchange(other.bytes_, nullptr)) {}
    PackedRecord& operator=(const PackedRecord& other)
    {
        if (this != &other)
            *this = PackedRecord(other);
        return *this;
    }
    // Inline and without a branch: inserting or removing a record moves every handle after it.
    // The two swap blocks; the one this held goes with `other`, freed when that goes.
    PackedRecord& operator=(PackedRecord&& other) noexcept
    {
        std::swap(bytes_, other.bytes_);
        return *this;
    }
    ~PackedRecord()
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

    // A block for a packed record; throws std::bad_alloc when there is no memory.
    static std::uint8_t* allocate(std::size_t size);

    // Where the cells of a packed record lie, found in one walk: cell `slot` runs from
    // cellStart to cellEnd (both at the end when the record stops before it); the cells
    // before it that matter end at keepEnd, after keepSlots cells.
    struct Layout {
        const std::uint8_t* cellStart = nullptr;
        const std::uint8_t* cellEnd = nullptr;
        const std::uint8_t* end = nullptr;
        const std::uint8_t* keepEnd = nullptr;
        int keepSlots = 0;
    };
    static Layout layoutOf(const std::uint8_t* bytes, int slot);

    // The codec of one cell; `at` and `out` step past it.
    static CellView decode(const std::uint8_t*& at);
    static void skip(const std::uint8_t*& at);
    static std::size_t encodedSize(const CellView& v);
    static std::uint8_t* encode(std::uint8_t* out, const CellView& v);
    // Texts this long or shorter are copied in one fixed-size move by encodeOverreading.
    static constexpr std::size_t TextOverread = 32;
    // The same as encode, writing up to TextOverread bytes past the cell (and reading as many
    // past its text).
    static std::uint8_t* encodeOverreading(std::uint8_t* out, const CellView& v);

  private:
    static std::uint8_t* encodeHead(std::uint8_t* out, const CellView& v);
    static void freeBytes(std::uint8_t* bytes);
    std::uint8_t* bytes_ = nullptr;
};

inline std::uint8_t* PackedRecord::allocate(std::size_t size)
{
    auto* bytes = static_cast<std::uint8_t*>(std::malloc(size));
    if (bytes == nullptr)
        throw std::bad_alloc();
    return bytes;
}

inline CellView PackedRecord::decode(const std::uint8_t*& at)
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

inline void PackedRecord::skip(const std::uint8_t*& at)
{
    if (*at == 0)
        ++at;
    else
        decode(at);
}

inline std::size_t PackedRecord::encodedSize(const CellView& v)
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
inline std::uint8_t* PackedRecord::encodeHead(std::uint8_t* out, const CellView& v)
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

inline std::uint8_t* PackedRecord::encode(std::uint8_t* out, const CellView& v)
{
    out = encodeHead(out, v);
    if (v.Color != 0) {
        std::memcpy(out, &v.Color, sizeof v.Color);
        out += sizeof v.Color;
    }
    copyCellText(out, v.Text.data(), v.Text.size());
    return out + v.Text.size();
}

inline std::uint8_t* PackedRecord::encodeOverreading(std::uint8_t* out, const CellView& v)
{
    const std::size_t length = v.Text.size();
    out = encodeHead(out, v);
    std::memcpy(out, &v.Color, sizeof v.Color);
    out += v.Color != 0 ? sizeof v.Color : 0;
    if (length <= TextOverread)
        std::memcpy(out, v.Text.data(), TextOverread);
    else
        std::memcpy(out, v.Text.data(), length);
    return out + length;
}

// Inline: every cell written walks its record through it.
inline PackedRecord::Layout PackedRecord::layoutOf(const std::uint8_t* bytes, int slot)
{
    Layout l;
    if (bytes == nullptr)
        return l;
    const std::uint8_t* at = bytes + 1;
    l.keepEnd = at;
    const int stored = bytes[0];
    for (int i = 0; i < stored; ++i) {
        if (i == slot)
            l.cellStart = at;
        const bool empty = *at == 0;
        skip(at);
        if (i == slot)
            l.cellEnd = at;
        if (i < slot && !empty) {
            l.keepEnd = at;
            l.keepSlots = i + 1;
        }
    }
    l.end = at;
    if (slot >= stored)
        l.cellStart = l.cellEnd = at;
    return l;
}
