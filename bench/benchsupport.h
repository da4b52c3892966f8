#pragma once

#include <cstddef>
#include <string>

class CellStore;

// Resident memory of this process in bytes.
std::size_t residentBytes();

// Fills every cell of `store` with an 8-character text, `records` records by `columns` columns.
void fillTable(CellStore& store, int records, int columns);

// An 8-character text that differs from cell to cell.
std::string cellText(int record, int column);
