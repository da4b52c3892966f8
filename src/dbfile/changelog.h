#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

class CellStore;
struct TableChange;

// The changes made to a table since its last recovery copy began, appended to a file as
// they are made, so that the copy and the changes after it give back the table as the user
// left it. Entries are checksummed and scrambled like the table's file; a torn or damaged
// entry ends the log, so a kill during a write loses at most that entry.
namespace recovery {

class ChangeLog {
  public:
    // Past this many bytes of changes waiting for one entry, a change is too large to record
    // (a whole table read in, say): the log breaks and a new copy of the table is wanted.
    static constexpr std::size_t MaxEntryBytes = 4U << 20U;

    ChangeLog();
    ~ChangeLog();
    ChangeLog(const ChangeLog&) = delete;
    ChangeLog& operator=(const ChangeLog&) = delete;

    // Starts a new log at `file`, replacing any there; false when it cannot be made.
    bool start(const std::filesystem::path& file);
    // Stops logging; what was written stays.
    void close();
    bool isOpen() const { return fd_ >= 0; }

    // Records `change` as `store` now holds it, to be written by the next flush().
    void record(const CellStore& store, const TableChange& change);
    // Writes the changes recorded since the last flush as one entry.
    void flush();
    bool hasPending() const { return !ops_.empty(); }
    // A change could not be recorded: the log ends there until the next start().
    bool broken() const { return broken_; }
    std::size_t bytesWritten() const { return written_; }
    // Asks the syncing thread to make what was written durable; the caller never waits.
    void syncSoon();

  private:
    bool recordOps(const CellStore& store, const TableChange& change); // false: cannot be recorded
    void breakHere();
    bool writeEntry(const std::string& ops);
    void syncLoop();

    int fd_ = -1;
    std::string ops_;
    std::size_t written_ = 0;
    bool broken_ = false;
    bool unsynced_ = false;

    std::mutex syncMutex_;
    std::condition_variable syncWake_;
    std::deque<int> toSync_; // duplicates of log descriptors, closed once synced
    bool stopping_ = false;
    std::thread syncer_;
};

struct ReplayResult {
    int entries = 0;       // whole entries applied
    bool complete = false; // the log ended cleanly: no torn or damaged entry, no break
};

// Applies the whole entries of the log at `file` to `store`, in order, up to the first
// that is torn, damaged or marks a break. A missing or foreign file applies nothing.
ReplayResult replay(const std::filesystem::path& file, CellStore& store);

} // namespace recovery
