#pragma once

#include <charconv>
#include <string_view>
#include <type_traits>

namespace dbfile {

template <typename T> [[gnu::noinline]] bool parseAnyNumber(std::string_view s, T& value)
{
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size();
}

// The whole of `s` as a number (a leading '-' allowed, nothing else around it).
template <typename T> [[gnu::always_inline]] inline bool parseNumber(std::string_view s, T& value)
{
    if (s.empty())
        return false;
    if constexpr (std::is_integral_v<T>) {
        // Short runs of digits, the whole of every cell line's numbers, without from_chars's
        // general path; anything else (signs, overflow) is left to it.
        if (s.size() <= 9 && s.front() != '-') {
            T n = 0;
            for (const char ch : s) {
                const auto digit = static_cast<unsigned>(ch - '0');
                if (digit > 9)
                    return false;
                n = static_cast<T>(n * 10 + static_cast<T>(digit));
            }
            value = n;
            return true;
        }
    }
    return parseAnyNumber(s, value);
}

} // namespace dbfile
