#pragma once

#include <string>
#include <string_view>

// When the CSV writer puts a field in quotes. A field is quoted only when it must be, or when
// a spreadsheet opening the file would otherwise take a text for a number or a date:
//   - it holds the separator, a quote or a line break;
//   - it starts or ends with a space (a spreadsheet trims those around a number);
//   - it looks like a number, date, time or percentage without being a plain number: a plain
//     number is an optional "-", digits without a leading zero (unless the whole part is "0"),
//     an optional "." and digits without a trailing zero, at most 15 significant digits
//     ("12", "-7.25", "0.5"); "00123", "1.50", "+5", "1e3", "-0", ".5", "1/2/2020",
//     "2020-01-02", "12:30", "50%" are quoted;
//   - on the first line, it holds a character the reader could take for the separator (',',
//     ';' or a tab) or starts like Excel's "sep=" line or a byte-order mark;
//   - in a row of one field, it is empty (the line would be blank);
//   - tab-separated text of one column has no tab to show its separator: a field with ',' or
//     ';' is quoted there, so the file reads back as one column.
namespace csv {

struct QuotingContext {
    char delimiter = ',';
    bool firstLine = false;
    int columns = 1;
};

// True when a text is not a plain number but a spreadsheet would read it as a number, a date,
// a time or a percentage.
bool looksLikeANumber(std::string_view text);

bool needsQuotes(std::string_view text, const QuotingContext& context);

// The field as written: quoted with its quotes doubled when it needs quotes, else as it is.
void appendField(std::string& out, std::string_view text, const QuotingContext& context);

} // namespace csv
