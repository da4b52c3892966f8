#include "table/recordorder.h"

#include "table/cellstore.h"
#include "table/textrules.h"

#include <unicode/coll.h>
#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace recordorder {

namespace {

using textrules::isBlank;
using textrules::isDigit;

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The digits of the whole part, group separators dropped; nothing when the groups are wrong.
std::optional<std::string> wholeDigits(std::string_view text, std::size_t& at, const std::string& group)
{
    std::string digits;
    std::size_t groupLength = 0;
    bool grouped = false;
    while (at < text.size()) {
        if (isDigit(text[at])) {
            digits += text[at++];
            ++groupLength;
        } else if (textrules::standsAt(text, at, group) && groupLength > 0) {
            // Every group but the first holds three digits, and so does the one before a separator.
            if ((grouped && groupLength != 3) || (!grouped && groupLength > 3))
                return std::nullopt;
            grouped = true;
            groupLength = 0;
            at += group.size();
        } else {
            break;
        }
    }
    if (digits.empty() || (grouped && groupLength != 3))
        return std::nullopt;
    return digits;
}

// The power of ten in one byte when it is small, as it nearly always is; else an escape byte
// and four bytes, below or above every small one.
void appendExponent(std::string& key, std::int64_t exponent)
{
    constexpr std::int64_t small = 60;
    if (exponent >= -small && exponent <= small) {
        key += static_cast<char>(0x80 + exponent);
        return;
    }
    key += static_cast<char>(exponent < 0 ? 0x10 : 0xF0);
    const auto biased = static_cast<std::uint32_t>(exponent + 0x80000000LL);
    for (int shift = 24; shift >= 0; shift -= 8)
        key += static_cast<char>((biased >> shift) & 0xFFU);
}

// value = 0.digits x 10^exponent, the digits without leading or trailing zeros, two to a byte
// (1 + their value; a last odd digit as if a zero followed), so that the first bytes of a key
// tell most numbers apart. A negative number's bytes are inverted and end in a byte above all
// of them: there the shorter run of digits is the larger number.
std::string encodeNumber(bool negative, const std::string& whole, const std::string& fraction)
{
    std::string all = whole + fraction;
    std::int64_t exponent = static_cast<std::int64_t>(whole.size());
    const std::size_t first = all.find_first_not_of('0');
    if (first == std::string::npos)
        return std::string(1, '\x80'); // zero, whatever its sign
    exponent -= static_cast<std::int64_t>(first);
    const std::size_t last = all.find_last_not_of('0');
    std::string key(1, negative ? '\x40' : '\xC0');
    appendExponent(key, exponent);
    for (std::size_t i = first; i <= last; i += 2) {
        const int high = all[i] - '0';
        const int low = i + 1 <= last ? all[i + 1] - '0' : 0;
        key += static_cast<char>(1 + high * 10 + low);
    }
    if (negative) {
        for (std::size_t i = 1; i < key.size(); ++i)
            key[i] = static_cast<char>(0xFF - static_cast<unsigned char>(key[i]));
        key += '\xFF';
    }
    return key;
}

// "de_DE.UTF-8@euro" -> "de_DE"; C and POSIX -> "" (the root locale).
std::string baseName(const std::string& locale)
{
    std::string name = locale.substr(0, locale.find_first_of(".@"));
    return name == "C" || name == "POSIX" ? std::string() : name;
}

icu::Locale icuLocale(const std::string& locale)
{
    const std::string name = baseName(locale);
    return name.empty() ? icu::Locale::getRoot() : icu::Locale(name.c_str());
}

std::string utf8(const icu::UnicodeString& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

NumberSeparators separatorsOf(const std::string& locale)
{
    NumberSeparators s;
    UErrorCode status = U_ZERO_ERROR;
    const icu::DecimalFormatSymbols symbols(icuLocale(locale), status);
    if (U_FAILURE(status))
        return s;
    s.decimal = utf8(symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
    s.group = utf8(symbols.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol));
    return s;
}

std::unique_ptr<icu::Collator> collatorFor(const std::string& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icuLocale(locale), status));
    if (U_FAILURE(status) || !c) {
        status = U_ZERO_ERROR;
        c.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    }
    // "item2" before "item10"; "a" and "A" equal, "a" and "á" not.
    c->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    c->setStrength(icu::Collator::SECONDARY);
    return c;
}

// Numbers, texts and empty cells, in ascending order; descending swaps the first two.
enum Rank : std::uint64_t { NumberRank = 0, TextRank = 1, EmptyRank = 2 };

// Each record's key once: its rank and the bytes that order it within the rank.
struct Keys {
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> starts; // record i's bytes: [starts[i], starts[i + 1])
    std::vector<std::uint64_t> prefixes;
};

