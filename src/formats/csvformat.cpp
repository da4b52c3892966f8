// Comma-separated text: the csv module, with the delimiter its first line uses.
#include "exchange/csv.h"
#include "formats/tableformat.h"

#include <array>

namespace formats {

namespace {

constexpr std::array<std::string_view, 2> kExtensions{".csv", ".txt"};

ReadOutcome readCsv(const std::filesystem::path& file, CellStore& store, const ReadRequest& request)
{
    if (std::string refusal = refusalOfDatabaseFile(file); !refusal.empty())
        return {.error = std::move(refusal)};
    const csv::ReadResult r = csv::readTable(file, store, request.progress);
    return {.error = r.error, .cells = r.cells, .shortened = r.shortened};
}

std::string writeCsv(const std::filesystem::path& file, const CellStore& store, const WriteRequest& request)
{
    return csv::writeTable(file, store, request.progress);
}

} // namespace

extern const TableFormat CsvFormat;
constinit const TableFormat CsvFormat{
    .name = "CSV",
    .extensions = kExtensions,
    .dialogFilter = "CSV File|*.csv|",
    .exportTitle = "Export to CSV File",
    .exportAction = "exporttocsv",
    .exportMenuText = "To CSV File",
    .read = readCsv,
    .write = writeCsv,
};

} // namespace formats
