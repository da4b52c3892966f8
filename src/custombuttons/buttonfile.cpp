#include "custombuttons/buttonfile.h"

#include "custombuttons/localenumbers.h"
#include "dbfile/dbreader.h"
#include "table/cellstore.h"

#include <cmath>

namespace custombuttons {

const std::array<ColumnInfo, FunctionColumns> FunctionColumnInfo = {{
    {"Function", 100},
    {"From Row", 75},
    {"From Column", 85},
    {"To Row", 70},
    {"To Column", 70},
    {"Result Row", 75},
    {"Result Column", 95},
    {"Subject Column", 105},
    {"Subject Row", 95},
}};

const std::array<const char*, FileColumns - FunctionColumns> AppearanceHeaders = {
    "Title", "Bold", "Italic", "Mouse Over Text", "Text Size", "Color", "Run Password", "Edit Password"};

std::string buttonName(int number)
{
    static const char* const names[] = {"Button One", "Button Two", "Button Three", "Button Four", "Button Five"};
    return number >= 1 && number <= ButtonCount ? names[number - 1] : std::string();
}

std::filesystem::path buttonFilePath(const std::filesystem::path& programFolder, const std::string& name)
{
    return programFolder / "System" / "Custom" / (name + ".cusbtn");
}

namespace {

// Stored numbers are written by this program, so the C spelling is the one to read;
// a file from a machine with another decimal separator still reads whole numbers.
const NumberSeparators kFileNumbers{};

std::optional<bool> truthValue(const std::string& text)
{
    const std::optional<double> n = parseNumber(text, kFileNumbers);
    if (!n)
        return std::nullopt;
    return *n != 0;
}

} // namespace

StoredAppearance readAppearance(const CellStore& table)
{
    const auto text = [&](int column) { return table.cell(1, column).Text; };
    StoredAppearance a;
    a.title = text(TitleField);
    a.bold = truthValue(text(BoldField));
    a.italic = truthValue(text(ItalicField));
    a.mouseOver = text(MouseOverField);
    a.textSizeText = text(TextSizeField);
    if (const std::optional<double> size = parseNumber(a.textSizeText, kFileNumbers);
        size && *size > 0 && *size <= 1000)
        a.textSize = *size;
    if (const std::optional<double> colour = parseNumber(text(ColorField), kFileNumbers)) {
        const double whole = std::nearbyint(*colour);
        if (whole >= -2147483648.0 && whole <= 4294967295.0)
            a.colour = static_cast<Colour>(static_cast<std::int64_t>(whole));
    }
    a.runPassword = text(RunPasswordField);
    a.editPassword = text(EditPasswordField);
    return a;
}

std::array<std::string, FileColumns - FunctionColumns> appearanceCells(const Appearance& a)
{
    return {a.title,    a.bold ? "1" : "0",       a.italic ? "1" : "0", a.mouseOver,
            a.textSize, std::to_string(a.colour), a.runPassword,        a.editPassword};
}

void writeAppearance(CellStore& table, const Appearance& appearance)
{
    if (table.columnCount() < TitleField) {
        for (const char* header : AppearanceHeaders)
            table.appendColumn(AppearanceWidth, header);
    }
    const auto cells = appearanceCells(appearance);
    for (std::size_t i = 0; i < cells.size(); ++i)
        table.setCell(1, TitleField + static_cast<int>(i), Cell{cells[i]});
}

void dropAppearanceColumns(CellStore& table)
{
    // A file that Save did not write may have fewer columns: the function columns stay.
    while (table.columnCount() > FunctionColumns)
        table.removeColumn(table.columnCount());
}

bool readButtonFile(const std::filesystem::path& file, CellStore& table)
{
    dbfile::ReadOptions options;
    options.key = dbfile::Key::Button;
    options.ignorePassword = true;
    return dbfile::readDatabase(file, table, options).opened();
}

} // namespace custombuttons