struct KeyMaker {
    const CellStore& table;
    int column;
    bool descending;
    const NumberSeparators& separators;
    std::unique_ptr<icu::Collator> collator;
    std::vector<UChar> utf16Buffer;

    // The text in UTF-16 for the collator; plain ASCII, the usual case, copied byte by byte.
    const UChar* utf16(std::string_view text, int32_t& length)
    {
        utf16Buffer.resize(text.size() + 1);
        bool ascii = true;
        for (std::size_t i = 0; i < text.size(); ++i) {
            ascii = ascii && static_cast<unsigned char>(text[i]) < 0x80;
            utf16Buffer[i] = static_cast<UChar>(static_cast<unsigned char>(text[i]));
        }
        length = static_cast<int32_t>(text.size());
        if (!ascii) {
            UErrorCode status = U_ZERO_ERROR;
            u_strFromUTF8WithSub(utf16Buffer.data(), static_cast<int32_t>(utf16Buffer.size()), &length, text.data(),
                                 static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
            if (U_FAILURE(status))
                length = 0;
        }
        return utf16Buffer.data();
    }

    std::string_view text(int line) const
    {
        std::string_view found;
        // Read without the store's cursor, so that two threads may read at once.
        table.forEachCell(line, [&](int c, const CellView& v) {
            if (c < column)
                return true;
            found = v.Text;
            return false;
        });
        return found;
    }

    // Appends the record's key bytes to `keys`; returns its rank.
    Rank append(int line, Keys& keys)
    {
        const std::string_view t = text(line);
        if (t.empty())
            return EmptyRank;
        if (const auto number = numberKey(t, separators)) {
            keys.bytes.insert(keys.bytes.end(), number->begin(), number->end());
            return NumberRank;
        }
        int32_t length = 0;
        const UChar* u = utf16(t, length);
        // Written straight after the keys so far: most keys take well under 64 bytes.
        const std::size_t start = keys.bytes.size();
        keys.bytes.resize(start + 64);
        int size = collator->getSortKey(u, length, keys.bytes.data() + start, 64);
        if (size > 64) {
            keys.bytes.resize(start + static_cast<std::size_t>(size));
            size = collator->getSortKey(u, length, keys.bytes.data() + start, size);
        }
        keys.bytes.resize(start + static_cast<std::size_t>(size));
        return TextRank;
    }

    // Keys of records first..last into `keys`, their starts relative to its bytes.
    void make(int first, int last, Keys& keys, const RecordSorter::Progress& progress, int total)
    {
        const auto count = static_cast<std::size_t>(std::max(0, last - first + 1));
        keys.bytes.reserve(count * 24);
        keys.starts.reserve(count + 1);
        keys.prefixes.reserve(count);
        keys.starts.push_back(keys.bytes.size());
        for (int line = first; line <= last; ++line) {
            const std::size_t start = keys.bytes.size();
            const Rank rank = append(line, keys);
            keys.starts.push_back(keys.bytes.size());
            keys.prefixes.push_back(prefix(rank, keys.bytes.data() + start, keys.bytes.size() - start));
            if (progress && (line - first) % 16384 == 16383)
                progress(2 * (line - first), total);
        }
    }

    // The rank and the first seven key bytes in one number, so that most comparisons are one;
    // inverted for a descending sort, whose ranks are numbers and texts swapped.
    std::uint64_t prefix(Rank rank, const std::uint8_t* key, std::size_t size) const
    {
        std::uint64_t bytes = 0;
        for (std::size_t i = 0; i < 7; ++i)
            bytes = (bytes << 8U) | (i < size ? key[i] : 0U);
        std::uint64_t r = rank;
        if (descending && rank != EmptyRank) {
            r = rank == NumberRank ? TextRank : NumberRank;
            bytes = ~bytes & 0x00FFFFFFFFFFFFFFULL;
        }
        return (r << 56U) | bytes;
    }
};

struct Entry {
    std::uint64_t prefix;
    std::uint32_t record; // from 0
};

constexpr int kParallelFrom = 8192;

// The keys of the records in two halves, made at once on two threads when there are many.
struct KeyHalves {
    std::array<Keys, 2> halves;
    std::uint32_t split = 0; // the first record (from 0) of the second half

    std::uint64_t prefix(std::uint32_t record) const
    {
        return record < split ? halves[0].prefixes[record] : halves[1].prefixes[record - split];
    }
    int compare(std::uint32_t a, std::uint32_t b) const
    {
        const auto [ka, la] = key(a);
        const auto [kb, lb] = key(b);
        const int c = std::memcmp(ka, kb, std::min(la, lb));
        return c != 0 ? c : (la < lb ? -1 : (la > lb ? 1 : 0));
    }

