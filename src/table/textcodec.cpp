#include "table/textcodec.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace dbfile {

namespace {

// Unicode of the Windows-1252 bytes 0x80..0x9F; the undefined ones keep their C1 code.
constexpr std::array<char32_t, 32> kHighControls = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

int windows1252Byte(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<int>(c);
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == c)
            return static_cast<int>(0x80 + i);
    }
    return -1;
}

// Decodes one UTF-8 character at `i`; returns its length, 0 when the bytes are not UTF-8.
std::size_t decodeUtf8(std::string_view s, std::size_t i, char32_t& c)
{
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = b(i);
    std::size_t len = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        c = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        len = 2, c = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3, c = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        len = 4, c = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > s.size())
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (b(i + k) & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return len;
}

} // namespace

namespace {

// The length of the ASCII bytes `bytes` begins with, found eight at a time: most texts are
// ASCII, and the rest mostly ASCII.
std::size_t asciiPrefix(std::string_view bytes)
{
    std::size_t i = 0;
    for (std::uint64_t eight = 0; i + 8 <= bytes.size(); i += 8) {
        std::memcpy(&eight, bytes.data() + i, 8);
        if ((eight & 0x8080808080808080U) != 0)
            break;
    }
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80)
        ++i;
    return i;
}

} // namespace

// Every text of a file passes here, most of them short: their bytes are gathered in a few
// overlapping loads, without a loop over the last ones.
bool isAscii(std::string_view bytes)
{
    const char* const p = bytes.data();
    const std::size_t n = bytes.size();
    std::uint64_t any = 0;
    if (n >= 8) {
        std::uint64_t eight = 0;
        for (std::size_t i = 0; i + 8 < n; i += 8) {
            std::memcpy(&eight, p + i, 8);
            any |= eight;
        }
        std::memcpy(&eight, p + n - 8, 8);
        any |= eight;
    } else if (n >= 4) {
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        std::memcpy(&first, p, 4);
        std::memcpy(&last, p + n - 4, 4);
        any = first | last;
    } else if (n > 0) {
        any = static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[n / 2]) |
              static_cast<unsigned char>(p[n - 1]);
    }
    return (any & 0x8080808080808080U) == 0;
}

bool isValidUtf8(std::string_view bytes)
{
    for (std::size_t i = asciiPrefix(bytes); i < bytes.size();) {
        char32_t c = 0;
        const std::size_t len = decodeUtf8(bytes, i, c);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

bool fitsWindows1252(std::string_view utf8)
{
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        const std::size_t len = decodeUtf8(utf8, i, c);
        if (len == 0 || windows1252Byte(c) < 0)
            return false;
        i += len;
    }
    return true;
}

namespace {

// Writes the Windows-1252 bytes of `utf8` at `out`, a character without one as '?' (and
// `fits` false, the writing stopped there when `stopAtMisfit`). A character never takes
// more bytes in Windows-1252 than in UTF-8.
char* writeWindows1252(std::string_view utf8, char* out, bool stopAtMisfit, bool& fits)
{
    fits = true;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            *out++ = utf8[i++];
            continue;
        }
        // U+00A0..U+00FF, the accented letters most such texts hold, are their own byte.
        if ((lead == 0xC3 || lead == 0xC2) && i + 1 < utf8.size()) {
            const auto next = static_cast<unsigned char>(utf8[i + 1]);
            if ((next & 0xC0U) == 0x80 && (lead == 0xC3 || next >= 0xA0)) {
                *out++ = static_cast<char>(((lead & 0x03U) << 6) | (next & 0x3FU));
                i += 2;
                continue;
            }
        }
        char32_t c = 0;
        const std::size_t len = decodeUtf8(utf8, i, c);
        const int byte = len == 0 ? -1 : windows1252Byte(c);
        fits = fits && byte >= 0;
        if (!fits && stopAtMisfit)
            break;
        *out++ = byte < 0 ? '?' : static_cast<char>(byte);
        i += len == 0 ? 1 : len;
    }
    return out;
}

} // namespace

