#include "platform/hugepageheap.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kReportTo = "QEL_HUGE_HEAP_TEST_REPORT";

// Huge pages in use by this process, in kB, from the kernel's own count.
long anonHugePagesKb()
{
    std::ifstream in("/proc/self/smaps_rollup");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("AnonHugePages:"))
            return std::stol(line.substr(14));
    return -1;
}

bool hugePagesOffOnThisMachine()
{
    std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(in, modes);
    return modes.empty() || modes.find("[never]") != std::string::npos;
}

} // namespace

// Run only as the second start of the test below: says what it was started with and what
// it gives the programs it starts.
TEST(HugePageHeapSecondStart, Reports)
{
    const char* reportTo = std::getenv(kReportTo);
    if (reportTo == nullptr)
        GTEST_SKIP() << "only run by HugePageHeapTest";
    char* argv[] = {nullptr};
    hugepageheap::restartWithHugePages(argv);
    const char* now = std::getenv("GLIBC_TUNABLES");
    // Records as a table keeps them: many small blocks, 64 MiB in all.
    std::vector<std::unique_ptr<char[]>> blocks;
    for (int i = 0; i < 1 << 20; ++i) {
        blocks.emplace_back(new char[64]);
        blocks.back()[0] = 1;
    }
    std::ofstream(reportTo) << (anonHugePagesKb() > 0 ? "huge" : "small") << "\n"
                            << (now != nullptr ? now : "(none)") << "\n";
}

// The program starts once more with its heap in huge pages, whatever tunables it had, and
// then hands on the environment as it found it.
TEST(HugePageHeapTest, TheSecondStartHasHugePagesAndHandsOnTheEnvironmentAsItWas)
{
    struct Case {
        const char* tunables; // nullptr: none set
        const char* handedOn;
    };
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address sanitizer's allocator takes no glibc tunables";
#endif
    if (hugePagesOffOnThisMachine())
        GTEST_SKIP() << "transparent huge pages are off on this machine";
    const Case cases[] = {
        {nullptr, "(none)"},
        {"glibc.malloc.tcache_count=5", "glibc.malloc.tcache_count=5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tunables != nullptr ? c.tunables : "no tunables");
        TempFolder temp("qelhugeheap");
        const std::string report = (temp.path() / "report").string();
        const pid_t child = ::fork();
        if (child == 0) {
            ::setenv(kReportTo, report.c_str(), 1);
            if (c.tunables != nullptr)
                ::setenv("GLIBC_TUNABLES", c.tunables, 1);
            else
                ::unsetenv("GLIBC_TUNABLES");
            std::string filter = "--gtest_filter=HugePageHeapSecondStart.*";
            char* argv[] = {const_cast<char*>("qel_model_tests"), filter.data(), nullptr};
            hugepageheap::restartWithHugePages(argv);
            ::_exit(3); // the second start never came
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        std::ifstream in(report);
        std::string pages;
        std::string handed;
        std::getline(in, pages);
        std::getline(in, handed);
        EXPECT_EQ(pages, "huge");
        EXPECT_EQ(handed, c.handedOn);
    }
}
