/*
 * Builds random tables for round-trip tests of the exchange formats, and copies of them reduced to
 * texts. randomTable draws every choice from one engine seeded by its argument, so a given seed
 * always yields the same table. textsOnly copies a table and keeps only each cell's text, leaving
 * captions and widths as they were.
 */
#pragma once

#include "table/cellstore.h"

#include <random>
#include <string>
#include <vector>

// A table of random shape, captions, texts and formats for round trips through the exchange
// formats: texts mix quotes, separators, spaces, numbers and characters outside Latin-1.
inline CellStore randomTable(unsigned seed)
{
    // There are twenty-two pieces. A cell's text joins zero to three of them, so texts such as a
    // doubled quote next to a separator come up.
    static const std::vector<std::string> pieces = {"a",
                                                    "Zed",
                                                    "\"",
                                                    "\"\"",
                                                    ",",
                                                    ";",
                                                    "\t",
                                                    " ",
                                                    "|",
                                                    "\xE2\x82\xAC",
                                                    "\xE6\x97\xA5\xE6\x9C\xAC",
                                                    "\xF0\x9F\x98\x80",
                                                    "00123",
                                                    "1.50",
                                                    "-0",
                                                    "12",
                                                    "0.5",
                                                    "1e3",
                                                    "+5",
                                                    "_x0041_",
                                                    "NULL",
                                                    "'"};
    // Ten captions, all reachable by below(10). "Name" appears twice and "name" differs from it
    // only in case, so tables often carry clashing captions.
    static const std::vector<std::string> captionPool = {"Name",
                                                         "name",
                                                         "",
                                                         "Price",
                                                         "Say \"hi\"",
                                                         "a,b",
                                                         "\xC3\x9C"
                                                         "ber",
                                                         "Name",
                                                         "rowid",
                                                         "x;y"};
    std::mt19937 random(seed);
    // below(n) gives 0..n-1 by remainder, and n must be positive. Every draw advances the same
    // engine, so reordering or adding a draw changes every table for a given seed.
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    CellStore s;
    // One to eight columns. Column 1 already exists in a new store, so it is set in place and
    // columns 2..columns are appended. Widths run 15..510.
    const int columns = 1 + below(8);
    s.setHeader(1, captionPool[static_cast<std::size_t>(below(10))]);
    s.setWidth(1, 15 + below(496));
    for (int c = 2; c <= columns; ++c)
        s.appendColumn(15 + below(496), captionPool[static_cast<std::size_t>(below(10))]);
    // One to forty records. A new store already holds one record, hence records - 1 are added.
    const int records = 1 + below(40);
    s.addRows(records - 1);
    for (int r = 1; r <= records; ++r) {
        for (int c = 1; c <= columns; ++c) {
            // About one cell in four stays unset.
            if (below(4) == 0)
                continue;
            Cell cell;
            // below(4) may be 0, so a set cell can carry formats with empty text.
            for (int n = below(4); n > 0; --n)
                cell.Text += pieces[static_cast<std::size_t>(below(static_cast<int>(pieces.size())))];
            cell.Bold = below(5) == 0;
            cell.Itallic = below(5) == 0;
            cell.Underlined = below(5) == 0;
            // One cell in three gets a colour masked to 24 bits; for example, a draw of 0x12ABCDEF
            // gives 0xABCDEF. The other cells keep 0.
            cell.Color = below(3) == 0 ? static_cast<Colour>(random() & 0xFFFFFF) : 0;
            s.setCell(r, c, cell);
        }
    }
    return s;
}

// The same table with every cell's format dropped, as CSV keeps it.
inline CellStore textsOnly(const CellStore& table)
{
    CellStore s = table;
    for (int r = 1; r <= s.listCount(); ++r) {
        // A Cell built from its text alone has default formats, so bold, italic, underline and
        // colour are cleared while the text stays.
        for (int c = 1; c <= s.columnCount(); ++c)
            s.setCell(r, c, {s.cell(r, c).Text});
    }
    return s;
}
