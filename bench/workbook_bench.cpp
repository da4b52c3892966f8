// Workbooks of the largest size a spreadsheet export allows: 65,000 records x 32 columns,
// every cell an 8-character text, a tenth of them formatted.
//   workbook_bench export OUT.xlsx   writes the workbook as the program's export does
//   workbook_bench floor OUT.xlsx    the same strings written by libxlsxwriter alone (one format)
//   workbook_bench import IN.xlsx    reads it into a table of that shape as the import does,
//                                    and reports the table's memory and the peak beside it
//   workbook_bench realistic OUT.xlsx [RECORDS]   exports the realistic table (bench/realistictable.h,
//                                    500,000 records unless given): colours vary per cell, so it
//                                    asks for more cell formats than a workbook holds
//   workbook_bench plain OUT.xlsx [RECORDS]       the same texts without any format, the floor
//                                    the realistic export is held to (at most twice its time)
// Goals (bench/workbook-bench.sh prints them with the peer and the floor): export at most 4 s
// and faster than openpyxl's write-only mode; import at most 3 s, peak at most table + 64 MB.
#include "excel/sheetimport.h"
#include "excel/workbookwriter.h"
#include "realistictable.h"
#include "table/cellstore.h"

#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>

#include "procstatus.h"

namespace {

constexpr int kRecords = 65000;
constexpr int kColumns = 32;

void shape(CellStore& s)
{
    for (int k = 2; k <= kColumns; ++k)
        s.appendColumn(80 + k, "C");
    s.addRows(kRecords - 1);
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Processor time of this process: on a busy machine the wall clock also counts others' work.
double cpuSeconds()
{
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

} // namespace

// The realistic table, or its texts alone; exported with the time and the warning printed.
int exportRealistic(const char* file, int records, bool formatted)
{
    CellStore s;
    bench::fillRealisticTable(s, records);
    if (!formatted) {
        for (int r = 1; r <= records; ++r)
            for (int k = 1; k <= s.columnCount(); ++k)
                if (const Cell& c = s.cell(r, k); c.Bold || c.Itallic || c.Underlined || c.Color != 0)
                    s.setCell(r, k, Cell{c.Text});
    }
    std::remove(file);
    excel::WriteOptions o;
    o.rows = records;
    o.columns = s.columnCount();
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    const excel::WriteResult w = excel::writeWorkbook(s, file, o);
    if (!w.ok) {
        std::cerr << "workbook_bench: " << w.error << "\n";
        return 1;
    }
    std::printf("%.3f %.3f %s\n", secondsSince(start), cpuSeconds() - cpuStart, w.warning.c_str());
    return 0;
}

int main(int argc, char* argv[])
{
    if (argc == 3 || argc == 4) {
        const std::string mode = argv[1];
        const int records = argc == 4 ? std::atoi(argv[3]) : 500000;
        if (mode == "realistic" || mode == "plain")
            return exportRealistic(argv[2], records, mode == "realistic");
    }
    if (argc != 3) {
        std::cerr << "usage: workbook_bench export OUT.xlsx | floor OUT.xlsx | import IN.xlsx\n";
        return 1;
    }
    const std::string mode = argv[1];
    if (mode == "floor") {
        std::remove(argv[2]);
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = cpuSeconds();
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        lxw_workbook* book = workbook_new_opt(argv[2], &options);
        lxw_worksheet* sheet = book ? workbook_add_worksheet(book, nullptr) : nullptr;
        if (!sheet)
            return 1;
        lxw_format* black = workbook_add_format(book);
        format_set_font_color(black, static_cast<lxw_color_t>(LXW_COLOR_BLACK));
        char text[16];
        for (int r = 1; r <= kRecords; ++r) {
            for (int k = 1; k <= kColumns; ++k) {
                std::snprintf(text, sizeof text, "%c%07d", 'A' + (k - 1) % 26, r);
                worksheet_write_string(sheet, static_cast<lxw_row_t>(r - 1), static_cast<lxw_col_t>(k - 1), text,
                                       black);
            }
        }
        if (workbook_close(book) != LXW_NO_ERROR)
            return 1;
        std::printf("%.3f %.3f\n", secondsSince(start), cpuSeconds() - cpuStart);
        return 0;
    }
    if (mode == "export") {
        CellStore s;
        shape(s);
        char text[16];
        for (int r = 1; r <= kRecords; ++r) {
            for (int k = 1; k <= kColumns; ++k) {
                std::snprintf(text, sizeof text, "%c%07d", 'A' + (k - 1) % 26, r);
                const bool formatted = (r * kColumns + k) % 10 == 0;
                s.setCell(r, k, Cell{text, formatted ? 0x000000FFU : 0U, formatted, formatted && r % 2 == 0, false});
            }
        }
        std::remove(argv[2]);
        excel::WriteOptions o;
        o.rows = kRecords;
        o.columns = kColumns;
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = cpuSeconds();
        const excel::WriteResult w = excel::writeWorkbook(s, argv[2], o);
        const double took = secondsSince(start);
        const double cpu = cpuSeconds() - cpuStart;
        if (!w.ok) {
            std::cerr << "workbook_bench: " << w.error << "\n";
            return 1;
        }
        std::printf("%.3f %.3f\n", took, cpu);
        return 0;
    }
    const long before = statusKiB("VmRSS");
    CellStore s;
    shape(s);
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    const excel::ReadResult r = excel::importCells(s, argv[2], kRecords, kColumns);
    const double took = secondsSince(start);
    const double cpu = cpuSeconds() - cpuStart;
    if (!r.ok || r.cells != kRecords * kColumns) {
        std::cerr << "workbook_bench: " << (r.ok ? "cells missing" : r.error) << "\n";
        return 1;
    }
    const long table = statusKiB("VmRSS") - before;
    const long peak = statusKiB("VmHWM") - before;
    std::printf("%.3f %.3f %ld %ld\n", took, cpu, table / 1024, peak / 1024);
    return 0;
}
