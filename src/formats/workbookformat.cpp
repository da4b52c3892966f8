// The .xlsx workbook: excel's streaming reader and its writer.
#include "excel/sheetimport.h"
#include "excel/workbookwriter.h"
#include "formats/tableformat.h"
#include "table/cellstore.h"

#include <array>
#include <fstream>
#include <vector>

namespace formats {

namespace {

constexpr std::array<std::string_view, 2> kExtensions{".xlsx", ".xlsm"};

ReadOutcome outcomeOf(const excel::ReadResult& r)
{
    return {.error = r.ok ? std::string() : r.error,
            .cells = r.cells,
            .shortened = r.shortened,
            .unplaced = r.unplaced,
            .formulas = r.formulas};
}

// A workbook is a zip archive; an Excel 97-2003 file is taken too, for the reader's message
// that says how to make it one.
bool isSpreadsheet(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    char head[8] = {};
    in.read(head, sizeof head);
    const std::string_view got(head, static_cast<std::size_t>(in.gcount()));
    return got.starts_with(std::string_view("PK\x03\x04", 4)) ||
           got == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
}

ReadOutcome readBook(const std::filesystem::path& file, CellStore& store, const ReadRequest& request)
{
    if (request.chooseSheet && request.table.empty()) {
        if (std::vector<std::string> sheets = excel::workbookSheets(file); sheets.size() > 1)
            return {.error = "The workbook holds several sheets.", .choices = std::move(sheets)};
    }
    return outcomeOf(excel::readNewTable(store, file, request.progress, request.table));
}

std::string writeBook(const std::filesystem::path& file, const CellStore& store, const WriteRequest& request)
{
    excel::WriteOptions options;
    options.rows = request.rows > 0 ? request.rows : store.listCount();
    options.columns = request.columns > 0 ? request.columns : store.columnCount();
    options.progress = request.progress;
    options.waiting = request.waiting;
    options.replaceExisting = true;
    if (request.systemColour)
        options.systemColour = [shown = request.systemColour](Colour c) { return excel::toRgb(shown(c)); };
    const excel::WriteResult w = excel::writeWorkbook(store, file, options);
    if (w.ok && !w.warning.empty() && request.warn)
        request.warn(w.warning);
    return w.ok ? std::string() : w.error;
}

// Reads text sheets (.csv, .txt, .prn) as well, as spreadsheet programs open them.
ReadOutcome fillFromSheet(const std::filesystem::path& file, CellStore& store, const FillRequest& request)
{
    return outcomeOf(excel::importCells(store, file, request.rows, request.columns, request.progress, request.sheet));
}

} // namespace

// The Data menu's own workbook commands export and import it: no export entry of its own.
extern const TableFormat WorkbookFormat;
constinit const TableFormat WorkbookFormat{
    .name = "Excel",
    .extensions = kExtensions,
    .dialogFilter = "All data, excel,text files(*.xl;*.xls;*.xlt;*.xla;*.xls;*.xlsx;*.xlsm;*.prn;*.txt;)",
    .recognise = isSpreadsheet,
    .read = readBook,
    .write = writeBook,
    .fill = fillFromSheet,
};

} // namespace formats
