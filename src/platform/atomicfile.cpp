#include "platform/atomicfile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSuffix = ".qelsave";
constexpr std::size_t kRandomLength = 6; // as mkstemps' XXXXXX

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

// ".NAME.XXXXXX.qelsave" for any NAME.
bool isAnyTemporary(std::string_view name)
{
    const std::size_t tail = 1 + kRandomLength + kSuffix.size();
    if (name.size() < 2 + tail || name.front() != '.' || !name.ends_with(kSuffix))
        return false;
    const std::string_view dotted = name.substr(name.size() - tail, 1 + kRandomLength);
    return dotted.front() == '.' && isRandomPart(dotted.substr(1));
}

// A save under way holds a lock on its temporary file: one that can be locked was left by
// a save that ended without cleaning up. Only regular files of our own user go.
void removeUnheld(const fs::path& file, std::chrono::seconds leftFor)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return;
    struct stat st {};
    const bool old = ::fstat(fd, &st) == 0 &&
                     std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(st.st_mtime) >= leftFor;
    if (old && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        ::unlink(file.c_str());
    ::close(fd);
}

// Another target's save may have made its file and not yet locked it: only files left for a
// while are taken for an ended save's.
constexpr std::chrono::seconds kOtherTargetsLeftFor{10};

// The temporary files of the saves under way, for a signal handler to remove: fixed slots,
// because a handler may neither allocate nor lock. The only state shared by the process.
constexpr std::size_t kLiveSlots = 16;
struct LiveSlot {
    std::atomic<bool> claimed{false};
    std::atomic<bool> ready{false};
    char path[PATH_MAX]{};
};
LiveSlot liveSlots[kLiveSlots];

int registerLive(const std::string& path)
{
    if (path.size() >= PATH_MAX)
        return -1;
    for (std::size_t i = 0; i < kLiveSlots; ++i) {
        bool free = false;
        if (liveSlots[i].claimed.compare_exchange_strong(free, true)) {
            std::memcpy(liveSlots[i].path, path.c_str(), path.size() + 1);
            liveSlots[i].ready = true;
            return static_cast<int>(i);
        }
    }
    return -1;
}

void unregisterLive(int slot)
{
    if (slot < 0)
        return;
    liveSlots[slot].ready = false;
    liveSlots[slot].claimed = false;
}

void removeLiveAndStop(int signal)
{
    for (LiveSlot& slot : liveSlots) {
        if (slot.ready)
            ::unlink(slot.path);
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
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
    unregisterLive(liveSlot_);
    liveSlot_ = -1;
    if (!temp_.empty()) {
        std::error_code ec;
        fs::remove(temp_, ec);
        temp_.clear();
    }
}

// A save that was killed leaves its temporary file behind. A live save holds a lock on its
// own, so only files nobody holds are removed, and only ours by their exact name.
void AtomicFile::removeLeftoversOf(const fs::path& target)
{
    std::error_code ec;
    for (fs::directory_iterator it(folderOf(target), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (isTemporaryOf(target, name))
            removeUnheld(it->path(), std::chrono::seconds(0));
        else if (isAnyTemporary(name))
            removeUnheld(it->path(), kOtherTargetsLeftFor);
    }
}

void AtomicFile::removeTemporariesWhenStopped()
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction now {};
        // A signal the caller chose to ignore (nohup) stays ignored.
        if (::sigaction(signal, nullptr, &now) != 0 || now.sa_handler == SIG_IGN)
            continue;
        struct sigaction stop {};
        stop.sa_handler = removeLiveAndStop;
        sigemptyset(&stop.sa_mask);
        ::sigaction(signal, &stop, nullptr);
    }
}

// As mkostemps, but the name is given to a stop by a signal before the file exists, so that
// no moment leaves a file of ours unnamed (a name taken by another file is never given).
bool AtomicFile::createTemporary()
{
    static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    for (int tries = 0; tries < 100; ++tries) {
        std::string path = (folderOf(target_) / ("." + target_.filename().string() + ".")).string();
        for (std::size_t i = 0; i < kRandomLength; ++i)
            path += kLetters[pick(random)];
        path += kSuffix;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0)
            continue;
        liveSlot_ = registerLive(path);
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            temp_ = std::move(path);
            return true;
        }
        const int why = errno;
        unregisterLive(liveSlot_);
        liveSlot_ = -1;
        if (why != EEXIST) {
            errno = why;
            return false;
        }
    }
    errno = EEXIST;
    return false;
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
    removeLeftoversOf(target_);
    written_ = flushedFrom_ = 0;
    if (!createTemporary())
        return fail(errno);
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
    unregisterLive(liveSlot_);
    liveSlot_ = -1;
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
