#include "platform/regularfile.h"

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

std::string whyNotARegularFile(const std::filesystem::path& file)
{
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(file, ec);
    if (std::filesystem::is_directory(status))
        return "It is a folder, not a file.";
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        return "It is not a regular file but a pipe, socket or device, which cannot be read.";
    return {};
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileDescriptor::~FileDescriptor()
{
    if (fd_ >= 0)
        ::close(fd_);
}

namespace {

RegularFile refused(int errorNumber, std::string why)
{
    RegularFile r;
    r.errorNumber = errorNumber;
    r.why = std::move(why);
    return r;
}

} // namespace

RegularFile openRegularFile(const std::filesystem::path& file, Links links)
{
    // O_NONBLOCK: opening a pipe must not wait for a writer; fstat then refuses it.
    const int follow = links == Links::Followed ? 0 : O_NOFOLLOW;
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | follow | O_NONBLOCK | O_CLOEXEC));
    if (!fd.isOpen()) {
        const int error = errno;
        return refused(error, error == ELOOP ? "a symbolic link, not a regular file" : reasonFor(error));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        const int error = errno;
        return refused(error, reasonFor(error));
    }
    if (S_ISDIR(st.st_mode))
        return refused(EISDIR, "a folder, not a regular file");
    if (!S_ISREG(st.st_mode))
        return refused(ENODEV, "not a regular file");
    RegularFile r;
    r.fd = std::move(fd);
    r.size = static_cast<std::uint64_t>(st.st_size);
    r.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return r;
}

std::string reasonFor(int errorNumber)
{
    // Past `ulimit -f` the write fails with EFBIG, whose own text ("file too large") misleads.
    if (errorNumber == EFBIG)
        return "the file size limit was reached";
    std::string why = std::generic_category().message(errorNumber);
    if (!why.empty())
        why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
    return why;
}