  private:
    std::pair<const std::uint8_t*, std::size_t> key(std::uint32_t record) const
    {
        const Keys& k = record < split ? halves[0] : halves[1];
        const std::size_t i = record < split ? record : record - split;
        return {k.bytes.data() + k.starts[i], k.starts[i + 1] - k.starts[i]};
    }
};

KeyHalves makeKeys(const CellStore& table, int column, bool descending, const NumberSeparators& separators,
                   const icu::Collator& collator, const RecordSorter::Progress& progress)
{
    const int n = table.listCount();
    const int half = n >= kParallelFrom ? n / 2 : n;
    const auto maker = [&] {
        return KeyMaker{table, column, descending, separators, std::unique_ptr<icu::Collator>(collator.clone()), {}};
    };
    KeyHalves keys;
    keys.split = static_cast<std::uint32_t>(half);
    std::thread other;
    if (half < n)
        other = std::thread([&] { maker().make(half + 1, n, keys.halves[1], {}, n); });
    maker().make(1, half, keys.halves[0], progress, n);
    if (other.joinable())
        other.join();
    return keys;
}

// The records in order, each half sorted on a thread of its own and the two merged.
std::vector<Entry> sortedEntries(const KeyHalves& keys, int n, bool descending)
{
    // The record's own number breaks ties, so that equal keys keep their order either way.
    const auto less = [&](const Entry& a, const Entry& b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        if ((a.prefix >> 56U) != EmptyRank) {
            const int c = keys.compare(a.record, b.record);
            if (c != 0)
                return descending ? c > 0 : c < 0;
        }
        return a.record < b.record;
    };
    std::vector<Entry> entries(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i] = {keys.prefix(static_cast<std::uint32_t>(i)), static_cast<std::uint32_t>(i)};
    const auto middle = entries.begin() + (n >= kParallelFrom ? n / 2 : n);
    if (middle == entries.end()) {
        std::sort(entries.begin(), entries.end(), less);
        return entries;
    }
    std::thread other([&] { std::sort(middle, entries.end(), less); });
    std::sort(entries.begin(), middle, less);
    other.join();
    std::vector<Entry> merged(entries.size());
    std::merge(entries.begin(), middle, middle, entries.end(), merged.begin(), less);
    return merged;
}

} // namespace

std::optional<std::string> numberKey(std::string_view text, const NumberSeparators& separators)
{
    text = trimmed(text);
    std::size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        ++at;
    const auto whole = wholeDigits(text, at, separators.group);
    if (!whole)
        return std::nullopt;
    std::string fraction;
    if (textrules::standsAt(text, at, separators.decimal)) {
        at += separators.decimal.size();
        while (at < text.size() && isDigit(text[at]))
            fraction += text[at++];
        if (fraction.empty())
            return std::nullopt;
    }
    if (at != text.size())
        return std::nullopt;
    return encodeNumber(negative, *whole, fraction);
}

std::string environmentLocale(const char* category)
{
    for (const char* name : {"LC_ALL", category, "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return value;
    }
    return {};
}

RecordSorter::RecordSorter(const std::string& collation, const std::string& numbers)
    : collator_(collatorFor(collation)), separators_(separatorsOf(numbers))
{
}

RecordSorter RecordSorter::fromEnvironment()
{
    return RecordSorter(environmentLocale("LC_COLLATE"), environmentLocale("LC_NUMERIC"));
}

RecordSorter::~RecordSorter() = default;
RecordSorter::RecordSorter(RecordSorter&&) noexcept = default;
RecordSorter& RecordSorter::operator=(RecordSorter&&) noexcept = default;

std::vector<int> RecordSorter::order(const CellStore& table, int column, bool descending,
                                     const Progress& progress) const
{
    const int n = table.listCount();
    if (progress)
        progress(0, n);
    const KeyHalves keys = makeKeys(table, column, descending, separators_, *collator_, progress);
    const std::vector<Entry> entries = sortedEntries(keys, n, descending);
    std::vector<int> result(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        result[i] = static_cast<int>(entries[i].record) + 1;
    if (progress)
        progress(n, n);
    return result;
}

std::vector<int> RecordSorter::sort(CellStore& table, int column, bool descending, const Progress& progress) const
{
    std::vector<int> o = order(table, column, descending, progress);
    table.reorderRecords(o);
    return o;
}

std::vector<int> inverseOrder(const std::vector<int>& order)
{
    std::vector<int> inverse(order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        inverse[static_cast<std::size_t>(order[i] - 1)] = static_cast<int>(i) + 1;
    return inverse;
}

} // namespace recordorder