void appendWindows1252(std::string& out, std::string_view utf8)
{
    const std::size_t start = out.size();
    out.resize(start + utf8.size());
    bool fits = true;
    char* const end = writeWindows1252(utf8, out.data() + start, false, fits);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

char* fittingWindows1252(std::string_view utf8, char* out)
{
    bool fits = true;
    char* const end = writeWindows1252(utf8, out, true, fits);
    return fits ? end : nullptr;
}

std::string toWindows1252(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    appendWindows1252(out, utf8);
    return out;
}

std::string fromWindows1252(std::string_view bytes)
{
    std::string out;
    appendFromWindows1252(out, bytes);
    return out;
}

namespace {

// Each byte's UTF-8: up to three bytes, and their count in the fourth.
using Utf8Bytes = std::array<char, 4>;

constexpr Utf8Bytes utf8Of(char32_t c)
{
    if (c < 0x80)
        return {static_cast<char>(c), 0, 0, 1};
    if (c < 0x800)
        return {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F)), 0, 2};
    return {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
            static_cast<char>(0x80 | (c & 0x3F)), 3};
}

constexpr std::array<Utf8Bytes, 256> makeWindows1252Utf8()
{
    std::array<Utf8Bytes, 256> table{};
    for (std::size_t b = 0; b < table.size(); ++b)
        table[b] = utf8Of(b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : static_cast<char32_t>(b));
    return table;
}

constexpr std::array<Utf8Bytes, 256> kWindows1252Utf8 = makeWindows1252Utf8();

} // namespace

// Each byte's UTF-8 is copied whole, four bytes at a time, into room for the longest
// result: a reader converts whole files' texts this way.
char* windows1252ToUtf8(std::string_view bytes, char* out)
{
    for (const char ch : bytes) {
        const Utf8Bytes& utf8 = kWindows1252Utf8[static_cast<unsigned char>(ch)];
        std::memcpy(out, utf8.data(), 4);
        out += utf8[3];
    }
    return out;
}

void appendFromWindows1252(std::string& out, std::string_view bytes)
{
    const std::size_t start = out.size();
    out.resize(start + 3 * bytes.size() + 1);
    char* const end = windows1252ToUtf8(bytes, out.data() + start);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

void TextCounts::note(std::string_view text)
{
    if (!isAscii(text))
        ++(isValidUtf8(text) ? validUtf8 : invalidUtf8);
}

void EncodingChooser::add(std::string_view utf8)
{
    // Once a character does not fit, the file is UTF-8 whatever else it holds.
    if (!allFit_)
        return;
    const std::size_t first = asciiPrefix(utf8);
    if (first == utf8.size())
        return;
    anyNonAscii_ = true;
    // The Windows-1252 bytes from the first that is not ASCII on (the ASCII before them is
    // valid UTF-8 whatever follows), made in the walk that checks every character fits.
    bytes_.resize(std::max(bytes_.size(), utf8.size() - first));
    const char* const end = fittingWindows1252(utf8.substr(first), bytes_.data());
    if (end == nullptr) {
        allFit_ = false;
        return;
    }
    const std::string_view bytes(bytes_.data(), static_cast<std::size_t>(end - bytes_.data()));
    ++(isValidUtf8(bytes) ? validAsUtf8_ : invalidAsUtf8_);
}

void EncodingChooser::addWindows1252(std::string_view bytes)
{
    if (isAscii(bytes))
        return;
    anyNonAscii_ = true;
    ++(isValidUtf8(bytes) ? validAsUtf8_ : invalidAsUtf8_);
}

void EncodingChooser::add(const EncodingChooser& other)
{
    allFit_ = allFit_ && other.allFit_;
    anyNonAscii_ = anyNonAscii_ || other.anyNonAscii_;
    invalidAsUtf8_ += other.invalidAsUtf8_;
    validAsUtf8_ += other.validAsUtf8_;
    aloneLineAmbiguous_ = aloneLineAmbiguous_ || other.aloneLineAmbiguous_;
}

void EncodingChooser::addLineReadAlone(std::string_view utf8)
{
    add(utf8);
    if (!isAscii(utf8) && fitsWindows1252(utf8) && isValidUtf8(toWindows1252(utf8)))
        aloneLineAmbiguous_ = true;
}

Encoding EncodingChooser::result() const
{
    if (!allFit_ || aloneLineAmbiguous_)
        return Encoding::Utf8;
    if (anyNonAscii_ && invalidAsUtf8_ <= validAsUtf8_)
        return Encoding::Utf8;
    return Encoding::Windows1252;
}

// Characters of the Basic Multilingual Plane, the only ones the Windows-1252 table and the
// workbook escapes give.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace dbfile
