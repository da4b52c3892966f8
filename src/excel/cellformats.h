#pragma once

#include "excel/xlsxcolour.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct lxw_workbook;
struct lxw_format;

namespace excel {

// The most cell formats a workbook is given: spreadsheets hold no more (and a font's index in
// the file would wrap round past 65,536).
constexpr std::size_t MostCellFormats = 64000;

// How one cell looks: its font and the number format that shows its number as it was typed.
struct CellLook {
    bool bold = false;
    bool italic = false;
    bool underlined = false;
    Rgb rgb = 0;
    int numberStyle = 0;    // 0: general; any other: one number format code, `numberCode`
    std::string numberCode; // read only when the style is new
};

// The workbook's cell formats, one per distinct look, found in constant time. Past `most`
// formats a new look takes the format of the nearest colour with the same font flags and the
// same number format, and is counted.
class CellFormats {
  public:
    explicit CellFormats(lxw_workbook* book, std::size_t most = MostCellFormats);

    lxw_format* forCell(const CellLook& look);
    long long substituted() const { return substituted_; }

    struct Entry {
        Rgb rgb;
        lxw_format* format;
    };
    // The formats of one font flags and number format, bucketed by colour so that the nearest
    // one is found by looking at the neighbouring buckets only.
    struct Group {
        std::vector<Entry> all;
        std::vector<std::vector<Entry>> buckets; // 16 x 16 x 16, made once the group is large
    };

  private:
    lxw_format* make(const CellLook& look, std::uint64_t key);
    static void addToGroup(Group& group, const Entry& entry);
    lxw_format* nearest(const CellLook& look);
    static lxw_format* nearestIn(const Group& group, Rgb rgb);

    lxw_workbook* book_;
    std::size_t most_;
    long long substituted_ = 0;
    std::unordered_map<std::uint64_t, lxw_format*> formats_;
    std::unordered_map<std::uint32_t, Group> groups_; // by flags and number style
};

} // namespace excel
