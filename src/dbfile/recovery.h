#pragma once

#include "dbfile/changelog.h"
#include "dbfile/dbwriter.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class CellStore;
struct TableChange;

// Recovery data. While a table has changes not saved, what it takes to rebuild it is kept in
// a folder of this program's own under the recovery root, so that a crash, a kill or a power
// cut loses at most the last second of work. Each running program has its own folder, locked
// for as long as it runs; a folder whose lock is free belongs to a program that ended without
// cleaning up, and its table is offered back at the next start.
//
// A folder holds (numbers are generations, rising for the life of the folder):
//   lock            the lock file
//   table.json      the file the table belongs to; the first generation of the current table
//                   (lower numbers are stale leftovers); and, when the table was its file as it
//                   is on disk (opened or saved), the generation whose base is that file and the
//                   file's size, time and a digest of its start, to tell it is still that file
//   table-N.QEL     a whole copy of the table, in its own format (scrambled with its password
//                   line, or sealed with its key), written on a thread from a snapshot
//   changes-N.log   the changes made after base N (the file, or copy N) began, entry by entry
// The table is the newest base that is still good, plus the logs from its number on.
namespace recovery {

// What tells that a file is still the one a log was made against.
struct FileFacts {
    bool exists = false;
    std::uintmax_t size = 0;
    std::int64_t modified = 0; // nanoseconds since 1970
    std::string digest;        // of the file's first 64 KiB, in hex

    bool operator==(const FileFacts&) const = default;
};

// The facts of `file` as it is now; a missing file does not exist.
FileFacts factsOf(const std::string& file);

// What the next start needs to give the table back. No text of the table.
struct TableInfo {
    std::string file; // absolute; empty for a table never saved
    int first = 1;    // of the current table: lower numbers are leftovers of an earlier one
    int fileBase = 0; // above 0: the base of this generation is `file` as `facts` describe it
    FileFacts facts;
};

// A folder and the lock that makes it ours while we hold it.
class FolderLock {
  public:
    enum class Refusal { None, Held, Unreadable, Gone }; // Gone: removed meanwhile
    // Takes the lock of `folder` (making its lock file); nullptr when another program holds it
    // or the folder cannot be read, and then `why` says which.
    static std::unique_ptr<FolderLock> take(const std::filesystem::path& folder, Refusal* why = nullptr);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    const std::filesystem::path& folder() const { return folder_; }

  private:
    FolderLock(std::filesystem::path folder, int fd) : folder_(std::move(folder)), fd_(fd) {}
    std::filesystem::path folder_;
    int fd_;
};

// Why `folder` may not be used as a recovery root: it must be a real folder, not a link to
// somewhere else; empty when it may (it is made when missing).
std::string whyNotOwnFolder(const std::filesystem::path& folder);

struct Recoverable;

// This program's own recovery folder.
class Session {
  public:
    // Makes and locks a new folder under `root`; nullptr when it cannot (no recovery then),
    // with the reason in `why`.
    static std::unique_ptr<Session> begin(const std::filesystem::path& root, std::string* why = nullptr);
    // Leaves the folder for the next start: only end() says the program ended cleanly. A copy
    // being written is stopped.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The table is now exactly `file` as it is on disk (just opened or saved): what was kept
    // goes, and the changes from here on are logged against the file, sealed with `key` when
    // the table is encrypted. False when the log cannot be begun (see failure()).
    bool beginFromFile(const std::string& file, std::shared_ptr<const dbfile::SealKey> key);
    // The table belongs to `file` (empty: to none) but is not that file's content: what was
    // kept goes, and nothing is kept until the first copy begins.
    bool beginWithoutBase(const std::string& file);
    // Carries on the folder of a table just recovered from it, whose logs were replayed whole:
    // its copies and logs stay, a new log goes on from them, and this session's own folder goes.
    bool adopt(Recoverable& recovered, std::shared_ptr<const dbfile::SealKey> key);

    // A change to the table, recorded while a log goes on from a base.
    void record(const CellStore& store, const TableChange& change) { log_.record(store, change); }
    // Hands the changes recorded so far to the log's writer; at the end of each turn.
    void flushChanges() { log_.flush(); }
    // The log cannot carry the table (no base yet, a change too large for it, a failed
    // write), or has grown long: a new copy is wanted.
    bool wantsCopy() const;
    // Changes are being recorded over a base: the file, or a copy that was begun.
    bool logging() const { return log_.isOpen() && !log_.broken(); }

