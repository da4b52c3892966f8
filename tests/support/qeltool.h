#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>

// The qel tool run as a script runs it: its exit code, standard output and standard error.
struct ToolRun {
    int code;
    std::string out;
    std::string err;
};

inline std::string fileContents(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs `tool` with `args` (quoted by the caller) and `input` on standard input; the streams
// pass through files in `folder`. `shell` runs first in the same shell, e.g. a ulimit.
inline ToolRun runTool(const std::string& tool, const std::filesystem::path& folder, const std::string& args,
                       const std::string& input = {}, const std::string& shell = {})
{
    const std::filesystem::path in = folder / "stdin.txt";
    const std::filesystem::path err = folder / "stderr.txt";
    std::ofstream(in, std::ios::binary) << input;
    const std::string command = shell + tool + " " + args + " <" + in.string() + " 2>" + err.string();
    ToolRun run{};
    std::FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.out.append(buffer, n);
    run.code = WEXITSTATUS(pclose(pipe));
    run.err = fileContents(err);
    return run;
}
