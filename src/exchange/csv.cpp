#include "exchange/csv.h"

#include "platform/atomicfile.h"
#include "platform/regularfile.h"
#include "table/cellstore.h"
#include "table/textcodec.h"
#include "table/textrules.h"

#include <csv.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace csv {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
// The bytes libcsv may gather for one field. More is no table's text but a quote that is
// never closed, and would otherwise take the rest of the file into memory.
constexpr std::size_t kMaxFieldBytes = std::size_t{64} << 20;
constexpr int kColumnWidth = 100;
constexpr const char* kBinary = "It is not a text file: it holds binary data.";

void* boundedRealloc(void* block, std::size_t size)
{
    return size > kMaxFieldBytes ? nullptr : std::realloc(block, size);
}

// Spaces are part of a field's text: libcsv would trim them by default.
int noSpace(unsigned char)
{
    return 0;
}

// Only characters outside quotes count: a quoted caption may hold any of them, and the
// writer's own files must read back with the ',' they were written with.
char delimiterOf(std::string_view firstLine)
{
    bool quoted = false;
    int semicolons = 0;
    int commas = 0;
    for (const char c : firstLine) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == '\t')
            return '\t';
        else if (!quoted && c == ';')
            ++semicolons;
        else if (!quoted && c == ',')
            ++commas;
    }
    return semicolons > commas ? ';' : ',';
}

// A field's bytes as text: UTF-8 when they are valid UTF-8, else Windows-1252.
std::string decoded(std::string_view bytes)
{
    return dbfile::isValidUtf8(bytes) ? std::string(bytes) : dbfile::fromWindows1252(bytes);
}

