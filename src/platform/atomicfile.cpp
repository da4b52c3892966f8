#include "platform/atomicfile.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSuffix = ".qelsave";
constexpr std::size_t kRandomLength = 6; // mkstemps' XXXXXX

fs::path folderOf(const fs::path& target)
{
    return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

// The most links followed in a row before the path counts as a loop, as the kernel's own limit.
constexpr int kMaxLinkHops = 40;

mode_t newFileMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool isRandomPart(std::string_view s)
{
    if (s.size() != kRandomLength)
        return false;
    for (const char ch : s) {
        if (!((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')))
            return false;
    }
    return true;
}

// Renames `from` to `to` unless `to` exists, also on file systems without RENAME_NOREPLACE.
bool moveWithoutReplacing(const fs::path& from, const fs::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST)
        return false;
    std::error_code ec;
    if (fs::exists(to, ec)) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

} // namespace

AtomicFile::AtomicFile(fs::path target) : target_(std::move(target))
{
    followLinks();
}

// A symbolic link is written through: the file it names is replaced, or made when it does not
// exist yet, and the link itself stays a link.
void AtomicFile::followLinks()
{
    for (int hops = 0; hops < kMaxLinkHops; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(target_, ec))
            return;
        const fs::path next = fs::read_symlink(target_, ec);
        if (ec)
            return;
        target_ = next.is_absolute() ? next : folderOf(target_) / next;
        throughLink_ = true;
    }
    linkLoop_ = true;
}

AtomicFile::~AtomicFile()
{
    discard();
}

bool AtomicFile::isTemporaryOf(const fs::path& target, std::string_view fileName)
{
    const std::string name = "." + target.filename().string() + ".";
    if (fileName.size() != name.size() + kRandomLength + kSuffix.size() || !fileName.starts_with(name) ||
        !fileName.ends_with(kSuffix))
        return false;
    return isRandomPart(fileName.substr(name.size(), kRandomLength));
}

bool AtomicFile::fail(int errorNumber)
{
    return failWith(std::strerror(errorNumber), errorNumber);
}

bool AtomicFile::failWith(std::string why, int errorNumber)
{
    error_ = std::move(why);
    errorNumber_ = errorNumber;
    discard();
    return false;
}

void AtomicFile::discard()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) {
        std::error_code ec;
        fs::remove(temp_, ec);
        temp_.clear();
    }
}

// A save that was killed leaves its temporary file behind. A live save holds a lock on its
// own, so only files nobody holds are removed, and only ours by their exact name.
void AtomicFile::removeLeftovers() const
{
    std::error_code ec;
    for (fs::directory_iterator it(folderOf(target_), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!isTemporaryOf(target_, name))
            continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(it->path().c_str());
        ::close(fd);
    }
}

bool AtomicFile::open()
{
    // Past a file-size limit the write must fail with EFBIG; the default SIGXFSZ would end
    // the program and take the unsaved table with it.
    std::signal(SIGXFSZ, SIG_IGN);
    discard();
    error_.clear();
    errorNumber_ = 0;
    if (linkLoop_)
        return fail(ELOOP);
    std::error_code ec;
    if (throughLink_ && !fs::is_directory(folderOf(target_), ec))
        return failWith("The link points into a folder that does not exist: " + folderOf(target_).string(), ENOENT);
    struct stat old {};
    const bool exists = ::stat(target_.c_str(), &old) == 0;
    // A folder cannot be replaced by a file: say so before any bytes are written.
    if (exists && S_ISDIR(old.st_mode))
        return fail(EISDIR);
    if (exists && S_ISREG(old.st_mode)) {
        // Renaming over a file needs only the folder's permission; the file's own is
        // the user's word that it must not change.
        if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            return failWith("The file is read-only", EACCES);
        if (::access(target_.c_str(), W_OK) != 0)
            return fail(errno);
    }
    removeLeftovers();
    std::string pattern = (folderOf(target_) / ("." + target_.filename().string() + ".XXXXXX")).string();
    pattern += kSuffix;
    fd_ = ::mkostemps(pattern.data(), static_cast<int>(kSuffix.size()), O_CLOEXEC);
    written_ = flushedFrom_ = 0;
    if (fd_ < 0)
        return fail(errno);
    temp_ = pattern;
    // Held until the end, so that another save of the same file leaves this one alone.
    ::flock(fd_, LOCK_EX | LOCK_NB);
    // The new file keeps the old one's permissions (and owner, where we may set it).
    if (exists && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
        [[maybe_unused]] const int ignored = ::fchown(fd_, old.st_uid, old.st_gid);
    }
    mode_ = exists ? (old.st_mode & 07777) : newFileMode();
    if (::fchmod(fd_, mode_) != 0)
        return fail(errno);
    return true;
}

bool AtomicFile::write(const char* data, std::size_t size)
{
    if (fd_ < 0)
        return false;
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        written_ += n;
    }
    startFlushing();
    return true;
}

// A large file is sent on to the disk while it is being written, so that commit() waits
// for the last few megabytes rather than for all of them. Only a start: where the system
// cannot, commit() does it all.
void AtomicFile::startFlushing()
{
    constexpr off_t kFlushEvery = 8 << 20;
    if (written_ - flushedFrom_ < kFlushEvery)
        return;
    ::sync_file_range(fd_, flushedFrom_, written_ - flushedFrom_, SYNC_FILE_RANGE_WRITE);
    flushedFrom_ = written_;
}

bool AtomicFile::commit()
{
    return finish(true);
}

bool AtomicFile::commitAsNew()
{
    return finish(false);
}

bool AtomicFile::finish(bool replace)
{
    if (fd_ < 0)
        return false;
    // A library writing by name may have made the temporary file anew: sync what the name
    // holds, and through our own descriptor too, which alone reports our write errors.
    struct stat mine {};
    struct stat named {};
    if (::fstat(fd_, &mine) != 0 || ::stat(temp_.c_str(), &named) != 0)
        return fail(errno);
    if (::fsync(fd_) != 0)
        return fail(errno);
    if (mine.st_ino != named.st_ino || mine.st_dev != named.st_dev) {
        const int fd = ::open(temp_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return fail(errno);
        const bool synced = ::fchmod(fd, mode_) == 0 && ::fsync(fd) == 0;
        const int why = errno;
        ::close(fd);
        if (!synced)
            return fail(why);
    }
    if (!(replace ? ::rename(temp_.c_str(), target_.c_str()) == 0 : moveWithoutReplacing(temp_, target_)))
        return fail(errno);
    temp_.clear();
    ::close(fd_);
    fd_ = -1;
    // Make the rename itself durable.
    const int dir = ::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

std::string writeFileAtomically(const fs::path& target, std::string_view bytes)
{
    AtomicFile file(target);
    if (file.open() && file.write(bytes) && file.commit())
        return {};
    return file.error();
}
