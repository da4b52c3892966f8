/*
 * Takes apart a cell line of any shape from the right, keeping each value that reads and marking
 * the line damaged for each one that does not, so a damaged line still places its cell when its
 * record and column read.
 */
#include "dbfile/cellline.h"

#include "dbfile/parsenumber.h"

#include <limits>

namespace dbfile {

namespace {

constexpr std::size_t npos = std::string_view::npos;

} // namespace

CellLine readAnyCellLine(std::string_view line, int records, int columns)
{
    CellLine out;
    const std::size_t recordAt = line.rfind('#');
    // A '#' at index 0 leaves no room for the column's '#', and excluding it keeps recordAt - 1
    // from wrapping; for "ab#0#100#3#7", recordAt is 10 and columnAt is 8.
    const std::size_t columnAt = recordAt == 0 || recordAt == npos ? npos : line.rfind('#', recordAt - 1);
    int record = 0;
    int column = 0;
    if (columnAt == npos || !parseNumber(line.substr(recordAt + 1), record) ||
        !parseNumber(line.substr(columnAt + 1, recordAt - columnAt - 1), column))
        return out;
    out.kind = detail::placeOfCellLine(record, column, records, columns);
    if (out.kind != CellLine::Kind::Cell)
        return out;
    out.record = record;
    out.column = column;
    // Fewer than four bytes before the column's '#' cannot hold "#" and three flags.
    out.damaged = columnAt < 4;
    // The three characters before the column's '#' are the flags, the one before them ends
    // the colour, and the text ends at the '#' before the colour.
    bool* const flags[] = {&out.bold, &out.underlined, &out.itallic};
    constexpr std::uint8_t flagBits[] = {CellLine::Bold, CellLine::Underlined, CellLine::Itallic};
    for (std::size_t i = 0; i < 3; ++i) {
        // A flag position before the line's start reads as '\0', so that flag counts as damaged.
        const char f = columnAt + i >= 3 ? line[columnAt + i - 3] : '\0';
        if (f == '1' || f == '0') {
            *flags[i] = f == '1';
            out.known |= flagBits[i];
        } else {
            out.damaged = true;
        }
    }
    const std::size_t colourEnd = columnAt >= 4 ? columnAt - 4 : npos;
    const std::size_t textEnd = colourEnd == npos || colourEnd == 0 ? npos : line.rfind('#', colourEnd - 1);
    long long colour = 0;
    // The range lets negative signed colours through, and the cast wraps them, so -1 becomes
    // 0xFFFFFFFF.
    if (textEnd != npos && parseNumber(line.substr(textEnd + 1, colourEnd - textEnd - 1), colour) &&
        colour >= std::numeric_limits<std::int32_t>::min() && colour <= std::numeric_limits<std::uint32_t>::max()) {
        out.colour = static_cast<std::uint32_t>(colour);
        out.known |= CellLine::Colour;
    } else {
        out.damaged = true;
    }
    // The text is kept whenever its ending '#' is found, even when the colour did not read.
    if (textEnd != npos) {
        out.text = line.substr(0, textEnd);
        out.known |= CellLine::Text;
    }
    return out;
}

} // namespace dbfile
