#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace dbfile {
class SealKey;
}

namespace recovery {

// Writes `bytes` whole; 0, or the errno of the write that failed.
int writeAll(int fd, std::string_view bytes);

// A log file while entries are on their way to it; its descriptors close with the last entry.
struct LogFile {
    LogFile(int fd, int folderFd, std::shared_ptr<const dbfile::SealKey> key, std::uint64_t logId);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    const int fd;
    int folderFd; // synced after the first entry, so that the new file's name lasts too
    const std::shared_ptr<const dbfile::SealKey> key;
    const std::uint64_t logId;
    // Once an entry failed, none after it is written: a replay must never skip one.
    std::atomic<bool> failed = false;
    std::optional<std::string> failure; // why; under the writer's lock
};

// Writes the entries of change logs on a thread of its own, in the order they are handed
// over: each is scrambled or sealed, checksummed and written, and then made durable, one
// fdatasync covering every entry written since the last.
class LogWriter {
  public:
    LogWriter();
    // Writes what is left first.
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    void hand(std::shared_ptr<LogFile> file, std::uint64_t index, std::int64_t time, std::string ops);
    // Waits until everything handed over is written and synced, or has failed.
    void drain();
    // The bytes of ops handed over and not yet written.
    std::size_t backlog() const;
    std::optional<std::string> failure(const LogFile& file) const;

  private:
    struct Job {
        std::shared_ptr<LogFile> file;
        std::uint64_t index;
        std::int64_t time;
        std::string ops;
    };

    void run();
    void writeAndSync(const std::deque<Job>& jobs);
    void fail(LogFile& file, int errorNumber);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable drained_;
    std::deque<Job> queue_;
    std::uint64_t handed_ = 0;
    std::uint64_t done_ = 0;
    std::size_t backlog_ = 0;
    bool stopping_ = false;
    std::thread thread_; // last: starts once the rest is there
};

} // namespace recovery
