#pragma once

#include "dbfile/dbformat.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace dbfile {

// One cell line, <text>#<colour>#<b><u><i>#<column>#<record>, taken apart from the right.
// The record and column place the line; each other value is read on its own, and one that
// cannot be read is left out (the cell keeps what it held).
struct CellLine {
    enum class Kind {
        Damaged, // no record or column could be read: the line is left out
        Outside, // the record or column lies outside the table
        Unseen,  // record 0, column 0 or a column past the last: nothing to keep
        Cell,
    };
    enum Value : std::uint8_t { Text = 1, Colour = 2, Bold = 4, Underlined = 8, Itallic = 16, Every = 31 };

    Kind kind = Kind::Damaged;
    int record = 0;
    int column = 0;
    std::uint8_t known = 0; // the values read, as Value bits
    bool damaged = false;   // a value could not be read (counted once per line)
    std::string_view text;
    std::uint32_t colour = 0;
    bool bold = false;
    bool underlined = false;
    bool itallic = false;
};

// Any line, however damaged.
CellLine readAnyCellLine(std::string_view line, int records, int columns);

namespace detail {

// Where the record and column fall: Cell when the line's values are to be kept.
inline CellLine::Kind placeOfCellLine(long long record, long long column, int records, int columns)
{
    if (record < 0 || record > records || column < 0 || column > MaxColumns)
        return CellLine::Kind::Outside;
    if (record == 0 || column == 0 || column > columns)
        return CellLine::Kind::Unseen;
    return CellLine::Kind::Cell;
}

// The digits that end just before `end`, read leftwards: true when there are 1 to 9 of
// them and a '#' stands before them, which `end` is then moved to.
[[gnu::always_inline]] inline bool digitsBefore(const char* begin, const char*& end, std::uint32_t& value)
{
    const char* const limit = end - begin > 10 ? end - 10 : begin; // nine digits and the '#'
    const char* p = end;
    std::uint32_t v = 0;
    std::uint32_t scale = 1;
    for (; p > limit; --p, scale *= 10) {
        const auto digit = static_cast<unsigned>(p[-1] - '0');
        if (digit > 9)
            break;
        v += digit * scale;
    }
    if (p == end || end - p > 9 || p == begin || p[-1] != '#')
        return false;
    value = v;
    end = p - 1;
    return true;
}

// "#<colour>" just before `end`: up to ten digits, a '-' before them allowed, within what
// a signed or an unsigned 32-bit number holds (system colours are written negative).
[[gnu::always_inline]] inline bool colourBefore(const char* begin, const char*& end, std::uint32_t& colour)
{
    const char* const limit = end - begin > 11 ? end - 11 : begin; // ten digits and the '-'
    const char* p = end;
    std::uint64_t v = 0;
    std::uint64_t scale = 1;
    for (; p > limit; --p, scale *= 10) {
        const auto digit = static_cast<unsigned>(p[-1] - '0');
        if (digit > 9)
            break;
        v += digit * scale;
    }
    const auto digits = end - p;
    const bool negative = p > begin && p[-1] == '-';
    p -= negative ? 1 : 0;
    if (digits == 0 || digits > 10 || p == begin || p[-1] != '#' || v > (negative ? 0x80000000U : 0xFFFFFFFFU))
        return false;
    colour = static_cast<std::uint32_t>(negative ? 0 - v : v);
    end = p - 1;
    return true;
}

// "#<column>" of one or two digits just before `end`, read without a guess or a loop.
[[gnu::always_inline]] inline bool shortColumnBefore(const char* begin, const char*& end, std::uint32_t& column)
{
    if (end - begin < 3)
        return false;
    const auto last = static_cast<unsigned>(end[-1] - '0');
    const auto before = static_cast<unsigned>(end[-2] - '0');
    const bool two = before <= 9;
    const char* const hash = end - (two ? 3 : 2);
    if (last > 9 || *hash != '#')
        return false;
    column = two ? before * 10 + last : last;
    end = hash;
    return true;
}

// What the last line named, for the lines after it: the lines of a record end alike in
// "#<record>", and a line that ends in the same bytes names the same record.
class LineMemo {
  public:
    [[gnu::always_inline]] bool sameRecord(const char* begin, const char*& end, std::uint32_t& record) const
    {
        if (mask_ == 0 || end - begin < 8 || (lastEight(end) & mask_) != bytes_)
            return false;
        record = record_;
        end -= size_;
        return true;
    }

    // The record's digits and its '#' were read from `at` to `end`.
    [[gnu::always_inline]] void rememberRecord(const char* begin, const char* at, const char* end, std::uint32_t record)
    {
        const auto size = static_cast<unsigned>(end - at);
        if (end - begin < 8 || size > 8) {
            mask_ = 0;
            return;
        }
        const unsigned unused = 8 * (8 - size);
        mask_ = std::endian::native == std::endian::little ? ~std::uint64_t{0} << unused : ~std::uint64_t{0} >> unused;
        bytes_ = lastEight(end) & mask_;
        record_ = record;
        size_ = size;
    }

  private:
    static std::uint64_t lastEight(const char* end)
    {
        std::uint64_t eight = 0;
        std::memcpy(&eight, end - 8, 8);
        return eight;
    }

    std::uint64_t bytes_ = 0;
    std::uint64_t mask_ = 0; // 0: nothing remembered
    std::uint32_t record_ = 0;
    unsigned size_ = 0;
};

// The line as a writer writes it: plain digits and flags, the colour signed or not.
// Anything else is left to the general reading, which gives the same for these lines.
[[gnu::always_inline]] inline bool readPlainCellLine(std::string_view line, int records, int columns, CellLine& out,
                                                     LineMemo& memo)
{
    const char* const begin = line.data();
    const char* end = begin + line.size();
    std::uint32_t record = 0;
    std::uint32_t column = 0;
    std::uint32_t colour = 0;
    if (!memo.sameRecord(begin, end, record)) {
        const char* const lineEnd = end;
        if (!digitsBefore(begin, end, record))
            return false;
        memo.rememberRecord(begin, end, lineEnd, record);
    }
    if (!shortColumnBefore(begin, end, column) && !digitsBefore(begin, end, column))
        return false;
    // "#<b><u><i>" before the column.
    const auto flag = [](char ch) { return static_cast<unsigned>(ch - '0'); };
    if (end - begin < 5 || end[-4] != '#' || (flag(end[-3]) | flag(end[-2]) | flag(end[-1])) > 1)
        return false;
    const char* textEnd = end - 4;
    if (textEnd - begin >= 2 && textEnd[-1] == '0' && textEnd[-2] == '#')
        textEnd -= 2; // colour 0, the usual one
    else if (!colourBefore(begin, textEnd, colour))
        return false;
    out.kind = placeOfCellLine(record, column, records, columns);
    out.record = static_cast<int>(record);
    out.column = static_cast<int>(column);
    out.known = CellLine::Every;
    out.text = std::string_view(begin, static_cast<std::size_t>(textEnd - begin));
    out.colour = colour;
    out.bold = end[-3] == '1';
    out.underlined = end[-2] == '1';
    out.itallic = end[-1] == '1';
    return true;
}

} // namespace detail

// `records` and `columns`: the table's size, from its header. Inline, because it runs once
// for every cell of a table being opened.
[[gnu::always_inline]] inline CellLine parseCellLine(std::string_view line, int records, int columns)
{
    CellLine out;
    detail::LineMemo none;
    if (detail::readPlainCellLine(line, records, columns, out, none))
        return out;
    return readAnyCellLine(line, records, columns);
}

} // namespace dbfile
