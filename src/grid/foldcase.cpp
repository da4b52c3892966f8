#include "grid/foldcase.h"

#include <array>

namespace {

// Second bytes after the lead byte 0xC3 (U+00C0..U+00FF) that fold: è æ ð ö ä ë.
constexpr bool foldsAfterC3(unsigned char b)
{
    return b == 0xA8 || b == 0xA6 || b == 0xB0 || b == 0xB6 || b == 0xA4 || b == 0xAB;
}

// Second bytes after the lead byte 0xC5 that fold: š (A1) and ž (BE), each to the code point below.
constexpr bool foldsAfterC5(unsigned char b)
{
    return b == 0xA1 || b == 0xBE;
}

constexpr std::array<unsigned char, 256> makeAsciiTable()
{
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i >= 'a' && i <= 'z' ? i - 32 : i);
    return t;
}

constexpr auto kAscii = makeAsciiTable();

} // namespace

void foldInto(std::string_view text, std::string& out)
{
    out.assign(text);
    const std::size_t n = out.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (c < 0x80) {
            out[i] = static_cast<char>(kAscii[c]);
            continue;
        }
        // Lead bytes 0xC3 and 0xC5 never occur as continuation bytes, so no state is needed.
        if (i + 1 >= n)
            break;
        const auto next = static_cast<unsigned char>(out[i + 1]);
        if (c == 0xC3 && foldsAfterC3(next)) {
            out[i + 1] = static_cast<char>(next - 0x20);
            ++i;
        } else if (c == 0xC5 && foldsAfterC5(next)) {
            out[i + 1] = static_cast<char>(next - 1);
            ++i;
        }
    }
}

std::string FoldCase(std::string_view text, bool ExactMatch)
{
    if (ExactMatch)
        return std::string(text);
    std::string out;
    foldInto(text, out);
    return out;
}
