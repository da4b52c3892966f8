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

} // namespace

CellFormats::CellFormats(lxw_workbook* book, std::size_t most) : book_(book), most_(most) {}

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
    Group& group = groups_[groupOf(look)];
    group.all.push_back({look.rgb, f});
    group.buckets[bucketOf(channel(look.rgb, 16) >> (8 - kBucketBits), channel(look.rgb, 8) >> (8 - kBucketBits),
                           channel(look.rgb, 0) >> (8 - kBucketBits))]
        .push_back({look.rgb, f});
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
    if (group.all.size() < 512) {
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
                    if (const auto it = group.buckets.find(bucketOf(r, g, b)); it != group.buckets.end())
                        closer(it->second, rgb, best, found);
                }
        const long reach = static_cast<long>(shell) * kBucketWidth;
        if (found && best <= reach * reach)
            break;
    }
    return found;
}

} // namespace excel
