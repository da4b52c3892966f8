#include "excel/cellformats.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace excel {

namespace {

constexpr int kBucketBits = 4; // 16 x 16 x 16 colour buckets
constexpr int kBucketWidth = 256 >> kBucketBits;

std::uint32_t flagsOf(const CellLook& look)
{
    return (look.bold ? 1U : 0U) | (look.italic ? 2U : 0U) | (look.underlined ? 4U : 0U);
}

std::uint32_t groupOf(const CellLook& look)
{
    return flagsOf(look) | static_cast<std::uint32_t>(look.numberStyle) << 3;
}

std::uint32_t bucketOf(int r, int g, int b)
{
    return static_cast<std::uint32_t>((r << (2 * kBucketBits)) | (g << kBucketBits) | b);
}

int channel(Rgb rgb, int shift)
{
    return static_cast<int>((rgb >> shift) & 0xFFU);
}

long distance(Rgb a, Rgb b)
{
    long d = 0;
    for (const int shift : {16, 8, 0}) {
        const long c = channel(a, shift) - channel(b, shift);
        d += c * c;
    }
    return d;
}

void closer(const std::vector<CellFormats::Entry>& entries, Rgb rgb, long& best, lxw_format*& found)
{
    for (const CellFormats::Entry& e : entries) {
        const long d = distance(e.rgb, rgb);
        if (d < best) {
            best = d;
            found = e.format;
        }
    }
}

constexpr std::size_t kScannedWhole = 512; // a group this small is searched entry by entry

std::uint32_t bucketOf(Rgb rgb)
{
    return bucketOf(channel(rgb, 16) >> (8 - kBucketBits), channel(rgb, 8) >> (8 - kBucketBits),
                    channel(rgb, 0) >> (8 - kBucketBits));
}

// libxlsxwriter finds a format's index in a table of 128 lists, so each new format costs a
// search through all formats / 128; tens of thousands of them cost minutes. The table is
// replaced by a wider one while it holds only the default format (kept at index 0).
void widenFormatIndex(lxw_workbook* book)
{
    lxw_hash_table* wide = lxw_hash_new(1U << 16, 1, 0);
    if (!wide)
        return;
    lxw_hash_table* narrow = book->used_xf_formats;
    lxw_format* f = nullptr;
    STAILQ_FOREACH(f, book->formats, list_pointers)
    {
        f->xf_format_indices = wide;
        if (f->xf_index != LXW_PROPERTY_UNSET) {
            f->xf_index = LXW_PROPERTY_UNSET;
            lxw_format_get_xf_index(f);
        }
    }
    book->used_xf_formats = wide;
    lxw_hash_free(narrow);
}

} // namespace

CellFormats::CellFormats(lxw_workbook* book, std::size_t most) : book_(book), most_(most)
{
    widenFormatIndex(book_);
}

void CellFormats::addToGroup(Group& group, const Entry& entry)
{
    group.all.push_back(entry);
    if (group.all.size() < kScannedWhole)
        return;
    if (group.buckets.empty()) {
        group.buckets.resize(std::size_t{1} << (3 * kBucketBits));
        for (const Entry& e : group.all)
            group.buckets[bucketOf(e.rgb)].push_back(e);
    } else {
        group.buckets[bucketOf(entry.rgb)].push_back(entry);
    }
}

lxw_format* CellFormats::forCell(const CellLook& look)
{
    const std::uint64_t key = look.rgb | static_cast<std::uint64_t>(groupOf(look)) << 24;
    if (const auto it = formats_.find(key); it != formats_.end())
        return it->second;
    if (formats_.size() < most_)
        return make(look, key);
    ++substituted_;
    if (lxw_format* near = nearest(look))
        return near;
    // A number format never used yet is a format of its own: there are a few dozen of them.
    return make(look, key);
}

lxw_format* CellFormats::make(const CellLook& look, std::uint64_t key)
{
    lxw_format* f = workbook_add_format(book_);
    if (look.bold)
        format_set_bold(f);
    if (look.italic)
        format_set_italic(f);
    if (look.underlined)
        format_set_underline(f, LXW_UNDERLINE_SINGLE);
    // 0 would mean "automatic"; black is written as black.
    format_set_font_color(f, look.rgb == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : look.rgb);
    if (look.numberStyle != 0)
        format_set_num_format(f, look.numberCode.c_str());
    formats_.emplace(key, f);
    addToGroup(groups_[groupOf(look)], {look.rgb, f});
    return f;
}

// The same flags first; any flags with the same number format next: the number must show as
// it was typed, a colour may be near.
lxw_format* CellFormats::nearest(const CellLook& look)
{
    if (const auto it = groups_.find(groupOf(look)); it != groups_.end())
        return nearestIn(it->second, look.rgb);
    for (std::uint32_t flags = 0; flags < 8; ++flags) {
        CellLook other = look;
        other.bold = (flags & 1U) != 0;
        other.italic = (flags & 2U) != 0;
        other.underlined = (flags & 4U) != 0;
        if (const auto it = groups_.find(groupOf(other)); it != groups_.end())
            return nearestIn(it->second, look.rgb);
    }
    return nullptr;
}

// Buckets in growing shells round the colour's own; a shell r + 1 away holds nothing nearer
// than r bucket widths, so the search stops once the best is that near.
lxw_format* CellFormats::nearestIn(const Group& group, Rgb rgb)
{
    long best = std::numeric_limits<long>::max();
    lxw_format* found = nullptr;
    if (group.buckets.empty()) {
        closer(group.all, rgb, best, found);
        return found;
    }
    constexpr int last = (1 << kBucketBits) - 1;
    const int r0 = channel(rgb, 16) >> (8 - kBucketBits);
    const int g0 = channel(rgb, 8) >> (8 - kBucketBits);
    const int b0 = channel(rgb, 0) >> (8 - kBucketBits);
    for (int shell = 0; shell <= last; ++shell) {
        for (int r = std::max(0, r0 - shell); r <= std::min(last, r0 + shell); ++r)
            for (int g = std::max(0, g0 - shell); g <= std::min(last, g0 + shell); ++g)
                for (int b = std::max(0, b0 - shell); b <= std::min(last, b0 + shell); ++b) {
                    if (std::max({std::abs(r - r0), std::abs(g - g0), std::abs(b - b0)}) != shell)
                        continue;
                    closer(group.buckets[bucketOf(r, g, b)], rgb, best, found);
                }
        const long reach = static_cast<long>(shell) * kBucketWidth;
        if (found && best <= reach * reach)
            break;
    }
    return found;
}

} // namespace excel
