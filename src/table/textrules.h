#pragma once

#include <string>
#include <string_view>

// What a cell or a caption may hold, for every path that brings text into a table (typing,
// paste, the text bar, imports, the tool). UTF-8 throughout.
namespace textrules {

constexpr std::size_t MaxColumnNameLength = 15; // characters

// The most text a cell holds, 128 KiB: room for any spreadsheet cell (32,767 UTF-16 units
// take at most 98,301 bytes of UTF-8), small enough that the file reader can refuse a longer
// line as damage and an import can bound what it holds.
constexpr std::size_t MaxCellTextBytes = std::size_t{1} << 17;

// The longest start of `text` of at most `maxBytes` bytes that ends between two UTF-8
// characters, as a byte count.
std::size_t utf8CutPoint(std::string_view text, std::size_t maxBytes);
// Cuts `text` to MaxCellTextBytes between two characters; true when it had to.
bool cutToCellLimit(std::string& text);

// A typed column name cut to its first 15 characters.
std::string columnNameFrom(std::string_view answer);

// A cell is one line of the database file: it holds no line break (CR or LF).
bool hasLineBreak(std::string_view text);
// Text from elsewhere as a cell holds it: line breaks at either end are taken out and each
// run of line breaks inside becomes one space, so that words stay apart; then it is cut to
// MaxCellTextBytes.
std::string cellTextFrom(std::string_view text);
// The same, telling whether the text had to be cut.
std::string cellTextFrom(std::string_view text, bool& shortened);

// A caption holds no line break and no "|", the header line's separator.
bool isAllowedCaption(std::string_view caption);
// Text from elsewhere as a caption: line breaks as in a cell, and each "|" becomes the
// broken bar "¦", which looks alike and fits every file encoding.
std::string captionFrom(std::string_view text);
std::string captionFrom(std::string_view text, bool& shortened);

// The character tests of number spellings: blanks around a number, ASCII digits, and a
// separator standing at `at` (an empty separator never stands anywhere).
inline bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}
inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
inline bool standsAt(std::string_view text, std::size_t at, std::string_view part)
{
    return !part.empty() && text.substr(at, part.size()) == part;
}

} // namespace textrules
