#include "platform/programfolder.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path homeFolder()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr)
        return pw->pw_dir;
    return fs::temp_directory_path();
}

fs::path dataHome()
{
    // The XDG rule: a relative XDG_DATA_HOME is invalid and ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/')
        return xdg;
    return homeFolder() / ".local" / "share";
}

} // namespace

fs::path programFolder()
{
    return dataHome() / "Kavrin Program Files" / "QeL Desktop";
}

fs::path systemFolder()
{
    return programFolder() / "System";
}
fs::path tempFolder()
{
    return systemFolder() / "Temp";
}
fs::path databaseFolder()
{
    return systemFolder() / "Qel";
}
fs::path customButtonFolder()
{
    return systemFolder() / "Custom";
}
fs::path settingsFilePath()
{
    return systemFolder() / "0.dat";
}
fs::path workFilePath()
{
    return tempFolder() / "1~.000";
}
