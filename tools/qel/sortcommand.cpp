/*
 * Parses the arguments of the sort command into a Request and sorts a loaded table in place.
 * Options may appear anywhere. Exactly two other arguments must remain, and they become the input
 * and the output. sortTable checks the column against the table before sorting.
 */
#include "sortcommand.h"

#include "table/cellstore.h"
#include "table/recordorder.h"

#include <charconv>

namespace qelsort {

namespace {

std::optional<int> columnNumber(const std::string& text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number, so "3x" and "" are rejected. "-1" parses, and sortTable
    // rejects it later.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<Request> parseRequest(const std::vector<std::string>& args)
{
    Request r;
    std::vector<std::string> files;
    bool columnGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--descending") {
            r.descending = true;
        } else if (args[i] == "--column" && i + 1 < args.size() && !columnGiven) {
            const auto n = columnNumber(args[++i]);
            if (!n)
                return std::nullopt;
            r.column = *n;
            columnGiven = true;
        } else if (args[i].rfind("--", 0) == 0) {
            return std::nullopt;
        } else {
            files.push_back(args[i]);
        }
    }
    if (files.size() != 2 || !columnGiven)
        return std::nullopt;
    r.in = files[0];
    r.out = files[1];
    return r;
}

std::string sortTable(CellStore& table, const Request& request)
{
    // The column is counted from 1. For example, column 5 of a 3-column table gives "column 5 is
    // not a column of IN, which has 3 columns".
    if (request.column < 1 || request.column > table.columnCount())
        return "column " + std::to_string(request.column) + " is not a column of " + request.in + ", which has " +
               std::to_string(table.columnCount()) + (table.columnCount() == 1 ? " column" : " columns");
    recordorder::RecordSorter::fromEnvironment().sort(table, request.column, request.descending);
    return {};
}

} // namespace qelsort
