#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qeltool {

// Takes "--table NAME" (import's choice among a database's tables) out of the arguments;
// nullopt when it is not there. Throws std::runtime_error when the name is missing.
std::optional<std::string> takeTableOption(std::vector<std::string>& args);

// Takes "--sheet NAME" (import's choice among a workbook's sheets) out of the arguments, as
// takeTableOption does.
std::optional<std::string> takeSheetOption(std::vector<std::string>& args);

} // namespace qeltool
