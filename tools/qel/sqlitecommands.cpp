/*
 * Decides whether a path is an SQLite database and moves one table between such a file and a
 * CellStore. Every failure is thrown as std::runtime_error carrying the line the tool prints.
 * takeTableOption must run before positional arguments are read, because it removes "--table NAME"
 * from the list.
 */
#include "sqlitecommands.h"

#include "exchange/sqlitetable.h"
#include "table/cellstore.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>

namespace sqlitecommands {

namespace {

std::string extensionOf(const std::string& file)
{
    std::string e = std::filesystem::path(file).extension().string();
    // Extensions are compared case-insensitively, so "DATA.DB" gives ".db". The unsigned char
    // keeps tolower defined for bytes above 127.
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return std::tolower(c); });
    return e;
}

} // namespace

std::optional<std::string> takeTableOption(std::vector<std::string>& args)
{
    const auto it = std::find(args.begin(), args.end(), "--table");
    if (it == args.end())
        return std::nullopt;
    // A trailing "--table" throws instead of counting as absent. Only the first "--table" is
    // removed.
    if (it + 1 == args.end())
        throw std::runtime_error("--table needs the name of a table");
    std::string name = *(it + 1);
    args.erase(it, it + 2);
    return name;
}

bool isDatabaseFile(const std::string& file)
{
    const std::string ext = extensionOf(file);
    if (ext == ".sqlite" || ext == ".sqlite3" || ext == ".db")
        return true;
    // Files with one of these known extensions are never inspected. Files with an unknown or
    // missing extension are judged by their content.
    const bool known = ext == ".csv" || ext == ".xlsx" || ext == ".xlsm" || ext == ".qel" || ext == ".txt";
    return !known && sqlitetable::looksLikeDatabase(file);
}

void exportDatabase(const CellStore& store, const std::string& out)
{
    const std::string error = sqlitetable::writeTable(out, store);
    if (!error.empty())
        throw std::runtime_error("could not write " + out + ": " + error);
}

int importDatabase(const std::string& in, const std::optional<std::string>& table, CellStore& store)
{
    // With no --table given, an empty name is passed and the reader makes its own choice.
    const sqlitetable::ReadResult r = sqlitetable::readTable(in, store, table.value_or(std::string()));
    if (!r.ok())
        throw std::runtime_error(in + ": " + r.error + (r.choices.empty() ? "" : "; name one with --table"));
    // The number of texts that were cut to the cell limit.
    return r.shortened;
}

} // namespace sqlitecommands
