#pragma once

#include "dbfile/recovery.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The names and files of a recovery folder, shared by the program's own session and the
// start that looks at what other programs left.
namespace recovery {

inline constexpr const char* LockName = "lock";
inline constexpr const char* InfoName = "table.json";
// A log past this size replays slowly and is replaced by a new copy.
inline constexpr std::size_t LongLogBytes = 64U << 20U;

// The number of a copy's or a log's name, or nullopt.
std::optional<int> copyNumber(std::string_view name);
std::optional<int> logNumber(std::string_view name);
bool isRegularNotLink(const std::filesystem::path& file);
// Up to `limit` bytes of a regular file of a recovery folder, read without following a link
// and without waiting on a pipe; nullopt for anything else.
std::optional<std::string> readOwnFile(const std::filesystem::path& file, std::size_t limit);
// Whether a log holds any entry: one that is only its header lost nothing.
bool logHoldsEntries(const std::filesystem::path& file);
// Copies or logs of any number: a folder with them but no description is damaged.
bool holdsNumberedFiles(const std::filesystem::path& folder);
std::string infoText(const TableInfo& info);
std::optional<TableInfo> readInfo(const std::filesystem::path& file);
// Anything in a folder that a program of ours did not put there, or that is no regular file
// (a link, a pipe), makes it foreign: the name of the first such, or nullopt.
std::optional<std::string> foreignFile(const std::filesystem::path& folder);
// Removes a folder of ours whose lock is held: the lock goes last, so that another start
// never finds the folder half gone and unlocked.
void removeFolder(const std::filesystem::path& folder);
// What copies being written when their program ended left behind.
void removeTemporaries(const std::filesystem::path& folder);

} // namespace recovery
