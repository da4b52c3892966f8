#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

// Runs a Python script with Debian's python3 and its openpyxl; returns what it printed.
// A failing script fails the test with its error output.
inline std::string runPython(const std::string& script, const std::filesystem::path& folder)
{
    const std::filesystem::path file = folder / "script.py";
    const std::filesystem::path err = folder / "script.err";
    std::ofstream(file) << "import openpyxl, sys\n" << script;
    const std::string command = "/usr/bin/python3 '" + file.string() + "' 2>'" + err.string() + "'";
    std::string out;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "python3 could not be started";
        return out;
    }
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    const int status = pclose(pipe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::ifstream in(err);
        ADD_FAILURE() << "python3 failed:\n" << std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
}

// Python that patches members of a zip archive: patch(path, {name: text}), adding or replacing.
inline const char* const kZipPatcher = R"PY(
import zipfile, shutil
def patch(path, members, drop=()):
    src = zipfile.ZipFile(path)
    items = [(i, src.read(i.filename)) for i in src.infolist() if i.filename not in members and i.filename not in drop]
    src.close()
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as out:
        for info, data in items:
            out.writestr(info, data)
        for name, text in members.items():
            out.writestr(name, text)
)PY";
