#include "exchange/csvquoting.h"

#include "table/computablenumber.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace csv {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool startsWithIgnoringCase(std::string_view text, std::string_view lowerStart)
{
    if (text.size() < lowerStart.size())
        return false;
    for (std::size_t i = 0; i < lowerStart.size(); ++i) {
        if (static_cast<char>(text[i] | 0x20) != lowerStart[i])
            return false;
    }
    return true;
}

// "12:30 pm" is a time as much as "12:30".
std::string_view withoutClockSuffix(std::string_view text)
{
    if (text.size() < 3)
        return text;
    const std::string_view suffix = text.substr(text.size() - 2);
    if (!startsWithIgnoringCase(suffix, "am") && !startsWithIgnoringCase(suffix, "pm"))
        return text;
    text.remove_suffix(2);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

enum class CharacterKind : unsigned char { Other, Digit, InNumber, Breaking };

// What each byte can be in a field: a digit, a character of a number, date or time, a quote or
// line break (always quoted), or anything else.
constexpr std::array<CharacterKind, 256> kindsOfCharacters()
{
    std::array<CharacterKind, 256> kinds{};
    for (char c = '0'; c <= '9'; ++c)
        kinds[static_cast<unsigned char>(c)] = CharacterKind::Digit;
    for (const char c : std::string_view("+-.,:/%() $eE"))
        kinds[static_cast<unsigned char>(c)] = CharacterKind::InNumber;
    for (const char c : std::string_view("\"\r\n"))
        kinds[static_cast<unsigned char>(c)] = CharacterKind::Breaking;
    return kinds;
}

constexpr std::array<CharacterKind, 256> kKinds = kindsOfCharacters();

bool holdsAnyOf(std::string_view text, std::string_view characters)
{
    return text.find_first_of(characters) != std::string_view::npos;
}

} // namespace

bool looksLikeANumber(std::string_view text)
{
    const std::string_view body = withoutClockSuffix(text);
    bool digit = false;
    bool exponent = false;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (isDigit(c)) {
            digit = true;
        } else if (c == 'e' || c == 'E') {
            if (exponent || i == 0 || !isDigit(body[i - 1]) || i + 1 == body.size())
                return false;
            exponent = true;
        } else if (c == '\0' || std::strchr("+-.,:/%() $", c) == nullptr) {
            return false;
        }
    }
    return digit && !isPlainNumberText(text);
}

bool needsQuotes(std::string_view text, const QuotingContext& context)
{
    if (text.empty())
        return context.columns == 1;
    // One pass tells the common fields apart: digits alone, or no number at all.
    bool digitsOnly = true;
    bool numberCharacters = true;
    for (const char c : text) {
        const CharacterKind kind = kKinds[static_cast<unsigned char>(c)];
        if (kind == CharacterKind::Breaking || c == context.delimiter)
            return true;
        if (kind != CharacterKind::Digit) {
            digitsOnly = false;
            numberCharacters = numberCharacters && kind == CharacterKind::InNumber;
        }
    }
    if (text.front() == ' ' || text.back() == ' ')
        return true;
    if (context.firstLine &&
        (holdsAnyOf(text, ",;\t") || startsWithIgnoringCase(text, "sep=") || text.starts_with("\xEF\xBB\xBF")))
        return true;
    if (context.delimiter == '\t' && context.columns == 1 && holdsAnyOf(text, ",;"))
        return true;
    if (digitsOnly)
        return (text.size() > 1 && text.front() == '0') || text.size() > 15;
    if (!numberCharacters && withoutClockSuffix(text).size() == text.size())
        return false;
    return looksLikeANumber(text);
}

void appendField(std::string& out, std::string_view text, const QuotingContext& context)
{
    if (!needsQuotes(text, context)) {
        out += text;
        return;
    }
    out += '"';
    for (std::size_t from = 0;;) {
        const std::size_t quote = text.find('"', from);
        out.append(text.substr(from, quote == std::string_view::npos ? std::string_view::npos : quote + 1 - from));
        if (quote == std::string_view::npos)
            break;
        out += '"';
        from = quote + 1;
    }
    out += '"';
}

} // namespace csv
