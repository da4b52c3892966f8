#include "settings/general.h"

#include "platform/programfolder.h"

#include <fnmatch.h>
#include <system_error>

namespace fs = std::filesystem;

namespace General {

bool FileExists(const std::string& path)
{
    if (path.empty())
        return false;
    std::error_code ec;
    const fs::path p(path);
    const std::string pattern = p.filename().string();
    if (pattern.find_first_of("*?") == std::string::npos)
        return fs::is_regular_file(p, ec);
    const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.is_regular_file(ec) && fnmatch(pattern.c_str(), entry.path().filename().c_str(), 0) == 0)
            return true;
    }
    return false;
}

bool FolderExists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

bool CreateProgramFolders()
{
    std::error_code ec;
    fs::create_directories(programFolder(), ec);
    if (!fs::is_directory(programFolder(), ec))
        return false;
    for (const fs::path& folder : {systemFolder(), tempFolder(), databaseFolder(), customButtonFolder()})
        fs::create_directories(folder, ec);
    return true;
}

void CleanTempFolder()
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(tempFolder(), ec)) {
        if (!entry.is_directory(ec))
            fs::remove(entry.path(), ec);
    }
}

} // namespace General
