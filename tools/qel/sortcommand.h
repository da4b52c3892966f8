#pragma once

#include <optional>
#include <string>
#include <vector>

class CellStore;

namespace qelsort {

// qel sort IN OUT --column N [--descending]
struct Request {
    std::string in;
    std::string out;
    int column = 0; // from 1
    bool descending = false;
};

// The arguments after "sort", the options in any place; nullopt when they do not fit.
std::optional<Request> parseRequest(const std::vector<std::string>& args);

// Sorts the table as the program's Sort A to Z / Sort Z to A do, in the environment's
// locale; the reason when the column is not one of the table's, else empty.
std::string sortTable(CellStore& table, const Request& request);

} // namespace qelsort
