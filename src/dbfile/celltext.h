#pragma once

#include "table/cellstore.h"
#include "table/textcodec.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dbfile {

// Bytes past a text's end that may be read when the text is marked padded: the blocks a
// reader's lines lie in have that many to spare, so short texts are looked at in whole
// vectors without a loop.
inline constexpr std::size_t TextPadding = 64;
static_assert(TextPadding >= CellStore::Packer::TextOverread);

namespace detail {

// Where the first byte past ASCII is in `text`, or its size when there is none.
template <bool Padded> [[gnu::always_inline]] inline std::size_t firstNonAscii(std::string_view text)
{
#if defined(__SSE2__)
    if (Padded && text.size() <= 64) {
        const auto highs = [&](int offset) {
            return static_cast<std::uint64_t>(static_cast<std::uint16_t>(
                _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + offset)))));
        };
        std::uint64_t high = highs(0) | highs(16) << 16 | highs(32) << 32 | highs(48) << 48;
        if (text.size() < 64)
            high &= (std::uint64_t{1} << text.size()) - 1;
        return high == 0 ? text.size() : static_cast<std::size_t>(std::countr_zero(high));
    }
#endif
    std::size_t i = 0;
    for (std::uint64_t eight = 0; i + 8 <= text.size(); i += 8) {
        std::memcpy(&eight, text.data() + i, 8);
        if ((eight & 0x8080808080808080U) != 0)
            break;
    }
    while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80)
        ++i;
    return i;
}

// Whether the bytes from `first`, a byte past ASCII, on are UTF-8. Most such texts in a
// Windows-1252 file show they are not by their first two bytes.
template <bool Padded> [[gnu::always_inline]] inline bool isUtf8From(std::string_view text, std::size_t first)
{
    const auto lead = static_cast<unsigned char>(text[first]);
    if (lead < 0xC2 || lead > 0xF4)
        return false;
    if (Padded && (static_cast<unsigned char>(text.data()[first + 1]) & 0xC0) != 0x80)
        return false;
    return isValidUtf8(text.substr(first));
}

} // namespace detail

// A cell text as a reader keeps it. A text that is not UTF-8 can only be Windows-1252,
// whatever the file turns out to be, so it is converted at once; valid UTF-8 is kept as
// it is (its bytes, should the file turn out Windows-1252). Non-ASCII texts are counted in
// `counts`, from which the file's encoding follows. `Padded`: TextPadding bytes after the
// text may be read. The result views `text` or `scratch`, which it leaves as padded as a
// block.
template <bool Padded = false>
[[gnu::always_inline]] inline std::string_view keptCellText(std::string_view text, TextCounts& counts,
                                                            std::string& scratch)
{
    const std::size_t first = detail::firstNonAscii<Padded>(text);
    if (first == text.size())
        return text;
    const bool valid = detail::isUtf8From<Padded>(text, first);
    ++(valid ? counts.validUtf8 : counts.invalidUtf8);
    if (valid)
        return text;
    scratch.resize(std::max(scratch.size(), 3 * text.size() + 1 + TextPadding));
    // The ASCII before the first byte past it stays as it is.
    std::memcpy(scratch.data(), text.data(), first);
    const char* const end = windows1252ToUtf8(text.substr(first), scratch.data() + first);
    return {scratch.data(), static_cast<std::size_t>(end - scratch.data())};
}

} // namespace dbfile
