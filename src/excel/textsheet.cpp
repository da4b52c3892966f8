#include "excel/sheetreader.h"
#include "exchange/csv.h"
#include "platform/regularfile.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>
#include <utility>

namespace excel {

namespace {

csv::CellLimits csvLimits(const ReadLimits& limits)
{
    return csv::CellLimits{limits.maxRows, limits.maxColumns, limits.progress};
}

ReadResult sheetResult(const csv::ReadResult& r)
{
    ReadResult out;
    out.ok = r.ok();
    out.error = r.error;
    out.rows = r.rows;
    out.columns = r.columns;
    out.cells = r.cells;
    out.shortened = r.shortened;
    out.farthestRow = r.rows;
    out.farthestColumn = r.columns;
    return out;
}

// Text files carry no formatting: every cell has the default font.
csv::CellSink textCells(const CellSink& sink)
{
    return [&sink, cell = SheetCell{}](int row, int column, std::string& text) mutable {
        cell.text = std::move(text);
        sink(row, column, cell);
    };
}

} // namespace

std::string importWarning(int shortened, int unplaced, int formulas)
{
    const auto count = [](int n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    std::string text;
    if (shortened > 0)
        text += count(shortened, "text was", "texts were") + " longer than a cell holds (128 KB) and cut;";
    if (unplaced > 0)
        text += " " + count(unplaced, "cell", "cells") + " whose place in the sheet could not be read " +
                (unplaced == 1 ? "was" : "were") + " left out;";
    if (formulas > 0)
        text += " " + count(formulas, "formula", "formulas") + " without a result stored in the workbook " +
                (formulas == 1 ? "was" : "were") + " left empty (open and save it in a spreadsheet program first);";
    if (text.empty())
        return {};
    if (text.front() == ' ')
        text.erase(0, 1);
    text.back() = '.';
    return "Not everything could be imported as it was: " + text;
}

ReadResult readDelimitedTextBytes(std::string_view bytes, const ReadLimits& limits, const CellSink& sink)
{
    return sheetResult(csv::readCellBytes(bytes, csvLimits(limits), textCells(sink)));
}

ReadResult readDelimitedText(const std::filesystem::path& file, const ReadLimits& limits, const CellSink& sink)
{
    return sheetResult(csv::readCells(file, csvLimits(limits), textCells(sink)));
}

ReadResult readSheetFile(const std::filesystem::path& file, const ReadLimits& limits, const CellSink& sink)
{
    if (const std::string why = whyNotARegularFile(file); !why.empty()) {
        ReadResult r;
        r.error = why;
        return r;
    }
    char head[8] = {};
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        ReadResult r;
        r.error = "The file could not be opened.";
        return r;
    }
    in.read(head, sizeof head);
    const std::streamsize got = in.gcount();
    in.close();
    const std::string_view magic(head, static_cast<std::size_t>(got));
    if (magic == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) {
        ReadResult r;
        r.error = "It is an Excel 97-2003 workbook (.xls) or a workbook protected by a password, which cannot be "
                  "read. Open it in your spreadsheet program and save it as an Excel workbook (.xlsx) without a "
                  "password, then import that file.";
        return r;
    }
    if (magic.starts_with("PK"))
        return readWorkbook(file, limits, sink);
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".csv" || ext == ".txt" || ext == ".prn")
        return readDelimitedText(file, limits, sink);
    ReadResult r;
    r.error = got == 0 ? "The file is empty." : "It is not a workbook, or it is damaged.";
    return r;
}

} // namespace excel
