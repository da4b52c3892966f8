#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

class CellStore;

// CSV files, the one reader and writer for the program's import and for the `qel` tool.
//
// Reading takes what spreadsheets write (the rules of quotes and separators are told in
// exchange/csvtokenizer.h):
//   - an optional UTF-8 byte-order mark, which is no part of the first field;
//   - Excel's "sep=X" as the first line, naming the separator; else the separator the first
//     line uses outside quotes: a tab if it holds one, else ';' when it holds more ';' than
//     ',', else ',';
//   - quotes as Python's csv module reads them: a stray quote is a character or plain text of
//     its field, never a reason to run on into later lines; a quote still open at the end of
//     the file ends there, and the reader tells the row it opened in;
//   - line ends CR LF, LF or CR; a blank line inside the file is an empty row, blank lines
//     after the last row are no rows;
//   - each field as UTF-8 when it is valid UTF-8, else as Windows-1252;
//   - a NUL byte anywhere means the file is not text.
// Texts are cut to the cell limit (textrules::MaxCellTextBytes) after decoding, between
// two characters; a longer field is never held whole.
//
// Writing: fields separated by ',' (or a tab), quoted only where exchange/csvquoting.h says,
// quotes doubled; rows ended by CR LF; UTF-8 without a byte-order mark; the captions first,
// then one row per record.
namespace csv {

// The character between fields; Detect takes it from the first line when reading (see above)
// and writes ','.
enum class Delimiter : char { Detect = 0, Comma = ',', Tab = '\t' };

struct ReadResult {
    std::string error; // empty when the file was read; else, for a person, why not
    int rows = 0;      // the last row with a field (an empty field counts), up to the limit
    int columns = 0;   // the widest row, up to the limit; empty fields past 32 do not widen it
    int cells = 0;     // texts handed over
    int shortened = 0; // texts cut to the cell limit
    // The row whose quoted field was still open at the end of the file, which ended it; 0: none.
    int unclosedQuoteRow = 0;
    bool ok() const { return error.empty(); }
    // One sentence on a quote the file never closed; empty when there is none.
    std::string warning() const;
};

struct CellLimits {
    int maxRows = 0;    // rows 1..maxRows are read; the rest of the file is not parsed
    int maxColumns = 0; // fields right of this column are skipped
    // Told now and then with the row being read.
    std::function<void(int row)> progress;
};

// Told of every field within the limits whose text is not empty, row by row (rows and
// columns from 1). The text is a cell's text: one line, within the cell limit.
using CellSink = std::function<void(int row, int column, std::string& text)>;

// A file, or bytes in memory, field by field. On an error the cells already handed over
// are to be dropped.
ReadResult readCells(const std::filesystem::path& file, const CellLimits& limits, const CellSink& sink);
ReadResult readCellBytes(std::string_view bytes, const CellLimits& limits, const CellSink& sink);

// A new table from a file: the first row gives the captions, each further row a record;
// as many columns as the widest row, each 100 wide. `store` is replaced only when the
// file is read. Fields right of column 32 that are empty in every row are dropped; one with
// text there, or more than 500,000 records, is refused.
// `progress` is told now and then of the row being read.
ReadResult readTable(const std::filesystem::path& file, CellStore& store,
                     const std::function<void(int row)>& progress = {}, Delimiter delimiter = Delimiter::Detect);

// The table as CSV, written atomically. Empty on success, else why it failed. `progress` is
// told now and then with the records written so far.
std::string writeTable(const std::filesystem::path& file, const CellStore& store,
                       const std::function<void(int records)>& progress = {}, Delimiter delimiter = Delimiter::Comma);

} // namespace csv
