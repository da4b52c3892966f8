#include "platform/regularfile.h"

#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

// Only a regular file at the very name is opened, with its size; anything else says why,
// and a pipe without a writer is refused at once rather than waited for.
TEST(RegularFile, OnlyARegularFileIsOpenedAndNeverThroughALink)
{
    const TempFolder temp{"qelregular"};
    const fs::path plain = temp.path() / "plain.txt";
    std::ofstream(plain) << "abc";
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        int errorNumber;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"a regular file", [&](const fs::path& p) { fs::copy_file(plain, p); }, 0, ""},
        {"nothing", [](const fs::path&) {}, ENOENT, "no such file or directory"},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, EISDIR, "a folder, not a regular file"},
        {"a pipe", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, ENODEV, "not a regular file"},
        {"a link to a regular file", [&](const fs::path& p) { fs::create_symlink(plain, p); }, ELOOP,
         "a symbolic link, not a regular file"},
        {"a link to a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, ELOOP,
         "a symbolic link, not a regular file"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = temp.path() / std::to_string(++n);
        c.make(file);
        alarm(30); // a pipe waited for would hang here: end the run instead
        const RegularFile opened = openRegularFile(file);
        alarm(0);
        EXPECT_EQ(opened.errorNumber, c.errorNumber);
        EXPECT_EQ(opened.why, c.why);
        EXPECT_EQ(opened.fd.isOpen(), c.errorNumber == 0);
        if (opened.fd.isOpen()) {
            EXPECT_EQ(opened.size, 3U);
            char bytes[4] = {};
            EXPECT_EQ(::read(opened.fd.get(), bytes, sizeof bytes), 3);
            EXPECT_STREQ(bytes, "abc");
        }
    }
}

TEST(RegularFile, ReasonsAreShortAndLowerCase)
{
    const std::vector<std::pair<int, std::string>> cases = {
        {ENOSPC, "no space left on device"}, {EFBIG, "the file size limit was reached"},
        {EIO, "input/output error"},         {EROFS, "read-only file system"},
        {EACCES, "permission denied"},
    };
    for (const auto& [error, why] : cases)
        EXPECT_EQ(reasonFor(error), why);
}
