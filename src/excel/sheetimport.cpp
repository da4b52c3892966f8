#include "excel/sheetimport.h"

#include "dbfile/dbwriter.h"
#include "excel/workbookwriter.h"
#include "grid/cellstore.h"

#include <unistd.h>

namespace excel {

namespace {

Cell merged(Cell c, const SheetCell& from)
{
    c.Text = dbfile::storableCellText(from.text);
    c.Bold = c.Bold || from.bold;
    c.Itallic = c.Itallic || from.italic;
    c.Underlined = c.Underlined || from.underlined;
    c.Color = from.color;
    return c;
}

} // namespace

std::string columnLetters(int column)
{
    std::string out;
    for (; column > 0; column = (column - 1) / 26)
        out.insert(out.begin(), static_cast<char>('A' + (column - 1) % 26));
    return out;
}

ReadResult importCells(CellStore& store, const std::filesystem::path& file, int rows, int columns,
                       const std::function<void(int row)>& progress)
{
    ReadLimits limits;
    limits.maxRows = std::min(rows, store.listCount());
    limits.maxColumns = std::min(columns, store.columnCount());
    limits.progress = progress;
    limits.wholeOrNothing = true;
    return readSheetFile(file, limits, [&store](int row, int column, const SheetCell& cell) {
        store.setCell(row, column, merged(store.cell(row, column), cell));
    });
}

ReadResult readNewTable(CellStore& store, const std::filesystem::path& file)
{
    ReadLimits limits;
    limits.maxRows = CellStore::MaxRecords;
    limits.maxColumns = CellStore::MaxColumns;
    CellStore table;
    table.setHeader(1, columnLetters(1));
    // Rows arrive in order and columns grow as cells need them, so the table only appends.
    ReadResult result = readSheetFile(file, limits, [&table](int row, int column, const SheetCell& cell) {
        if (row > table.listCount())
            table.addRows(row - table.listCount());
        while (table.columnCount() < column)
            table.appendColumn(100, columnLetters(table.columnCount() + 1));
        table.setCell(row, column, merged(Cell{}, cell));
    });
    if (result.ok)
        store = std::move(table);
    return result;
}

bool probeWorkbooks(const std::filesystem::path& folder)
{
    CellStore sample;
    Cell probe;
    probe.Text = "QeL";
    probe.Bold = true;
    probe.Color = 0x000000FF;
    sample.setCell(1, 1, probe);
    const std::filesystem::path file = folder / ("probe-" + std::to_string(::getpid()) + ".xlsx");
    WriteOptions options;
    options.rows = 1;
    options.columns = 1;
    options.replaceExisting = true;
    options.scratchFolder = folder;
    bool ok = writeWorkbook(sample, file, options).ok;
    if (ok) {
        CellStore back = sample;
        back.setCell(1, 1, Cell{});
        ok = importCells(back, file, 1, 1).ok && back.cell(1, 1) == probe;
    }
    std::error_code ec;
    std::filesystem::remove(file, ec);
    return ok;
}

} // namespace excel
