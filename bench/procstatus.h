#pragma once

#include <fstream>
#include <string>

// A figure of this process from /proc/self/status in KiB (VmRSS, VmHWM, ...); -1 when absent.
inline long statusKiB(const std::string& field)
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}
