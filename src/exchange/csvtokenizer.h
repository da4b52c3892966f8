#pragma once

#include "exchange/csv.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// Delimited text cut into fields and rows, fed block by block. How quotes are read follows
// Python's csv module (and what spreadsheets take): a field that starts with a quote runs to
// the next quote that is not doubled; whatever follows that quote up to the separator or the
// line end belongs to the same field as plain text, so a stray quote never takes later lines
// with it. A quote inside an unquoted field is a character. A quote still open at the end of
// the file ends its field there, and the tokenizer tells the row it opened in.
//
// The first line may be Excel's `sep=X`, which names the separator and is no row. Otherwise
// the separator is the one asked for, or the first line's (outside quotes): a tab if it holds
// one, else ';' when it holds more ';' than ',', else ','. A UTF-8 byte-order mark at the start
// is dropped.
namespace csv {

// A field's bytes as read: at most KeptBytes of them (a cell holds less), and whether the
// whole field, kept or not, is valid UTF-8.
struct FieldBytes {
    std::string_view kept;
    bool utf8 = true;
    bool cut = false; // bytes past `kept` were left out
};

// Told field(row, column, bytes) of each field and rowEnd(row, fields) at the end of each row,
// a blank line too (with no fields); either returns false to stop the parse. Rows and columns
// count from 1.
class RowSink {
  public:
    virtual ~RowSink() = default;
    virtual bool field(int row, int column, const FieldBytes& bytes) = 0;
    virtual bool rowEnd(int row, int fields) = 0;
};

class Tokenizer {
  public:
    // Room for a cell's text after decoding: a run of line breaks shrinks to one space, so runs
    // are shortened to one line break before the field would pass this.
    static constexpr std::size_t KeptBytes = 2 * (std::size_t{1} << 17) + 16;

    Tokenizer(RowSink& rows, Delimiter delimiter);

    // The next bytes of the file; false once the parse has stopped.
    bool feed(std::string_view bytes);
    // The end of the file.
    void finish();

    const std::string& error() const { return error_; }
    // The row whose quoted field the end of the file closed; 0 when every quote was closed.
    int unclosedQuoteRow() const { return unclosedQuoteRow_; }

  private:
    enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted };

    bool start();
    bool parse(std::string_view bytes);
    const char* unquoted(const char* p, const char* end);
    const char* quoted(const char* p, const char* end);
    const char* afterQuote(const char* p, const char* end);
    const char* lineEnd(const char* p);
    void keep(const char* p, std::size_t n);
    void overflow();
    bool endField(std::string_view bytes);
    bool endField() { return endField(field_); }
    bool endRow();
    bool fail(std::string why);

    RowSink& rows_;
    Delimiter asked_;
    char delimiter_ = ',';
    std::array<bool, 256> stops_{}; // what ends an unquoted field: the separator and line ends
    std::string head_;              // the bytes before the first line's end, until the separator is known
    bool started_ = false;
    bool stopped_ = false;
    std::string error_;
    State state_ = State::FieldStart;
    bool afterCarriageReturn_ = false; // an LF right after a CR ends no further line
    std::string field_;                // the bytes of the field being read, up to KeptBytes
    bool cut_ = false;                 // bytes past KeptBytes were left out
    bool keptUtf8_ = true;             // once cut: the kept bytes up to `tail_` are valid UTF-8
    std::string tail_;                 // once cut: bytes still to check for UTF-8, a character's start first
    int row_ = 1;
    int fields_ = 0; // in the row being read
    int quoteRow_ = 0;
    int unclosedQuoteRow_ = 0;
};

} // namespace csv
