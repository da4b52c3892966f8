/*
 * Picks the table format for a file from the fixed list kFormats. It looks first at the extension,
 * then at first bytes, and falls back to CSV. It also builds the open dialog's label and patterns
 * and the list of writable extensions from the same entries. Every lookup walks the list in order,
 * so an earlier entry wins any tie.
 */
#include "formats/tableformats.h"

#include "excel/sheetreader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>
#include <vector>

namespace formats {

// The registry's list: each entry is defined in its own file (csvformat.cpp, ...). The order
// is the order first bytes are tried and the open dialog lists the formats.
extern const TableFormat CsvFormat, TsvFormat, WorkbookFormat, SqliteFormat;

namespace {

// Pointers to entries defined in other files; the list is constinit data, so it is ready before
// any call.
constexpr std::array kFormats{&CsvFormat, &TsvFormat, &WorkbookFormat, &SqliteFormat};

std::string lowerExtension(const std::filesystem::path& file)
{
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

const TableFormat* byExtension(const std::filesystem::path& file)
{
    const std::string ext = lowerExtension(file);
    for (const TableFormat* format : kFormats) {
        // The extension is lowered first, so "DATA.CSV" finds ".csv"; entries are stored lower
        // case with the dot.
        if (std::ranges::find(format->extensions, ext) != format->extensions.end())
            return format;
    }
    return nullptr;
}

// Only a regular file is looked into: opening a pipe would wait for a writer.
const TableFormat* byFirstBytes(const std::filesystem::path& file)
{
    std::error_code ec;
    // A missing file fails here too, with ec set and no exception, and then no format's recognise
    // is called.
    if (!std::filesystem::is_regular_file(file, ec))
        return nullptr;
    for (const TableFormat* format : kFormats) {
        if (format->recognise && format->recognise(file))
            return format;
    }
    return nullptr;
}

} // namespace

std::span<const TableFormat* const> all()
{
    return kFormats;
}

// Extension first, then first bytes, then CSV, so this never returns a null format.
const TableFormat& formatOf(const std::filesystem::path& file, bool tableNamed)
{
    const TableFormat* format = byExtension(file);
    if (format == nullptr)
        format = byFirstBytes(file);
    if (format == nullptr)
        format = &CsvFormat;
    // A named table forces the first format in the list that holds tables. For example, "x.csv"
    // asked with a table named is read by that format instead of CSV.
    if (tableNamed && !format->holdsTables) {
        const auto withTables = std::ranges::find_if(kFormats, [](const TableFormat* f) { return f->holdsTables; });
        if (withTables != kFormats.end())
            format = *withTables;
    }
    return *format;
}

const TableFormat* writtenAs(const std::filesystem::path& file)
{
    const TableFormat* format = byExtension(file);
    // Only the extension decides a write; first bytes are not looked at, and a format without a
    // write gives null.
    return format != nullptr && format->write != nullptr ? format : nullptr;
}

std::string writtenExtensions()
{
    std::vector<std::string_view> extensions;
    for (const TableFormat* format : kFormats) {
        if (format->write != nullptr)
            extensions.insert(extensions.end(), format->extensions.begin(), format->extensions.end());
    }
    std::string text;
    for (std::size_t i = 0; i < extensions.size(); ++i) {
        // Joins with commas and puts "or" before the last: a, b, c becomes "a, b or c".
        if (i > 0)
            text += i + 1 == extensions.size() ? " or " : ", ";
        text += extensions[i];
    }
    return text;
}

bool namesATableFormat(const std::filesystem::path& file)
{
    return byExtension(file) != nullptr;
}

std::vector<std::string> workbookSheets(const std::filesystem::path& file)
{
    return excel::workbookSheets(file);
}

const TableFormat& workbook()
{
    return WorkbookFormat;
}

std::string openLabel()
{
    std::vector<std::string_view> names;
    for (const TableFormat* format : kFormats) {
        if (!format->name.empty())
            names.push_back(format->name);
    }
    std::string label;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            label += i + 1 == names.size() ? " or " : ", ";
        label += names[i];
    }
    return label;
}

std::string openPatterns()
{
    std::string patterns;
    for (const TableFormat* format : kFormats) {
        // Entries without a name are left out here, as in openLabel, so the patterns and the label
        // list the same formats.
        if (format->name.empty())
            continue;
        for (const std::string_view ext : format->extensions) {
            if (!patterns.empty())
                patterns += ';';
            // Each extension becomes a glob, joined by semicolons: ".csv" and ".txt" give
            // "*.csv;*.txt".
            patterns += "*";
            patterns += ext;
        }
    }
    return patterns;
}

} // namespace formats
