// Comma-separated text: the csv module, with the delimiter its first line uses. A .txt file is
// written tab-separated, as spreadsheets save "Text (Tab delimited)", and reads back by its tabs.
#include "exchange/csv.h"
#include "formats/tableformat.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace formats {

namespace {

constexpr std::array<std::string_view, 2> kExtensions{".csv", ".txt"};

ReadOutcome readCsv(const std::filesystem::path& file, CellStore& store, const ReadRequest& request)
{
    if (std::string refusal = refusalOfDatabaseFile(file); !refusal.empty())
        return {.error = std::move(refusal)};
    const csv::ReadResult r = csv::readTable(file, store, request.progress);
    return {.error = r.error, .cells = r.cells, .shortened = r.shortened, .notice = r.warning()};
}

std::string writeCsv(const std::filesystem::path& file, const CellStore& store, const WriteRequest& request)
{
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return csv::writeTable(file, store, request.progress, ext == ".txt" ? csv::Delimiter::Tab : csv::Delimiter::Comma);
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
