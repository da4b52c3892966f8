#pragma once

#include <filesystem>
#include <optional>
#include <string>

class CellStore;

// RFC 4180 CSV in UTF-8: the captions as the header row, then one row per record.
namespace csvtable {

// Empty on success, else why the file could not be written.
std::string writeCsv(const std::filesystem::path& file, const CellStore& store);
// Fills `store` (captions from the header row, width 100); empty on success, else why not.
std::string readCsv(const std::filesystem::path& file, CellStore& store);

} // namespace csvtable
