#pragma once

#include <string>
#include <string_view>

// Rules for text the commands put into the table. UTF-8 throughout.
namespace editrules {

constexpr std::size_t MaxColumnNameLength = 15; // characters

// A typed column name cut to its first 15 characters.
std::string columnNameFrom(std::string_view answer);

// False for a caption the database file's header line cannot carry: one with the column
// separator "|" or a line break in it.
bool isStorableCaption(std::string_view caption);

// The text with every line break (CR LF, CR, LF) taken out, as the cell editor does:
// a cell is one line of the database file.
std::string withoutLineBreaks(std::string_view text);

} // namespace editrules
