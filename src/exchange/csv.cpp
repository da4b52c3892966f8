#include "exchange/csv.h"

#include "exchange/csvquoting.h"
#include "exchange/csvtokenizer.h"

#include "platform/atomicfile.h"
#include "platform/regularfile.h"
#include "table/cellstore.h"
#include "table/textcodec.h"
#include "table/textrules.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace csv {

namespace {

constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
constexpr int kColumnWidth = 100;

// A field's bytes as text: UTF-8 when they are valid UTF-8, else Windows-1252.
std::string decoded(const FieldBytes& bytes)
{
    return bytes.utf8 ? std::string(bytes.kept) : dbfile::fromWindows1252(bytes.kept);
}

// A cell takes a field's line breaks at its ends out: a field of them alone leaves no text.
bool holdsText(const FieldBytes& bytes)
{
    return bytes.kept.find_first_not_of("\r\n") != std::string_view::npos;
}

// Empty when the whole file (or as much as `rows` wanted) was parsed, else why not.
std::string parseFile(const fs::path& file, Tokenizer& tokenizer)
{
    if (std::string why = whyNotARegularFile(file); !why.empty())
        return why;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return "The file could not be opened.";
    std::vector<char> block(kBlockBytes);
    bool more = true;
    while (more && in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        more = tokenizer.feed(std::string_view(block.data(), static_cast<std::size_t>(in.gcount())));
    }
    if (in.bad())
        return "The file could not be read.";
    if (more)
        tokenizer.finish();
    return tokenizer.error();
}

// Hands the fields within the limits to a sink. A row is as wide as its last field within a
// table's columns, or its last field with text beyond them.
class CellReader : public RowSink {
  public:
    CellReader(const CellLimits& limits, const CellSink& sink) : limits_(limits), sink_(sink) {}

    bool field(int row, int column, const FieldBytes& bytes) override
    {
        if (row > limits_.maxRows)
            return false;
        if (column > limits_.maxColumns) {
            if (holdsText(bytes))
                width_ = column;
            return true;
        }
        bool shortened = false;
        std::string text = textrules::cellTextFrom(decoded(bytes), shortened);
        if (shortened)
            ++result_.shortened;
        if (column <= CellStore::MaxColumns || !text.empty())
            width_ = column;
        if (!text.empty()) {
            sink_(row, column, text);
            ++result_.cells;
        }
        return true;
    }

    bool rowEnd(int row, int fields) override
    {
        if (row > limits_.maxRows)
            return false;
        if (fields > 0) {
            result_.rows = row;
            result_.columns = std::max(result_.columns, std::min(width_, limits_.maxColumns));
        }
        width_ = 0;
        if (limits_.progress && row % 1024 == 0)
            limits_.progress(row);
        return row < limits_.maxRows;
    }

    ReadResult& result() { return result_; }

  private:
    const CellLimits& limits_;
    const CellSink& sink_;
    ReadResult result_;
    int width_ = 0;
};

// Builds a table: the first row's texts become the captions, row n + 1 becomes record n.
// A blank row makes a record only when a row with fields follows it.
class TableReader : public RowSink {
  public:
    explicit TableReader(const std::function<void(int row)>& progress) : progress_(progress) {}

    bool field(int row, int column, const FieldBytes& bytes) override
    {
        // Spreadsheets save empty columns past the last one used: those are no part of the table.
        if (column > CellStore::MaxColumns) {
            if (!holdsText(bytes))
                return true;
            return fail(row == 1 ? "the header row has more than 32 columns"
                                 : "row " + std::to_string(row) + " has more than 32 fields");
        }
        bool shortened = false;
        std::string text = row == 1 ? textrules::captionFrom(decoded(bytes), shortened)
                                    : textrules::cellTextFrom(decoded(bytes), shortened);
        if (shortened)
            ++result_.shortened;
        cells_[column].Text = std::move(text);
        return true;
    }

