#include "csvtable.h"

#include "dbfile/dbformat.h"
#include "dbfile/dbwriter.h"
#include "dbfile/textcodec.h"
#include "grid/cellstore.h"

#include <csv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace csvtable {

namespace {

constexpr int kDefaultWidth = 100;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

void appendField(std::string& out, const std::string& field)
{
    // libcsv quotes every field and doubles the quotes inside.
    std::string quoted(field.size() * 2 + 2, '\0');
    quoted.resize(csv_write(quoted.data(), quoted.size(), field.data(), field.size()));
    out += quoted;
}

// Collects rows from libcsv's callbacks and checks them against the table's limits.
class RowCollector {
  public:
    explicit RowCollector(CellStore& store) : store_(store) {}

    static void onField(void* data, std::size_t size, void* self)
    {
        static_cast<RowCollector*>(self)->field(std::string(static_cast<const char*>(data), size));
    }
    static void onRowEnd(int, void* self) { static_cast<RowCollector*>(self)->rowEnd(); }

    const std::string& error() const { return error_; }
    bool sawHeader() const { return rows_ > 0; }

  private:
    void fail(const std::string& why)
    {
        if (error_.empty())
            error_ = why;
    }

    std::string where() const { return "row " + std::to_string(rows_ + 1) + ", column " + std::to_string(row_.size()); }

    void field(std::string text)
    {
        row_.push_back(std::move(text));
        if (!dbfile::isValidUtf8(row_.back()))
            fail(where() + " is not UTF-8 text");
        else if (rows_ > 0 && !dbfile::isStorableCellText(row_.back()))
            fail(where() + " holds a line break, which a database file cannot store");
        else if (rows_ == 0 && !dbfile::isStorableCaption(row_.back()))
            fail("caption " + std::to_string(row_.size()) +
                 " holds a line break, \"||\" or an outer '|', which a database file cannot store");
    }

    void rowEnd()
    {
        if (rows_ == 0)
            header();
        else
            record();
        ++rows_;
        row_.clear();
    }

    void header()
    {
        if (row_.size() > static_cast<std::size_t>(dbfile::MaxColumns))
            return fail("the header row has more than 32 columns");
        store_.setHeader(1, row_.front());
        store_.setWidth(1, kDefaultWidth);
        for (std::size_t i = 1; i < row_.size(); ++i)
            store_.appendColumn(kDefaultWidth, row_[i]);
    }

    void record()
    {
        if (rows_ > dbfile::MaxRecords)
            return fail("the file has more than 500000 records");
        if (row_.size() > static_cast<std::size_t>(store_.columnCount()))
            return fail("row " + std::to_string(rows_ + 1) + " has more fields than the header row");
        if (rows_ > 1)
            store_.addRows(1);
        cells_.clear();
        for (std::size_t i = 0; i < row_.size(); ++i)
            cells_[static_cast<int>(i) + 1].Text = std::move(row_[i]);
        store_.writeRecord(rows_, cells_);
    }

    CellStore& store_;
    CellStore::RecordCells cells_;
    std::vector<std::string> row_;
    int rows_ = 0;
    std::string error_;
};

// Spaces are part of a field's text: libcsv would trim them by default.
int noSpace(unsigned char)
{
    return 0;
}

} // namespace

std::string writeCsv(const fs::path& file, const CellStore& store)
{
    File out(std::fopen(file.c_str(), "wb"));
    if (!out)
        return std::strerror(errno);
    std::string block;
    const auto writeRow = [&](int columns, auto&& fieldAt) {
        for (int c = 1; c <= columns; ++c) {
            if (c > 1)
                block += ',';
            appendField(block, fieldAt(c));
        }
        block += "\r\n";
    };
    writeRow(store.columnCount(), [&](int c) { return store.header(c); });
    for (int r = 1; r <= store.listCount(); ++r) {
        writeRow(store.columnCount(), [&](int c) { return store.cell(r, c).Text; });
        if (block.size() > (1 << 20) || r == store.listCount()) {
            if (std::fwrite(block.data(), 1, block.size(), out.get()) != block.size())
                return std::strerror(errno);
            block.clear();
        }
    }
    if (std::fflush(out.get()) != 0)
        return std::strerror(errno);
    return {};
}

std::string readCsv(const fs::path& file, CellStore& store)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::strerror(errno);
    csv_parser parser{};
    csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI);
    csv_set_space_func(&parser, noSpace);
    store.clearEntireList();
    RowCollector rows(store);
    std::vector<char> block(1 << 20);
    bool parsed = true;
    while (parsed && rows.error().empty() && in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const auto n = static_cast<std::size_t>(in.gcount());
        parsed = csv_parse(&parser, block.data(), n, RowCollector::onField, RowCollector::onRowEnd, &rows) == n;
    }
    parsed = parsed && csv_fini(&parser, RowCollector::onField, RowCollector::onRowEnd, &rows) == 0;
    const std::string syntax = parsed ? std::string() : csv_strerror(csv_error(&parser));
    csv_free(&parser);
    if (!rows.error().empty())
        return rows.error();
    if (!syntax.empty())
        return "not valid CSV (" + syntax + ")";
    if (!rows.sawHeader())
        return "the file has no header row";
    return {};
}

} // namespace csvtable
