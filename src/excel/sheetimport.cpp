#include "excel/sheetimport.h"

#include "excel/workbookwriter.h"
#include "table/cellstore.h"
#include "table/textrules.h"

#include <algorithm>
#include <cstdint>
#include <unistd.h>
#include <utility>
#include <vector>

namespace excel {

namespace {

Cell merged(const Cell& old, const SheetCell& from)
{
    Cell c;
    c.Text = textrules::cellTextFrom(from.text);
    c.Bold = old.Bold || from.bold;
    c.Itallic = old.Itallic || from.italic;
    c.Underlined = old.Underlined || from.underlined;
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
                       const std::function<void(int row)>& progress, const std::string& sheet)
{
    const CellStore::Batch batch(store); // one report for the import, not one per cell
    ReadLimits limits;
    limits.sheet = sheet;
    limits.maxRows = std::min(rows, store.listCount());
    limits.maxColumns = std::min(columns, store.columnCount());
    limits.progress = progress;
    // What the cells held before, so that a sheet found damaged halfway leaves the table as
    // it was: positions of cells that were empty, and the cells that were not. Only a cell's
    // first write is noted (a bit per cell), so a sheet naming a cell twice restores too.
    std::vector<std::uint32_t> wereEmpty;
    std::vector<std::pair<std::uint32_t, Cell>> wereFilled;
    std::vector<std::uint32_t> noted(static_cast<std::size_t>(std::max(limits.maxRows, 0)) + 1);
    const auto position = [](int row, int column) {
        return static_cast<std::uint32_t>(row) * CellStore::MaxColumns + static_cast<std::uint32_t>(column - 1);
    };
    // A record is gathered while its cells arrive and written once: writing a cell rebuilds
    // the record it belongs to.
    CellStore::RecordCells cells;
    int gathered = 0;
    const auto flush = [&] {
        if (gathered != 0)
            store.writeRecord(gathered, cells);
        gathered = 0;
    };
    bool first = true;
    ReadResult result = readSheetFile(file, limits, [&](int row, int column, const SheetCell& cell) {
        if (row < 1 || row > limits.maxRows || column < 1 || column > limits.maxColumns)
            return;
        if (first && progress)
            progress(row);
        first = false;
        if (row != gathered) {
            flush();
            store.readRecord(row, cells);
            gathered = row;
        }
        Cell& slot = cells[column];
        const std::uint32_t bit = 1U << static_cast<unsigned>(column - 1);
        if ((noted[static_cast<std::size_t>(row)] & bit) == 0) {
            noted[static_cast<std::size_t>(row)] |= bit;
            if (slot.isEmpty())
                wereEmpty.push_back(position(row, column));
            else
                wereFilled.emplace_back(position(row, column), slot);
        }
        slot = merged(slot, cell);
    });
    flush();
    if (!result.ok) {
        const auto restore = [&store](std::uint32_t at, const Cell& c) {
            store.setCell(static_cast<int>(at / CellStore::MaxColumns),
                          static_cast<int>(at % CellStore::MaxColumns) + 1, c);
        };
        for (const std::uint32_t at : wereEmpty)
            restore(at, Cell{});
        for (const auto& [at, c] : wereFilled)
            restore(at, c);
        result.cells = 0;
        result.rows = 0;
        result.columns = 0;
        result.shortened = 0;
    }
    return result;
}

ReadResult readNewTable(CellStore& store, const std::filesystem::path& file,
                        const std::function<void(int row)>& progress, const std::string& sheet)
{
    // One row and one column beyond the limits are read, to tell a sheet that does not fit.
    ReadLimits limits;
    limits.progress = progress;
    limits.sheet = sheet;
    limits.maxRows = CellStore::MaxRecords + 1;
    limits.maxColumns = CellStore::MaxColumns + 1;
    CellStore table;
    table.setHeader(1, columnLetters(1));
    // Rows arrive in order and columns grow as cells need them, so the table only appends;
    // each record is gathered and written once.
    CellStore::RecordCells cells;
    int gathered = 0;
    const auto flush = [&] {
        if (gathered != 0)
            table.writeRecord(gathered, cells);
        gathered = 0;
    };
    ReadResult result = readSheetFile(file, limits, [&](int row, int column, const SheetCell& cell) {
        if (row < 1 || row > CellStore::MaxRecords || column < 1 || column > CellStore::MaxColumns)
            return;
        if (row != gathered) {
            flush();
            if (row > table.listCount())
                table.addRows(row - table.listCount());
            table.readRecord(row, cells);
            gathered = row;
        }
        while (table.columnCount() < column)
            table.appendColumn(100, columnLetters(table.columnCount() + 1));
        cells[column] = merged(Cell{}, cell);
    });
    flush();
    for (int k = 1; k <= table.columnCount() && static_cast<std::size_t>(k) < result.columnWidths.size(); ++k) {
        if (result.columnWidths[static_cast<std::size_t>(k)] > 0)
            table.setWidth(k, columnPixelsFromFileWidth(result.columnWidths[static_cast<std::size_t>(k)]));
    }
    if (result.ok && std::max(result.rows, result.farthestRow) > CellStore::MaxRecords) {
        result.ok = false;
        result.error = "The sheet has more than " + std::to_string(CellStore::MaxRecords) + " rows.";
    } else if (result.ok && std::max(result.columns, result.farthestColumn) > CellStore::MaxColumns) {
        result.ok = false;
        result.error = "The sheet has more than " + std::to_string(CellStore::MaxColumns) + " columns.";
    }
    if (!result.ok)
        return result;
    // Rows and columns of empty fields in delimited text belong to the table as well.
    table.addRows(result.rows - table.listCount());
    while (table.columnCount() < result.columns)
        table.appendColumn(100, columnLetters(table.columnCount() + 1));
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