    // Begins a whole copy of `store` on a thread, from a snapshot that shares the store's
    // records, and a new log after it; returns at once. False while a copy is being written,
    // or when the new log cannot be begun.
    bool beginCopy(CellStore& store, const dbfile::WriteOptions& options);
    bool copyRunning() const { return copy_ != nullptr; }
    // Once the copy last begun has ended: whether it is whole on disk. Never waits.
    std::optional<bool> copyFinished();
    // Waits for a copy being written; true when none was or it is whole.
    bool finishCopy();
    // Stops a copy being written; what was whole before stays.
    void stopCopy();
    // The table can be rebuilt from this folder: its base is whole on disk.
    bool hasBase() const { return hasBase_; }
    // Waits until every change handed over is on disk (tests, a clean end).
    void drain() { log_.drain(); }

    // Why the last copy or log could not be written, for a person; empty while all is kept.
    std::string failure() const;

    // The table has nothing left to lose (saved, closed without saving, replaced): copies and
    // logs go.
    void discard();
    // A clean end of the program: the folder goes.
    void end();

    const std::filesystem::path& folder() const { return lock_->folder(); }
    std::filesystem::path copyPath() const; // of the copy last begun

  private:
    struct CopyJob;
    explicit Session(std::unique_ptr<FolderLock> lock);
    bool describe();
    bool startLog(int generation);
    void dropWhere(const std::function<bool(int)>& drop);
    void dropBelow(int generation);
    void dropAbove(int generation);
    bool takeCopy();
    void noteCopy(CopyJob& job);
    void reapStopped(bool wait);
    bool baseFileChanged() const;
    std::unique_ptr<FolderLock> lock_;
    ChangeLog log_;
    TableInfo info_;
    std::shared_ptr<const dbfile::SealKey> key_;
    std::unique_ptr<CopyJob> copy_;
    std::list<std::unique_ptr<CopyJob>> stopped_; // told to stop, perhaps still writing
    int generation_ = 0;                          // of the base or copy last begun, and its log
    bool hasBase_ = false;
    bool copyStopped_ = false;
    bool hasCopySinceFile_ = false; // the chain no longer needs the file
    std::string failure_;
};

// A table left by a program that ended without saving, held locked while the user decides.
struct Recoverable {
    enum class FileState { Unchanged, Changed, Deleted };
    std::unique_ptr<FolderLock> lock;
    std::filesystem::path folder;
    TableInfo info;
    int base = 0;                               // the generation the table is rebuilt from
    bool baseIsFile = false;                    // the base is the table's own file, else copy `base`
    int lastLog = 0;                            // the newest log that follows it (base - 1: none)
    std::filesystem::file_time_type recordedAt; // when the last change was written
    FileState fileState = FileState::Unchanged; // of info.file, against what the folder knew

    // What the table is read from: its file, or the copy.
    std::filesystem::path source() const;
    // Applies the logged changes that followed the base to `store`, which holds it (`key`:
    // the table's, when it is encrypted).
    ReplayResult replayChanges(CellStore& store, const std::shared_ptr<const dbfile::SealKey>& key) const;
};

struct Found {
    std::vector<Recoverable> recoverable;
    // Folders that could not be used: one paragraph each for the user.
    std::vector<std::string> notes;
};

// How many folders the aside root keeps; older ones go when another is moved there.
constexpr int KeptAside = 5;

// What the next start would offer from `folder` if its program ended now, without taking
// its lock (tests look into a running program's folder); nullopt when it has nothing to lose.
std::optional<Recoverable> peek(const std::filesystem::path& folder);

// The tables under `root` that no running program holds. Folders of ended programs with
// nothing to recover are removed; damaged or foreign ones are moved to `asideRoot`;
// unreadable ones are named and left alone.
Found findRecoverable(const std::filesystem::path& root, const std::filesystem::path& asideRoot);

std::filesystem::path copyPath(const std::filesystem::path& folder, int generation);
std::filesystem::path logPath(const std::filesystem::path& folder, int generation);

// The user put the table off for another start. A table kept as its file plus logs would be
// lost once the file is saved again: `table`, rebuilt from them, becomes the folder's newest
// copy (written with `options`, dated when its last change was recorded). False when it
// could not be written; the folder is then as it was.
bool keepAsCopy(Recoverable& r, const CellStore& table, const dbfile::WriteOptions& options);
// The same for a table kept as its file plus logs, rebuilt from them here; an encrypted file,
// whose password only the user can give, or a log that does not replay whole is left as it is.
void keepWithoutFile(Recoverable& r);

// A table kept as its file plus logs whose file was written since it was found: its folder
// is moved aside and the paragraph that says so is returned; nullopt while the file fits.
std::optional<std::string> setAsideIfFileChanged(Recoverable& r, const std::filesystem::path& asideRoot);

// The table was recovered, or refused: its folder goes.
void remove(Recoverable& r);
// The folder is moved aside for the user to look at; the paragraph that says where.
std::string moveAside(Recoverable& r, const std::filesystem::path& asideRoot);
// The same for a folder of the root, by its path.
std::string moveFolderAside(const std::filesystem::path& folder, const std::filesystem::path& asideRoot,
                            const std::string& why);

} // namespace recovery
