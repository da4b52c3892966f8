#pragma once

#include <string>
#include <string_view>

// Workbook texts carry characters XML cannot hold as "_xHHHH_": a lower-case x and four hex
// digits of either case. Excel, LibreOffice and our reader turn every such sequence back into
// its character, so a text that holds one literally is written with its "_" escaped as
// "_x005F_" ("_x000D_" becomes "_x005F_x000D_").
namespace excel {

// The value of a hex digit of either case; -1 for any other character.
int hexDigit(char c);

// True when "_xHHHH_" starts at `at`.
bool escapeStartsAt(std::string_view text, std::size_t at);

// The text as written: the "_" of every literal "_xHHHH_", overlapping ones included, as
// "_x005F_", and U+FFFE and U+FFFF, which XML cannot hold, as "_xFFFE_" and "_xFFFF_". The
// control characters XML cannot hold are left to the writing library.
std::string escapeLiteralEscapes(std::string_view text);

// The text as written turned back: every "_xHHHH_", left to right, becomes its character.
std::string unescapeText(std::string_view text);

// True when the text needs escapeLiteralEscapes.
bool needsEscapes(std::string_view text);

} // namespace excel
