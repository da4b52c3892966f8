#pragma once

#include "dbfile/changelog.h"
#include "dbfile/dbwriter.h"
#include "platform/forkedwork.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CellStore;
struct TableChange;

// Recovery data. While a table has changes not saved, a copy of it is kept in a folder of
// this program's own under the recovery root, so that a crash, a kill or a power cut loses
// at most the last few seconds of work. Each running program has its own folder, locked for
// as long as it runs; a folder whose lock is free belongs to a program that ended without
// cleaning up, and its copy is offered back at the next start. The copy is the table's own
// file format, scrambled and with the table's password line, written by a forked child from
// the memory as it was at the fork, so the window never waits for it. Every change made
// after a copy began goes to a change log beside it as it is made; copy and logs are
// numbered, so that the last whole copy and the logs from its number on give back the table.
namespace recovery {

// What the next start needs to tell the user what was lost. No text of the table.
struct TableInfo {
    std::string file;              // the table's file; empty for a table never saved
    std::uintmax_t fileSize = 0;   // the file as it was opened or saved, to tell whether
    std::int64_t fileModified = 0; // another program wrote it since (nanoseconds since 1970)
};

// The facts of `file` as they are now; zero size and time for a missing file.
TableInfo describeFile(const std::string& file);

// A folder and the lock that makes it ours while we hold it.
class FolderLock {
  public:
    // Takes the lock of `folder` (making its lock file); nullopt when another program holds it.
    static std::unique_ptr<FolderLock> take(const std::filesystem::path& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    const std::filesystem::path& folder() const { return folder_; }

  private:
    FolderLock(std::filesystem::path folder, int fd) : folder_(std::move(folder)), fd_(fd) {}
    std::filesystem::path folder_;
    int fd_;
};

// This program's own recovery folder.
class Session {
  public:
    // Makes and locks a new folder under `root`; nullptr when it cannot (no recovery then).
    static std::unique_ptr<Session> begin(const std::filesystem::path& root);
    // Leaves the folder for the next start: only end() says the program ended cleanly.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The table now shown, written beside its copy.
    bool describe(const TableInfo& info);
    // Starts writing a copy of `store` with the table's own password line and returns at once;
    // false while the last copy is still being written, or when no child could be made.
    bool snapshot(const CellStore& store, const dbfile::WriteOptions& options);
    bool snapshotRunning() const { return writer_.running(); }
    // A copy is whole on disk since the last discard(), and the logs go on from it.
    bool hasWholeCopy() const { return hasWholeCopy_; }
    // Once the copy last started has ended: whether it is whole on disk. Never waits.
    std::optional<bool> snapshotFinished();
    // Waits for a copy being written; true when none was or it is whole.
    bool finishSnapshot();
    // Stops a copy being written; the last whole copy stays.
    void stopSnapshot();
    // A change to the table, recorded when a copy is there to record it over.
    void record(const CellStore& store, const TableChange& change) { log_.record(store, change); }
    // Writes the changes recorded so far; at the end of each turn of the event loop.
    void flushChanges() { log_.flush(); }
    bool hasPendingChanges() const { return log_.hasPending(); }
    // The log cannot carry the table any further (a change too large for it, another table,
    // a failed write), or has grown long: a new copy is wanted.
    bool wantsSnapshot() const;
    bool logBroken() const { return log_.isOpen() && log_.broken(); }
    // Makes the changes written durable, on another thread.
    void syncSoon() { log_.syncSoon(); }

    // The table has nothing left to lose (saved, closed without saving, replaced): a copy
    // being written is stopped and the copy goes.
    void discard();
    // A clean end of the program: the folder goes.
    void end();

    const std::filesystem::path& folder() const { return lock_->folder(); }
    std::filesystem::path snapshotPath() const;

  private:
    explicit Session(std::unique_ptr<FolderLock> lock) : lock_(std::move(lock)) {}
    void dropOlderThan(int generation);
    void noteFinished(bool whole);
    std::unique_ptr<FolderLock> lock_;
    ForkedWork writer_;
    ChangeLog log_;
    int generation_ = 0; // of the copy last begun, and of the log that follows it
    bool hasWholeCopy_ = false;
};

// A copy left by a program that ended without saving, held locked while the user decides.
struct Recoverable {
    std::unique_ptr<FolderLock> lock;
    TableInfo info;
    int generation = 0;                         // of the last whole copy
    std::filesystem::file_time_type recordedAt; // when the last change was written
    bool fileChangedSince = false;              // the table's file is not as it was opened

    std::filesystem::path snapshot() const;
    // Applies the logged changes that followed the copy to `store`, read from it. False when
    // a log ended torn or damaged (what came before it is applied).
    bool replayChanges(CellStore& store) const;
};

struct Found {
    std::vector<Recoverable> recoverable;
    // Folders that could not be read, each moved aside: one sentence each for the user.
    std::vector<std::string> movedAside;
};

// The copies under `root` that no running program holds. Folders of ended programs with
// nothing to recover are removed; damaged or foreign ones are moved to `asideRoot`.
Found findRecoverable(const std::filesystem::path& root, const std::filesystem::path& asideRoot);

// The number of the newest copy in `folder` (copies are renamed into place whole), or nullopt.
std::optional<int> newestCopy(const std::filesystem::path& folder);
std::filesystem::path copyPath(const std::filesystem::path& folder, int generation);
// Applies the logs that follow copy `generation` in `folder` to `store`, which holds that
// copy; false when a log ended torn or damaged (what came before it is applied).
bool replayLogs(const std::filesystem::path& folder, int generation, CellStore& store);

// The copy is taken back or refused: its folder goes.
void remove(Recoverable& r);
// The copy cannot be read after all: its folder is moved aside; the sentence for the user.
std::string moveAside(Recoverable& r, const std::filesystem::path& asideRoot);

} // namespace recovery
