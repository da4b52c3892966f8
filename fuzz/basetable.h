#pragma once

#include "table/cellstore.h"

#include <cstdint>
#include <string>

// The table a change log is replayed onto, picked by one byte: up to four columns and 63
// records, every other record with a cell filled.
inline CellStore baseTable(std::uint8_t shape)
{
    CellStore table;
    const int columns = 1 + (shape & 3U);
    for (int c = 2; c <= columns; ++c)
        table.appendColumn(60 + c, "Column " + std::to_string(c));
    table.addRows(shape >> 2U);
    for (int r = 1; r <= table.listCount(); r += 2)
        table.setCell(r, 1 + r % columns, Cell{"text " + std::to_string(r), 0x0000FF, r % 3 == 0});
    return table;
}
