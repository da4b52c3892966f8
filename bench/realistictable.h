#pragma once

#include "bigtable.h"
#include "dbfile/dbwriter.h"
#include "table/cellstore.h"

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>

// A table of the benchmark table's size shaped as people fill them: about one cell in
// seven left empty (no line is written for it), the others 1 to 40 characters mixing letters,
// blanks, digits, accented letters and '#', some cells in system colours (negative when
// written) or other colours, and every combination of bold, italic and underlined.
// Saved through the program's writer, so its file is what the program itself makes.
namespace bench {

// Windows-1252 letters with accents, as the program holds them (UTF-8).
inline constexpr std::string_view kAccented[] = {"é", "è", "ê", "à", "â", "ä", "ö", "ü", "ß", "ñ", "ç", "ø",
                                                 "å", "æ", "í", "ó", "ú", "É", "Ä", "Ö", "Ü", "Ñ", "Ç", "Å"};

// The same shape, with Windows-1252's letters from 0x80 to 0x9F (€ š ž Š Ž œ) beside ß
// and é: "ß€" alone is valid UTF-8 by chance (DF 80), so a few texts of such a file read
// as UTF-8 until the whole file is seen.
inline constexpr std::string_view kAccentedHigh[] = {"é", "ß", "€", "š", "ž", "Š", "Ž", "œ", "ß€", "ä", "ö", "ü"};

class RealisticCells {
  public:
    explicit RealisticCells(std::span<const std::string_view> accented = kAccented) : accented_(accented) {}

    Cell next()
    {
        Cell cell;
        if (pick(100) < 15)
            return cell; // left empty
        cell.Text = text();
        cell.Bold = pick(100) < 15;
        cell.Itallic = pick(100) < 10;
        cell.Underlined = pick(100) < 8;
        cell.Color = colour();
        return cell;
    }

  private:
    unsigned pick(unsigned n) { return static_cast<unsigned>(rng_() % n); }

    // Mostly short texts (names, codes, amounts), some longer notes up to 40 characters.
    std::string text()
    {
        const unsigned kind = pick(100);
        const unsigned length = kind < 60 ? 1 + pick(6) : kind < 90 ? 7 + pick(10) : 17 + pick(24);
        std::string s;
        for (unsigned i = 0; i < length; ++i) {
            const unsigned c = pick(100);
            if (c < 70)
                s += static_cast<char>((pick(5) == 0 ? 'A' : 'a') + pick(26));
            else if (c < 82)
                s += ' ';
            else if (c < 92)
                s += static_cast<char>('0' + pick(10));
            else if (c < 98)
                s += accented_[pick(static_cast<unsigned>(accented_.size()))];
            else
                s += '#';
        }
        return s;
    }

    // Mostly the default black; some system colours (0x80000000 + index, negative as a
    // signed number) and some chosen colours.
    std::uint32_t colour()
    {
        const unsigned kind = pick(100);
        if (kind < 80)
            return 0;
        if (kind < 88)
            return 0x80000000U + pick(31);
        return static_cast<std::uint32_t>(rng_() & 0xFFFFFFU);
    }

    std::span<const std::string_view> accented_;
    std::mt19937 rng_{20260512U};
};

// `records`: fewer than the benchmark's, for a quicker look at the same shape.
inline void fillRealisticTable(CellStore& s, int records = kRecords,
                               std::span<const std::string_view> accented = kAccented)
{
    s.clearEntireList();
    s.setHeader(1, "Name");
    for (int c = 2; c <= kColumns; ++c)
        s.appendColumn(60 + c, "Feld " + std::to_string(c));
    s.reserveRecords(records);
    s.addRows(records - 1);
    RealisticCells cells(accented);
    CellStore::RecordCells row;
    for (int r = 1; r <= records; ++r) {
        row.clear();
        for (int c = 1; c <= kColumns; ++c)
            row[c] = cells.next();
        s.writeRecord(r, row);
    }
}

} // namespace bench
