#pragma once

#include <filesystem>
#include <string>

// Shared file routines.
namespace General {

// True when at least one existing regular file matches `path`; '*' and '?' may appear in its name.
bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);
// Makes the program folder and System/, System/Temp/, System/Qel/, System/Custom/.
// Returns false only when the program folder itself cannot be made.
bool CreateProgramFolders();
// Deletes every file in System/Temp/; failures are ignored.
void CleanTempFolder();

} // namespace General
