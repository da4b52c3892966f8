#pragma once

#include "table/cell.h"
#include "table/computablenumber.h"
#include "table/textcodec.h"
#include "table/textrules.h"

#include <sqlite3.h>

#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

// Values of a database as cells hold them, shared by both readers. Inline: they run for every
// cell read.
namespace sqlitetable {

// ASCII without a line break: most texts, fit for a cell as they are. One pass over a short
// text costs less than the library calls that say the same; it has no early way out, so that
// it runs without a branch per byte.
inline bool isPlainAscii(std::string_view text)
{
    unsigned char any = 0;
    bool lineBreak = false;
    for (const char c : text) {
        any |= static_cast<unsigned char>(c);
        lineBreak |= c == '\n' || c == '\r';
    }
    return any < 0x80 && !lineBreak;
}

// The shortest text that reads back as the same real ("0.1", "3.168876517273149e-11", "1e+20").
inline std::string_view shortestText(double value, char (&buffer)[40])
{
    return {buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr};
}

// A value as a cell shows it; nothing for a BLOB. The text lasts until the statement moves on
// or `scratch` changes. `plain` tells whether it is ASCII without a line break, which every
// number is. Read through the column's value: one library call per cell takes the statement's
// lock, where sqlite3_column_type, _text and _bytes would take it three times.
inline std::optional<std::string_view> valueText(sqlite3_stmt* s, int column, std::string& scratch, bool& plain)
{
    sqlite3_value* value = sqlite3_column_value(s, column);
    char buffer[40];
    plain = true;
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        return std::string_view();
    case SQLITE_INTEGER: {
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, sqlite3_value_int64(value)).ptr;
        return scratch.assign(buffer, end);
    }
    case SQLITE_FLOAT:
        return scratch.assign(shortestText(sqlite3_value_double(value), buffer));
    case SQLITE_BLOB:
        return std::nullopt;
    default: {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value));
        const std::string_view text(bytes, static_cast<std::size_t>(sqlite3_value_bytes(value)));
        // A NUL inside a text is refused as a BLOB is (see refusalAt).
        if (std::memchr(text.data(), '\0', text.size()) != nullptr)
            return std::nullopt;
        plain = isPlainAscii(text);
        if (plain || dbfile::isValidUtf8(text))
            return text;
        return scratch = dbfile::fromWindows1252(text);
    }
    }
}

// A value's text as a cell keeps it: most as they are, the rest with their line breaks made
// the cell's and cut to the cell limit (into `scratch`, counted in `shortened`).
inline std::string_view cellText(std::string_view text, bool plain, std::string& scratch, int& shortened)
{
    if (text.size() <= textrules::MaxCellTextBytes && (plain || !textrules::hasLineBreak(text)))
        return text;
    bool cut = false;
    scratch = textrules::cellTextFrom(text, cut);
    shortened += cut ? 1 : 0;
    return scratch;
}

// Why the value in column `column` of the current row, for which valueText gave nothing, is
// refused: a BLOB, or a text with a NUL character in it.
inline std::string refusalAt(sqlite3_stmt* s, int column, int record, const std::string& caption)
{
    const bool blob = sqlite3_column_type(s, column) == SQLITE_BLOB;
    return "record " + std::to_string(record) + (blob ? " holds binary data (a BLOB)" : " holds a NUL character") +
           " in column " + caption + ", which a table cannot hold";
}

// A format of our layout: a row of qel_formats.
struct Format {
    int record;
    int column;
    bool bold, italic, underline;
    Colour colour;
    std::optional<std::string> text; // the number's text as typed, where its value's differs
};

// The format in the current row of SELECT record, col, bold, italic, underline, colour, text.
inline Format formatAt(sqlite3_stmt* f)
{
    const auto flag = [&](int i) { return sqlite3_column_int(f, i) != 0; };
    Format format{sqlite3_column_int(f, 0),
                  sqlite3_column_int(f, 1),
                  flag(2),
                  flag(3),
                  flag(4),
                  static_cast<Colour>(sqlite3_column_int64(f, 5)),
                  std::nullopt};
    if (sqlite3_column_type(f, 6) == SQLITE_TEXT)
        format.text = std::string(reinterpret_cast<const char*>(sqlite3_column_text(f, 6)),
                                  static_cast<std::size_t>(sqlite3_column_bytes(f, 6)));
    return format;
}

// The text a number was typed as, when the value in column `column` of the current row is still
// that number (another program may have changed it since): else nothing.
inline std::optional<std::string_view> typedText(sqlite3_stmt* s, int column, const Format& format)
{
    if (!format.text)
        return std::nullopt;
    sqlite3_value* value = sqlite3_column_value(s, column);
    const int type = sqlite3_value_type(value);
    const std::optional<ComputableNumber> typed = computableNumber(*format.text);
    if ((type != SQLITE_INTEGER && type != SQLITE_FLOAT) || !typed || typed->value != sqlite3_value_double(value))
        return std::nullopt;
    return std::string_view(*format.text);
}

// The columns a select of qel_formats names: files written before the typed texts have none.
inline std::string formatColumns(bool hasTexts)
{
    return std::string("record, col, bold, italic, underline, colour, ") + (hasTexts ? "text" : "NULL");
}

} // namespace sqlitetable
