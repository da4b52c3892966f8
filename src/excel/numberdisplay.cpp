#include "excel/numberdisplay.h"

#include "table/computablenumber.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace excel {

std::string generalNumber(double value)
{
    if (!std::isfinite(value))
        return "#NUM!";
    if (value == 0)
        return "0";
    char buffer[64];
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e15 || magnitude < 1e-9) {
        std::snprintf(buffer, sizeof buffer, "%.14E", value);
        // Mantissa without trailing zeros, exponent as "E+20" / "E-10".
        std::string text = buffer;
        const std::size_t e = text.find('E');
        std::string mantissa = text.substr(0, e);
        if (mantissa.find('.') != std::string::npos) {
            while (mantissa.back() == '0')
                mantissa.pop_back();
            if (mantissa.back() == '.')
                mantissa.pop_back();
        }
        const int exponent = std::atoi(text.c_str() + e + 1);
        return mantissa + (exponent < 0 ? "E-" : "E+") + std::to_string(std::abs(exponent));
    }
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    std::string text = buffer;
    if (text.find('e') != std::string::npos) { // %g chose the exponent form for a small fraction
        std::snprintf(buffer, sizeof buffer, "%.20f", value);
        text = buffer;
        // Keep 15 significant digits.
        std::size_t firstDigit = text.find_first_of("123456789");
        if (firstDigit != std::string::npos && text.size() > firstDigit + 15)
            text.resize(firstDigit + 15);
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (!text.empty() && text.back() == '.')
            text.pop_back();
    }
    return text;
}

std::optional<double> plainNumber(std::string_view text)
{
    if (!isPlainNumberText(text))
        return std::nullopt;
    // from_chars reads "." whatever the locale says.
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    // A tiny or a huge number is shown with an exponent, and "-0" as "0": those stay texts.
    if (generalNumber(value) != text)
        return std::nullopt;
    return value;
}

std::string_view builtinDateCode(int numFmtId)
{
    switch (numFmtId) {
    case 14:
        return "m/d/yyyy";
    case 15:
        return "d-mmm-yy";
    case 16:
        return "d-mmm";
    case 17:
        return "mmm-yy";
    case 18:
        return "h:mm AM/PM";
    case 19:
        return "h:mm:ss AM/PM";
    case 20:
        return "h:mm";
    case 21:
        return "h:mm:ss";
    case 22:
        return "m/d/yyyy h:mm";
    case 45:
        return "mm:ss";
    case 46:
        return "[h]:mm:ss";
    case 47:
        return "mm:ss.0";
    default:
        return {};
    }
}

bool isDateFormat(int numFmtId, std::string_view code)
{
    if (!builtinDateCode(numFmtId).empty())
        return true;
    if (code.empty())
        return false;
    // Letters of dates and times outside quoted text, escapes and [colour]/[$-409] brackets.
    bool inQuote = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') {
            inQuote = !inQuote;
            continue;
        }
        if (inQuote)
            continue;
        if (c == '\\' || c == '_' || c == '*') {
            ++i;
            continue;
        }
        if (c == '[') {
            const std::size_t close = code.find(']', i);
            if (close == std::string_view::npos)
                return false;
            const std::string_view inside = code.substr(i + 1, close - i - 1);
            if (!inside.empty() && (inside[0] == 'h' || inside[0] == 'H' || inside[0] == 'm' || inside[0] == 'M' ||
                                    inside[0] == 's' || inside[0] == 'S'))
                return true; // elapsed time
            i = close;
            continue;
        }
        if (c == ';')
            return false; // only the first section decides
        const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (l == 'd' || l == 'm' || l == 'y' || l == 'h' || l == 's')
            return true;
        if (l == 'g' && code.substr(i).size() >= 7) // "General"
            return false;
    }
    return false;
}

