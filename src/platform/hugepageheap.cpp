#include "platform/hugepageheap.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace hugepageheap {

namespace {

constexpr const char* kTunables = "GLIBC_TUNABLES";
constexpr const char* kHugeHeap = "glibc.malloc.hugetlb=1";
// Set in the second start: "=" and the tunables as they were, or empty when there were none.
constexpr const char* kRestarted = "QEL_TUNABLES_BEFORE_RESTART";

void restore(const char* before)
{
    if (*before == '=')
        ::setenv(kTunables, before + 1, 1);
    else
        ::unsetenv(kTunables);
    ::unsetenv(kRestarted);
}

} // namespace

void restartWithHugePages(char** argv)
{
    if (const char* before = std::getenv(kRestarted)) {
        restore(before);
        return;
    }
    const char* tunables = std::getenv(kTunables);
    const std::string before = tunables != nullptr ? "=" + std::string(tunables) : std::string();
    const std::string wanted =
        tunables != nullptr && *tunables != '\0' ? std::string(tunables) + ":" + kHugeHeap : std::string(kHugeHeap);
    ::setenv(kRestarted, before.c_str(), 1);
    ::setenv(kTunables, wanted.c_str(), 1);
    // By its own path, not /proc/self/exe, so that its process keeps its name.
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec)
        ::execv(self.c_str(), argv);
    restore(before.c_str()); // no second start: go on as we are
}

} // namespace hugepageheap
