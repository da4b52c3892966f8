// Tab-separated text: the csv module with a tab between fields, read and written.
#include "exchange/csv.h"
#include "formats/tableformat.h"

#include <array>

namespace formats {

namespace {

constexpr std::array<std::string_view, 1> kExtensions{".tsv"};

ReadOutcome readTsv(const std::filesystem::path& file, CellStore& store, const ReadRequest& request)
{
    if (std::string refusal = refusalOfDatabaseFile(file); !refusal.empty())
        return {.error = std::move(refusal)};
    const csv::ReadResult r = csv::readTable(file, store, request.progress, csv::Delimiter::Tab);
    return {.error = r.error, .cells = r.cells, .shortened = r.shortened, .notice = r.warning()};
}

std::string writeTsv(const std::filesystem::path& file, const CellStore& store, const WriteRequest& request)
{
    return csv::writeTable(file, store, request.progress, csv::Delimiter::Tab);
}

} // namespace

// Not listed in the open dialog nor the export menu: found by its extension.
extern const TableFormat TsvFormat;
constinit const TableFormat TsvFormat{
    .extensions = kExtensions,
    .dialogFilter = "TSV File|*.tsv|",
    .exportTitle = "Export to TSV File",
    .read = readTsv,
    .write = writeTsv,
};

} // namespace formats