namespace {

struct DateParts {
    int year, month, day, hour, minute, second;
    int millisecond; // the second's fraction, rounded to the digits the format shows
    int weekday;     // 0 = Sunday
    double totalHours;
};

// Excel shows at most three digits of a second's fraction.
constexpr int kMostFractionDigits = 3;

// How many digits of a second's fraction the format shows: the zeros after its point
// ("ss.00": 2), outside quoted text, escapes and brackets.
int fractionDigits(std::string_view lower)
{
    for (std::size_t i = 0; i < lower.size(); ++i) {
        const char c = lower[i];
        if (c == '"' || c == '[') {
            i = lower.find(c == '"' ? '"' : ']', i + 1);
            if (i == std::string_view::npos)
                return 0;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;
        } else if (c == '.') {
            int zeros = 0;
            while (i + 1 + zeros < lower.size() && lower[i + 1 + zeros] == '0')
                ++zeros;
            if (zeros > 0)
                return std::min(zeros, kMostFractionDigits);
        }
    }
    return 0;
}

// Milliseconds as shown with `digits` of a second's fraction: rounded to those digits,
// carrying into the seconds; without any, the part of a second is cut, as spreadsheets
// show a time.
long long shownMilliseconds(long long ms, int digits)
{
    if (digits <= 0)
        return ms / 1000 * 1000;
    long long unit = 1;
    for (int d = digits; d < kMostFractionDigits; ++d)
        unit *= 10;
    return (ms + unit / 2) / unit * unit;
}

// Days since 1970-01-01 to a civil date (Howard Hinnant's algorithm).
void civilFromDays(long long z, int& y, int& m, int& d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

DateParts partsOf(double serial, bool date1904, int digits)
{
    DateParts p{};
    // Whole milliseconds first, the finest a spreadsheet keeps: 13:45:30 worked out in
    // floating point must not fall a hair short of its second.
    const long long ms = shownMilliseconds(std::llround(serial * 86400000.0), digits);
    const long long seconds = ms / 1000;
    p.millisecond = static_cast<int>(ms % 1000);
    long long days = seconds / 86400;
    long long secondOfDay = seconds % 86400;
    p.totalHours = static_cast<double>(seconds) / 3600.0;
    p.hour = static_cast<int>(secondOfDay / 3600);
    p.minute = static_cast<int>(secondOfDay / 60 % 60);
    p.second = static_cast<int>(secondOfDay % 60);
    if (date1904) {
        days += 1462;
    } else if (days == 60) {
        // The 1900 system counts a 29 February 1900 that never was.
        p.year = 1900;
        p.month = 2;
        p.day = 29;
        p.weekday = 3;
        return p;
    } else if (days < 60) {
        ++days;
    }
    // Serial 25569 is 1970-01-01 in the 1900 system (after the phantom day).
    const long long unixDays = days - 25569;
    civilFromDays(unixDays, p.year, p.month, p.day);
    p.weekday = static_cast<int>(((unixDays % 7) + 7 + 4) % 7);
    return p;
}

const std::array<const char*, 12> kMonths = {"January", "February", "March",     "April",   "May",      "June",
                                             "July",    "August",   "September", "October", "November", "December"};
const std::array<const char*, 7> kDays = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

std::string twoDigits(int v)
{
    char b[16];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

} // namespace

std::string formatDate(double serial, std::string_view code, bool date1904)
{
    if (!(serial >= 0 && serial < 2958466))
        return generalNumber(serial);
    // Lower-case copy for matching; the first section only.
    std::string lower;
    bool inQuote = false;
    for (char c : code) {
        if (c == '"')
            inQuote = !inQuote;
        if (c == ';' && !inQuote)
            break;
        lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    const DateParts p = partsOf(serial, date1904, fractionDigits(lower));
    const bool twelveHour = lower.find("am/pm") != std::string::npos || lower.find("a/p") != std::string::npos;
    std::string out;
    bool lastWasHour = false;
    for (std::size_t i = 0; i < lower.size();) {
        const char c = lower[i];
        std::size_t run = 1;
        while (i + run < lower.size() && lower[i + run] == c)
            ++run;
        if (c == '"') {
            const std::size_t close = lower.find('"', i + 1);
            const std::size_t end = close == std::string::npos ? lower.size() : close;
            out.append(code.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        if (c == '\\' && i + 1 < lower.size()) {
            out.push_back(code[i + 1]);
            i += 2;
            continue;
        }
        if (c == '[') {
            const std::size_t close = lower.find(']', i);
            const std::string inside = lower.substr(i + 1, close == std::string::npos ? 0 : close - i - 1);
            if (!inside.empty() && inside[0] == 'h')
                out += std::to_string(static_cast<long long>(p.totalHours)), lastWasHour = true;
            i = close == std::string::npos ? lower.size() : close + 1;
            continue;
        }
        if (lower.compare(i, 5, "am/pm") == 0) {
            out += p.hour < 12 ? "AM" : "PM";
            i += 5;
            continue;
        }
        if (lower.compare(i, 3, "a/p") == 0) {
            out += p.hour < 12 ? "A" : "P";
            i += 3;
            continue;
        }
        switch (c) {
        case 'y':
            out += run <= 2 ? twoDigits(p.year % 100) : std::to_string(p.year);
            break;
        case 'd':
            if (run == 1)
                out += std::to_string(p.day);
            else if (run == 2)
                out += twoDigits(p.day);
            else
                out += run == 3 ? std::string(kDays[static_cast<std::size_t>(p.weekday)]).substr(0, 3)
                                : kDays[static_cast<std::size_t>(p.weekday)];
            break;
        case 'h': {
            int h = p.hour;
            if (twelveHour) {
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            out += run >= 2 ? twoDigits(h) : std::to_string(h);
            lastWasHour = true;
            i += run;
            continue;
        }
        case 'm': {
            // Minutes right after an hour or right before seconds; a month otherwise.
            std::size_t next = i + run;
            while (next < lower.size() && (lower[next] == ':' || lower[next] == ' '))
                ++next;
            const bool minutes = run <= 2 && (lastWasHour || (next < lower.size() && lower[next] == 's'));
            if (minutes)
                out += run == 2 ? twoDigits(p.minute) : std::to_string(p.minute);
            else if (run == 1)
                out += std::to_string(p.month);
            else if (run == 2)
                out += twoDigits(p.month);
            else if (run == 3)
                out += std::string(kMonths[static_cast<std::size_t>(p.month - 1)]).substr(0, 3);
            else if (run == 5)
                out += kMonths[static_cast<std::size_t>(p.month - 1)][0];
            else
                out += kMonths[static_cast<std::size_t>(p.month - 1)];
            break;
        }
        case 's':
            out += run >= 2 ? twoDigits(p.second) : std::to_string(p.second);
            break;
        case '.': {
            // The zeros after the point show the second's fraction, digit by digit; zeros past
            // the third stay zeros.
            out.push_back('.');
            int place = 100;
            while (i + 1 < lower.size() && lower[i + 1] == '0') {
                out.push_back(place > 0 ? static_cast<char>('0' + p.millisecond / place % 10) : '0');
                place /= 10;
                ++i;
            }
            i += 1;
            continue;
        }
        case '@':
        case '_':
        case '*':
            if (c != '@' && i + 1 < lower.size())
                ++i;
            break;
        default:
            out.append(code.substr(i, run));
            i += run;
            continue;
        }
        if (c != 'h')
            lastWasHour = lastWasHour && c != 'd' && c != 'y' && c != 'm';
        i += run;
    }
    return out;
}

} // namespace excel
