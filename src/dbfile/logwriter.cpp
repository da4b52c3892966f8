#include "dbfile/logwriter.h"

#include "dbfile/logentries.h"
#include "platform/regularfile.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <unistd.h>
#include <vector>

namespace recovery {

int writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

LogFile::LogFile(int fd, int folderFd, std::shared_ptr<const dbfile::SealKey> key, std::uint64_t logId)
    : fd(fd), folderFd(folderFd), key(std::move(key)), logId(logId)
{
}

LogFile::~LogFile()
{
    ::close(fd);
    if (folderFd >= 0)
        ::close(folderFd);
}

LogWriter::LogWriter() : thread_([this] { run(); }) {}

LogWriter::~LogWriter()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void LogWriter::hand(std::shared_ptr<LogFile> file, std::uint64_t index, std::int64_t time, std::string ops)
{
    {
        const std::lock_guard lock(mutex_);
        backlog_ += ops.size();
        ++handed_;
        queue_.push_back(Job{std::move(file), index, time, std::move(ops)});
    }
    wake_.notify_one();
}

void LogWriter::drain()
{
    std::unique_lock lock(mutex_);
    drained_.wait(lock, [this] { return done_ == handed_; });
}

std::size_t LogWriter::backlog() const
{
    const std::lock_guard lock(mutex_);
    return backlog_;
}

std::optional<std::string> LogWriter::failure(const LogFile& file) const
{
    const std::lock_guard lock(mutex_);
    return file.failure;
}

// Takes all that waits at once, so that one sync covers what came in while the last was written.
void LogWriter::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty())
            return;
        std::deque<Job> jobs;
        jobs.swap(queue_);
        lock.unlock();
        writeAndSync(jobs);
        std::size_t bytes = 0;
        for (const Job& job : jobs)
            bytes += job.ops.size();
        const std::size_t count = jobs.size();
        jobs.clear(); // the last entry of a closed log closes its file
        lock.lock();
        done_ += count;
        backlog_ -= bytes;
        drained_.notify_all();
    }
}

void LogWriter::writeAndSync(const std::deque<Job>& jobs)
{
    std::vector<LogFile*> written;
    for (const Job& job : jobs) {
        LogFile& file = *job.file;
        if (file.failed)
            continue;
        std::string entry;
        try {
            entry = makeEntry({file.key.get(), file.logId, job.index}, job.time, job.ops);
        } catch (const std::bad_alloc&) {
            fail(file, ENOMEM);
            continue;
        }
        if (const int error = writeAll(file.fd, entry); error != 0)
            fail(file, error);
        else if (std::find(written.begin(), written.end(), &file) == written.end())
            written.push_back(&file);
    }
    for (LogFile* file : written) {
        if (file->failed)
            continue;
        if (::fdatasync(file->fd) != 0) {
            fail(*file, errno);
        } else if (file->folderFd >= 0) {
            ::fsync(file->folderFd);
            ::close(file->folderFd);
            file->folderFd = -1;
        }
    }
}

void LogWriter::fail(LogFile& file, int errorNumber)
{
    {
        const std::lock_guard lock(mutex_);
        file.failure = reasonFor(errorNumber);
    }
    file.failed = true;
}

} // namespace recovery
