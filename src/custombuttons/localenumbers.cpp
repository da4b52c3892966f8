#include "custombuttons/localenumbers.h"

#include "table/textrules.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace custombuttons {

namespace {

using textrules::isBlank;
using textrules::isDigit;

// The decimal exponent of a number in from_chars' spelling, roughly: enough to tell an
// overflow (positive) from an underflow.
long magnitude(std::string_view spelled)
{
    long exponent = 0;
    const std::size_t e = spelled.find('e');
    if (e != std::string_view::npos) {
        const std::string_view digits = spelled.substr(e + 1);
        const bool minus = !digits.empty() && digits[0] == '-';
        for (char c : digits) {
            if (isDigit(c) && exponent < 100000)
                exponent = exponent * 10 + (c - '0');
        }
        exponent = minus ? -exponent : exponent;
        spelled = spelled.substr(0, e);
    }
    long whole = 0;
    bool seen = false;
    long leadingZeros = 0;
    bool fraction = false;
    for (char c : spelled) {
        if (c == '.') {
            fraction = true;
        } else if (isDigit(c)) {
            if (c != '0')
                seen = true;
            if (!fraction && seen)
                ++whole;
            else if (fraction && !seen)
                ++leadingZeros;
        }
    }
    return (whole > 0 ? whole : -leadingZeros) + exponent;
}

template <typename T> std::optional<T> position(std::string_view field, const NumberSeparators& locale)
{
    const std::optional<double> value = parseNumber(field, locale);
    if (!value)
        return std::nullopt;
    // The current rounding mode is to nearest, ties to even.
    const double whole = std::nearbyint(*value);
    if (!(whole >= static_cast<double>(std::numeric_limits<T>::min()) &&
          whole <= static_cast<double>(std::numeric_limits<T>::max())))
        return std::nullopt;
    return static_cast<T>(whole);
}

} // namespace

std::optional<double> parseNumber(std::string_view text, const NumberSeparators& locale)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    text = text.substr(begin, end - begin);

    // Whole numbers of up to 15 digits, the commonest cells, are exact in a double as they are.
    if (!text.empty() && text.size() <= 16) {
        const bool sign = text[0] == '-' || text[0] == '+';
        std::size_t j = sign ? 1 : 0;
        if (j < text.size() && text.size() - j <= 15) {
            std::uint64_t whole = 0;
            for (; j < text.size() && isDigit(text[j]); ++j)
                whole = whole * 10 + static_cast<std::uint64_t>(text[j] - '0');
            if (j == text.size() && (sign ? text.size() > 1 : true)) {
                const double value = static_cast<double>(whole);
                return text[0] == '-' ? -value : value;
            }
        }
    }

    // Checked against the form first, then handed to from_chars in its own spelling.
    char small[64];
    std::string large;
    std::size_t used = 0;
    const bool plain = locale.decimal == "." && text.size() < sizeof small;
    const auto put = [&](char c) {
        if (used < sizeof small)
            small[used] = c;
        else {
            if (large.empty())
                large.assign(small, used);
            large.push_back(c);
        }
        ++used;
    };

    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (negative)
        put('-');
    int digits = 0;
    bool grouped = false;
    while (i < text.size()) {
        if (isDigit(text[i])) {
            put(text[i++]);
            ++digits;
        } else if (digits > 0 && !textrules::standsAt(text, i, locale.decimal) &&
                   textrules::standsAt(text, i, locale.group) && i + locale.group.size() < text.size() &&
                   isDigit(text[i + locale.group.size()])) {
            i += locale.group.size();
            grouped = true;
        } else {
            break;
        }
    }
    if (textrules::standsAt(text, i, locale.decimal)) {
        i += locale.decimal.size();
        put('.');
        while (i < text.size() && isDigit(text[i])) {
            put(text[i++]);
            ++digits;
        }
    }
    if (digits == 0)
        return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        put('e');
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            put(text[i++]);
        int exponentDigits = 0;
        while (i < text.size() && isDigit(text[i])) {
            put(text[i++]);
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return std::nullopt;
    }
    if (i != text.size())
        return std::nullopt;

    double value = 0;
    std::from_chars_result r{};
    if (plain && !grouped) {
        // The text itself is in from_chars' spelling, less a leading '+'.
        const std::size_t from = !text.empty() && text[0] == '+' ? 1 : 0;
        r = std::from_chars(text.data() + from, text.data() + text.size(), value);
    } else if (used <= sizeof small) {
        r = std::from_chars(small, small + used, value);
    } else {
        r = std::from_chars(large.data(), large.data() + large.size(), value);
    }
    if (r.ec == std::errc::result_out_of_range) {
        // Past the double range the system's parser gives no number; tiny values read as 0.
        const std::string_view spelled = used <= sizeof small ? std::string_view(small, used) : large;
        if (magnitude(spelled) > 0)
            return std::nullopt;
        return negative ? -0.0 : 0.0;
    }
    if (r.ec != std::errc())
        return std::nullopt;
    return value;
}

std::string resultText(double value, const NumberSeparators& locale)
{
    if (!std::isfinite(value))
        return {};
    if (value == 0)
        return "0";
    // 15 significant digits: d.dddddddddddddde+XX
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", value);
    std::string_view s(buf);
    std::string out;
    if (s.front() == '-') {
        out.push_back('-');
        s.remove_prefix(1);
    }
    std::string digits;
    digits.push_back(s[0]);
    std::size_t i = 2; // past "d."
    while (i < s.size() && isDigit(s[i]))
        digits.push_back(s[i++]);
    const int exponent = std::atoi(std::string(s.substr(i + 1)).c_str());
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    if (exponent >= 15 || exponent < -5) {
        out.push_back(digits[0]);
        if (digits.size() > 1)
            out += locale.decimal + digits.substr(1);
        char e[16];
        std::snprintf(e, sizeof e, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        return out + e;
    }
    if (exponent >= 0) {
        const auto whole = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= whole)
            return out + digits + std::string(whole - digits.size(), '0');
        return out + digits.substr(0, whole) + locale.decimal + digits.substr(whole);
    }
    return out + "0" + locale.decimal + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
}

std::optional<std::int32_t> recordPosition(std::string_view field, const NumberSeparators& locale)
{
    return position<std::int32_t>(field, locale);
}

std::optional<std::int16_t> columnPosition(std::string_view field, const NumberSeparators& locale)
{
    return position<std::int16_t>(field, locale);
}

} // namespace custombuttons
