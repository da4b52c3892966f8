#pragma once

// The .QEL database file (also the custom button files, with the second key).
//
// Plain layout: text lines, each ended by CR LF, in this order:
//
//   #@#                            password format only: the marker line,
//   <password>                     then the database password ("!Kop#5&R" or empty: none)
//   \\<n>|#||<caption>|<width>||<caption>|<width>...   header: n columns, widths in pixels
//   \\<records>                    the record count
//   <text>#<colour>#<b><u><i>#<column>#<record>        one line per cell with a text,
//                                                      record by record, column by column
//
// A cell line is read from the right, so its text may hold '#'. The colour is a signed
// 32-bit 0x00BBGGRR; the flags are '1' or '0' in the order bold, underlined, italic.
// Empty lines are skipped; a cell line longer than MaxCellLineBytes is damage. Text is
// Windows-1252 when every character fits and the texts that are not UTF-8 as Windows-1252
// bytes outnumber those that are, otherwise the whole file is UTF-8; a reader decides the
// same way, and takes a lone text that is not UTF-8 in a UTF-8 file as Windows-1252.
//
// On disk the file is scrambled: every byte is XORed with a key character. The file is
// cut into chunks of 1 MiB (the last one holds 1 byte to 1 MiB + 1 bytes) and byte a of a
// chunk, counted from 1, takes key character (a mod L) + 1, so the key restarts at every
// chunk. Scrambling is its own inverse; a scrambled file starts with "#@#" scrambled.
//
// An encrypted file starts with the line "QeL encrypted database" instead; it holds the
// plain layout above without the password lines, sealed as sealedfile.h describes.

#include "table/textrules.h"

#include <cstddef>
#include <string_view>

namespace dbfile {

enum class Key {
    Database, // "qv%47!kwTRM3816": .QEL files
    Button,   // "qv%47!kwTRM3816XQ": custom button files
};

inline constexpr std::string_view PasswordMarker = "#@#";
// Stored as the password of a table that has none.
inline constexpr std::string_view NoPasswordSentinel = "!Kop#5&R";
inline constexpr int MaxRecords = 500000;
inline constexpr int MaxColumns = 32;
// The longest cell line a writer makes: the longest cell text and its four numbers.
inline constexpr std::size_t MaxCellLineBytes = textrules::MaxCellTextBytes + 64;

// True when opening a file with this stored password must ask for it.
inline bool needsPassword(std::string_view stored)
{
    return !stored.empty() && stored != NoPasswordSentinel;
}

} // namespace dbfile