    bool rowEnd(int row, int fields) override
    {
        if (fields == 0)
            return true;
        if (row - 1 > CellStore::MaxRecords)
            return fail("the file has more than 500000 records");
        fields = std::min(fields, CellStore::MaxColumns);
        result_.rows = row;
        result_.columns = std::max(result_.columns, fields);
        while (table_.columnCount() < fields)
            table_.appendColumn(kColumnWidth, std::string());
        if (row == 1)
            captions(fields);
        else
            record(row - 1, fields);
        cells_.clear();
        if (progress_ && row % 1024 == 0)
            progress_(row);
        return true;
    }

    ReadResult& result() { return result_; }
    CellStore& table() { return table_; }

  private:
    bool fail(std::string why)
    {
        result_.error = std::move(why);
        return false;
    }

    void captions(int fields)
    {
        for (int c = 1; c <= fields; ++c)
            table_.setHeader(c, cells_.at(c).Text);
    }

    void record(int line, int fields)
    {
        if (line > table_.listCount())
            table_.addRows(line - table_.listCount());
        for (int c = 1; c <= fields; ++c)
            result_.cells += cells_.at(c).Text.empty() ? 0 : 1;
        table_.writeRecord(line, cells_);
    }

    const std::function<void(int row)>& progress_;
    CellStore table_; // one column 100 wide without a caption, one record
    CellStore::RecordCells cells_;
    ReadResult result_;
};

// A row's fields, separated and ended by CR LF.
template <typename FieldAt> void appendRow(std::string& out, int columns, QuotingContext context, FieldAt&& fieldAt)
{
    context.columns = columns;
    for (int c = 1; c <= columns; ++c) {
        if (c > 1)
            out += context.delimiter;
        appendField(out, fieldAt(c), context);
    }
    out += "\r\n";
}

} // namespace

std::string ReadResult::warning() const
{
    if (unclosedQuoteRow == 0)
        return {};
    return "The quote that opens a field in row " + std::to_string(unclosedQuoteRow) +
           " is never closed: the rest of the file was read into that field.";
}

ReadResult readCells(const fs::path& file, const CellLimits& limits, const CellSink& sink)
{
    CellReader reader(limits, sink);
    Tokenizer tokenizer(reader, Delimiter::Detect);
    const std::string error = parseFile(file, tokenizer);
    reader.result().error = error;
    reader.result().unclosedQuoteRow = tokenizer.unclosedQuoteRow();
    return reader.result();
}

ReadResult readCellBytes(std::string_view bytes, const CellLimits& limits, const CellSink& sink)
{
    CellReader reader(limits, sink);
    Tokenizer tokenizer(reader, Delimiter::Detect);
    if (tokenizer.feed(bytes))
        tokenizer.finish();
    reader.result().error = tokenizer.error();
    reader.result().unclosedQuoteRow = tokenizer.unclosedQuoteRow();
    return reader.result();
}

ReadResult readTable(const fs::path& file, CellStore& store, const std::function<void(int row)>& progress,
                     Delimiter delimiter)
{
    TableReader reader(progress);
    Tokenizer tokenizer(reader, delimiter);
    const std::string error = parseFile(file, tokenizer);
    ReadResult& result = reader.result();
    if (result.error.empty())
        result.error = error;
    if (result.ok() && result.rows == 0)
        result.error = "the file has no header row";
    result.unclosedQuoteRow = tokenizer.unclosedQuoteRow();
    if (result.ok())
        store = std::move(reader.table());
    return result;
}

std::string writeTable(const fs::path& file, const CellStore& store, const std::function<void(int records)>& progress,
                       Delimiter delimiter)
{
    const QuotingContext context{delimiter == Delimiter::Detect ? ',' : static_cast<char>(delimiter), false, 1};
    // A failed export leaves the old file as it was, as a failed save does.
    AtomicFile out(file);
    if (!out.open())
        return out.error();
    std::string block;
    QuotingContext first = context;
    first.firstLine = true;
    appendRow(block, store.columnCount(), first, [&](int c) { return store.header(c); });
    for (int r = 1; r <= store.listCount(); ++r) {
        appendRow(block, store.columnCount(), context, [&](int c) { return store.cell(r, c).Text; });
        if (block.size() > kBlockBytes || r == store.listCount()) {
            if (!out.write(block))
                return out.error();
            block.clear();
            if (progress)
                progress(r);
        }
    }
    if (!out.commit())
        return out.error();
    return {};
}

} // namespace csv
