#include "excel/xlsxtext.h"

#include "table/textcodec.h"

namespace excel {

namespace {

constexpr std::size_t kEscapeLength = 7; // "_xHHHH_"

unsigned codeAt(std::string_view text, std::size_t at)
{
    unsigned code = 0;
    for (std::size_t k = at + 2; k < at + 6; ++k)
        code = code * 16 + static_cast<unsigned>(hexDigit(text[k]));
    return code;
}

} // namespace

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool escapeStartsAt(std::string_view text, std::size_t at)
{
    if (at + kEscapeLength > text.size() || text[at] != '_' || text[at + 1] != 'x' || text[at + 6] != '_')
        return false;
    for (std::size_t k = at + 2; k < at + 6; ++k) {
        if (hexDigit(text[k]) < 0)
            return false;
    }
    return true;
}

std::string escapeLiteralEscapes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (escapeStartsAt(text, i))
            out += "_x005F";
        if (text.substr(i, 2) == "\xEF\xBF" && i + 2 < text.size() &&
            (text[i + 2] == '\xBE' || text[i + 2] == '\xBF')) {
            out += text[i + 2] == '\xBE' ? "_xFFFE_" : "_xFFFF_";
            i += 2;
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

bool needsEscapes(std::string_view text)
{
    return text.find("_x") != std::string_view::npos || text.find("\xEF\xBF\xBE") != std::string_view::npos ||
           text.find("\xEF\xBF\xBF") != std::string_view::npos;
}

std::string unescapeText(std::string_view text)
{
    if (text.find("_x") == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (escapeStartsAt(text, i)) {
            dbfile::appendUtf8(out, codeAt(text, i));
            i += kEscapeLength;
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

} // namespace excel
