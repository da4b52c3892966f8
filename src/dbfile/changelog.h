#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class CellStore;
struct TableChange;

namespace dbfile {
class SealKey;
}

// The changes made to a table since its last recovery copy began, appended to a file as
// they are made, so that the copy and the changes after it give back the table as the user
// left it. Entries are checksummed and scrambled like the table's file, or sealed with the
// table's key when the table is encrypted; a torn or damaged entry ends the log, so a kill
// during a write loses at most that entry. The file's layout: logentries.h.
namespace recovery {

struct LogFile;
class LogWriter;

class ChangeLog {
  public:
    // Past this many bytes of changes waiting for one entry, a change is too large to record
    // (a whole table read in, say): the log breaks and a new copy of the table is wanted.
    static constexpr std::size_t MaxEntryBytes = 4U << 20U;

    ChangeLog();
    // Writes what was handed over first.
    ~ChangeLog();
    ChangeLog(const ChangeLog&) = delete;
    ChangeLog& operator=(const ChangeLog&) = delete;

    // Starts a new log at `file`, replacing any there, its entries sealed with `key` when one
    // is given. False when it cannot be made; failure() then says why, and nothing is left.
    bool start(const std::filesystem::path& file, std::shared_ptr<const dbfile::SealKey> key = nullptr);
    // Stops logging; what was written stays, and what was handed over is still written.
    void close();
    bool isOpen() const { return file_ != nullptr; }

    // Records `change` as `store` now holds it, to be written by the next flush().
    void record(const CellStore& store, const TableChange& change);
    // Hands the changes recorded since the last flush to the writing thread as one entry,
    // stamped with the time now; it is written and made durable there, in order.
    void flush();
    bool hasPending() const { return !ops_.empty(); }
    // A change could not be recorded, or an entry not written: the log ends there until the
    // next start().
    bool broken() const;
    // Why the disk refused the log, lower-case ("no space left on device"); nullopt while it
    // has not.
    std::optional<std::string> failure() const;
    // The size of the log once what was handed over is written.
    std::size_t bytesWritten() const { return written_; }
    // Waits until everything handed over, to this log and those before it, is written and
    // synced, or has failed.
    void drain();

  private:
    bool recordOps(const CellStore& store, const TableChange& change); // false: cannot be recorded
    void breakHere();
    void handOver();
    bool failToStart(int errorNumber);

    std::unique_ptr<LogWriter> writer_; // made by the first start()
    std::shared_ptr<LogFile> file_;
    std::optional<std::string> startFailure_;
    std::uint64_t logId_ = 0;   // a sealed log's: bound to its entries with their numbers
    std::uint64_t entries_ = 0; // handed over so far
    std::int64_t lastTime_ = 0;
    std::string ops_;
    std::size_t written_ = 0;
    bool broken_ = false;
};

struct ReplayResult {
    int entries = 0;           // whole entries applied
    std::int64_t lastTime = 0; // when the last of them was recorded, ms since 1970; 0 for none or a version 1 log
    bool complete = false;     // the log ended cleanly: nothing damaged, no break
    // Something after the last entry applied could not be read: a checksum or seal that does
    // not match, ops that do not read, a size past the end or past any entry, bytes left over,
    // or a file that is no log of ours (or a sealed one without its key). Not at a break.
    bool damaged = false;
};

// Applies the whole entries of the log at `file` to `store`, in order, up to the first that
// is torn, damaged or marks a break. Reads only a regular file, entry by entry, never past
// the size it had when opened. A missing file applies nothing and is not damaged.
ReplayResult replay(const std::filesystem::path& file, CellStore& store,
                    const std::shared_ptr<const dbfile::SealKey>& key = nullptr);

} // namespace recovery
