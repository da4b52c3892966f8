#include "mainwindow/editrules.h"

namespace editrules {

namespace {

bool isContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U;
}

} // namespace

std::string columnNameFrom(std::string_view answer)
{
    std::size_t characters = 0;
    for (std::size_t i = 0; i < answer.size(); ++i) {
        if (isContinuationByte(answer[i]))
            continue;
        if (characters == MaxColumnNameLength)
            return std::string(answer.substr(0, i));
        ++characters;
    }
    return std::string(answer);
}

bool isStorableCaption(std::string_view caption)
{
    return caption.find_first_of("|\r\n") == std::string_view::npos;
}

std::string withoutLineBreaks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c != '\r' && c != '\n')
            out += c;
    }
    return out;
}

} // namespace editrules