// libcsv fed block by block, once the first line has told the delimiter. `Rows` is told
// field(row, column, bytes) of each field and rowEnd(row, fields) at the end of each row,
// a blank line too (with no fields); either returns false to stop the parse. Rows and
// columns count from 1.
template <typename Rows> class Parser {
  public:
    Parser(Rows& rows, Delimiter delimiter) : rows_(rows), delimiter_(delimiter)
    {
        // Every line end is reported, so that a blank line is a row of its own.
        csv_init(&parser_, CSV_REPALL_NL);
        csv_set_space_func(&parser_, noSpace);
        csv_set_realloc_func(&parser_, boundedRealloc);
        // libcsv grows a field's buffer by this much at a time: small steps would copy a long
        // field over and over.
        csv_set_blk_size(&parser_, std::size_t{1} << 20);
    }
    ~Parser() { csv_free(&parser_); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // The next bytes of the file; false once the parse has stopped.
    bool feed(std::string_view bytes)
    {
        if (stopped_)
            return false;
        if (bytes.find('\0') != std::string_view::npos)
            return fail(kBinary);
        if (delimiterKnown_)
            return parse(bytes);
        head_.append(bytes);
        if (head_.find_first_of("\r\n") == std::string::npos && head_.size() < kBlockBytes)
            return true;
        return start();
    }

    void finish()
    {
        if (!delimiterKnown_ && !start())
            return;
        if (!stopped_)
            csv_fini(&parser_, onField, onRowEnd, this);
    }

    const std::string& error() const { return error_; }

  private:
    bool start()
    {
        std::string held = std::move(head_);
        std::string_view all(held);
        if (all.starts_with(kByteOrderMark))
            all.remove_prefix(kByteOrderMark.size());
        const char delimiter = delimiter_ == Delimiter::Detect ? delimiterOf(all.substr(0, all.find_first_of("\r\n")))
                                                               : static_cast<char>(delimiter_);
        csv_set_delim(&parser_, static_cast<unsigned char>(delimiter));
        delimiterKnown_ = true;
        return parse(all);
    }

    bool parse(std::string_view bytes)
    {
        if (csv_parse(&parser_, bytes.data(), bytes.size(), onField, onRowEnd, this) < bytes.size() && !stopped_)
            return fail("A text in row " + std::to_string(row_) +
                        " is longer than 64 MB: a closing quote may be missing.");
        return !stopped_;
    }

    bool fail(std::string why)
    {
        error_ = std::move(why);
        stopped_ = true;
        return false;
    }

    static void onField(void* data, std::size_t size, void* self)
    {
        auto& p = *static_cast<Parser*>(self);
        if (p.stopped_)
            return;
        ++p.fields_;
        p.stopped_ = !p.rows_.field(p.row_, p.fields_, std::string_view(static_cast<const char*>(data), size));
    }

    static void onRowEnd(int end, void* self)
    {
        auto& p = *static_cast<Parser*>(self);
        if (p.stopped_)
            return;
        const int previous = std::exchange(p.lastEnd_, end);
        // libcsv reports the LF of a CR LF as a blank line of its own.
        if (p.fields_ == 0 && end == '\n' && previous == '\r')
            return;
        const int row = p.row_++;
        p.stopped_ = !p.rows_.rowEnd(row, std::exchange(p.fields_, 0));
    }

    Rows& rows_;
    Delimiter delimiter_;
    csv_parser parser_{};
    std::string head_; // the bytes before the first line's end, until the delimiter is known
    bool delimiterKnown_ = false;
    bool stopped_ = false;
    std::string error_;
    int row_ = 1;
    int fields_ = 0; // in the row being read
    int lastEnd_ = 0;
};

// Empty when the whole file (or as much as `rows` wanted) was parsed, else why not.
template <typename Rows>
std::string parseFile(const fs::path& file, Rows& rows, Delimiter delimiter = Delimiter::Detect)
{
    if (std::string why = whyNotARegularFile(file); !why.empty())
        return why;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return "The file could not be opened.";
    Parser<Rows> parser(rows, delimiter);
    std::vector<char> block(kBlockBytes);
    bool more = true;
    while (more && in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        more = parser.feed(std::string_view(block.data(), static_cast<std::size_t>(in.gcount())));
    }
    if (in.bad())
        return "The file could not be read.";
    if (more)
        parser.finish();
    return parser.error();
}

template <typename Rows> std::string parseBytes(std::string_view bytes, Rows& rows)
{
    Parser<Rows> parser(rows, Delimiter::Detect);
    if (parser.feed(bytes))
        parser.finish();
    return parser.error();
}

// Hands the fields within the limits to a sink.
class CellReader {
  public:
    CellReader(const CellLimits& limits, const CellSink& sink) : limits_(limits), sink_(sink) {}

    bool field(int row, int column, std::string_view bytes)
    {
        if (row > limits_.maxRows)
            return false;
        if (column > limits_.maxColumns)
            return true;
        bool shortened = false;
        std::string text = textrules::cellTextFrom(decoded(bytes), shortened);
        if (shortened)
            ++result_.shortened;
        if (!text.empty()) {
            sink_(row, column, text);
            ++result_.cells;
        }
        return true;
    }

    bool rowEnd(int row, int fields)
    {
        if (row > limits_.maxRows)
            return false;
        if (fields > 0) {
            result_.rows = row;
            result_.columns = std::max(result_.columns, std::min(fields, limits_.maxColumns));
        }
        if (limits_.progress && row % 1024 == 0)
            limits_.progress(row);
        return row < limits_.maxRows;
    }

    ReadResult& result() { return result_; }

  private:
    const CellLimits& limits_;
    const CellSink& sink_;
    ReadResult result_;
};

// Builds a table: the first row's texts become the captions, row n + 1 becomes record n.
// A blank row makes a record only when a row with fields follows it.
class TableReader {
  public:
    explicit TableReader(const std::function<void(int row)>& progress) : progress_(progress) {}

    bool field(int row, int column, std::string_view bytes)
    {
        if (column > CellStore::MaxColumns)
            return fail(row == 1 ? "the header row has more than 32 columns"
                                 : "row " + std::to_string(row) + " has more than 32 fields");
        bool shortened = false;
        std::string text = row == 1 ? textrules::captionFrom(decoded(bytes), shortened)
                                    : textrules::cellTextFrom(decoded(bytes), shortened);
        if (shortened)
            ++result_.shortened;
        cells_[column].Text = std::move(text);
        return true;
    }

    bool rowEnd(int row, int fields)
    {
        if (fields == 0)
            return true;
        if (row - 1 > CellStore::MaxRecords)
            return fail("the file has more than 500000 records");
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

void appendField(std::string& out, const std::string& field)
{
    // libcsv quotes every field and doubles the quotes inside.
    std::string quoted(field.size() * 2 + 2, '\0');
    quoted.resize(csv_write(quoted.data(), quoted.size(), field.data(), field.size()));
    out += quoted;
}

} // namespace

ReadResult readCells(const fs::path& file, const CellLimits& limits, const CellSink& sink)
{
    CellReader reader(limits, sink);
    const std::string error = parseFile(file, reader);
    reader.result().error = error;
    return reader.result();
}

ReadResult readCellBytes(std::string_view bytes, const CellLimits& limits, const CellSink& sink)
{
    CellReader reader(limits, sink);
    const std::string error = parseBytes(bytes, reader);
    reader.result().error = error;
    return reader.result();
}

ReadResult readTable(const fs::path& file, CellStore& store, const std::function<void(int row)>& progress,
                     Delimiter delimiter)
{
    TableReader reader(progress);
    const std::string error = parseFile(file, reader, delimiter);
    ReadResult& result = reader.result();
    if (result.error.empty())
        result.error = error;
    if (result.ok() && result.rows == 0)
        result.error = "the file has no header row";
    if (result.ok())
        store = std::move(reader.table());
    return result;
}

std::string writeTable(const fs::path& file, const CellStore& store, const std::function<void(int records)>& progress,
                       Delimiter delimiter)
{
    const char between = delimiter == Delimiter::Detect ? ',' : static_cast<char>(delimiter);
    // A failed export leaves the old file as it was, as a failed save does.
    AtomicFile out(file);
    if (!out.open())
        return out.error();
    std::string block;
    const auto writeRow = [&](int columns, auto&& fieldAt) {
        for (int c = 1; c <= columns; ++c) {
            if (c > 1)
                block += between;
            appendField(block, fieldAt(c));
        }
        block += "\r\n";
    };
    writeRow(store.columnCount(), [&](int c) { return store.header(c); });
    for (int r = 1; r <= store.listCount(); ++r) {
        writeRow(store.columnCount(), [&](int c) { return store.cell(r, c).Text; });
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
