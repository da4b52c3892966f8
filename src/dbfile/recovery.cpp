/*
 * Looks through the recovery root at start for folders left by programs that ended without
 * cleaning up, and decides for each whether to offer its table, remove the folder or move it
 * aside. findRecoverable takes each folder's lock and reads its description. choose() then picks
 * the base (the newest copy, else the table's own file while its facts still match) and the run of
 * logs after it. An offered folder stays locked inside its Recoverable until remove, moveAside,
 * keepAsCopy or keepWithoutFile settles it, and replayChanges rebuilds the table from the base
 * plus its logs. The aside root is pruned to its newest KeptAside entries.
 */
#include "dbfile/recoveryfolder.h"

#include "dbfile/dbformat.h"
#include "dbfile/dbreader.h"
#include "platform/atomicfile.h"
#include "table/cellstore.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace recovery {

namespace {

// Only the newest few folders stay aside: each may hold a whole copy of a large table.
void pruneAside(const fs::path& asideRoot)
{
    std::vector<std::pair<fs::file_time_type, fs::path>> entries;
    std::error_code ec;
    for (fs::directory_iterator it(asideRoot, ec), end; !ec && it != end; it.increment(ec)) {
        // ec is shared with the walk: a failed status or time read ends the listing, leaving the
        // entries gathered so far. Entries that are not folders get the oldest time, so they sort
        // last and go first.
        const bool folder = it->symlink_status(ec).type() == fs::file_type::directory;
        entries.emplace_back(folder ? fs::last_write_time(it->path(), ec) : fs::file_time_type::min(), it->path());
    }
    if (entries.size() <= static_cast<std::size_t>(KeptAside))
        return;
    // Newest first, so entries from index KeptAside on are the older ones: with 7 entries and
    // KeptAside 5, entries 5 and 6 are removed.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = KeptAside; i < entries.size(); ++i)
        fs::remove_all(entries[i].second, ec); // never follows a link inside
}

std::string keptAsideHint(const fs::path& asideRoot)
{
    return " Only the newest " + std::to_string(KeptAside) + " folders in " + asideRoot.string() +
           " are kept; you may delete it there yourself once you no longer need it.";
}

// When the base or a log after it was last written.
fs::file_time_type lastWritten(const Recoverable& r)
{
    std::error_code ec;
    // A file base starts at the minimum time, so only its logs count; a copy's own write time
    // counts too.
    fs::file_time_type last = r.baseIsFile ? fs::file_time_type::min() : fs::last_write_time(r.source(), ec);
    // When lastLog is base - 1 the loop does not run, and the copy's time alone is returned.
    for (int g = r.base; g <= r.lastLog; ++g) {
        const fs::file_time_type written = fs::last_write_time(logPath(r.folder, g), ec);
        if (!ec)
            last = std::max(last, written);
    }
    return last;
}

std::string movedAside(const fs::path& folder, const fs::path& asideRoot, const std::string& lead)
{
    std::error_code ec;
    // When the aside root is a link or not a folder, nothing is created or renamed, and the reason
    // goes into the paragraph instead of an error code.
    const std::string notOwn = whyNotOwnFolder(asideRoot);
    if (notOwn.empty())
        fs::create_directories(asideRoot, ec);
    const fs::path target = asideRoot / folder.filename();
    if (notOwn.empty())
        fs::rename(folder, target, ec);
    if (!notOwn.empty() || ec)
        return lead + " and could not be moved aside (" + (notOwn.empty() ? ec.message() : notOwn) +
               "); it was left where it is.";
    // Dating the moved folder now makes pruneAside count it among the newest, so the folder just
    // put aside is not pruned at once even when its logs are old.
    fs::last_write_time(target, fs::file_time_type::clock::now(), ec); // when it was put aside
    pruneAside(asideRoot);
    return lead + "; it was moved to " + target.string() + "." + keptAsideHint(asideRoot);
}

// The logs that follow `base` one after another: the newest of them.
int lastLogAfter(const fs::path& folder, int base)
{
    // Starting one below base makes a base without logs yield base - 1, which means none: with
    // base 3 and logs 3 and 4 present but not 5, the result is 4.
    int last = base - 1;
    std::error_code ec;
    while (fs::exists(logPath(folder, last + 1), ec))
        ++last;
    return last;
}

// Whether any of the logs holds a change: a log that is only its header lost nothing.
bool logsHoldChanges(const fs::path& folder, int from, int to)
{
    // An empty range, to below from, returns false.
    for (int g = from; g <= to; ++g) {
        if (logHoldsEntries(logPath(folder, g)))
            return true;
    }
    return false;
}

// Why a folder of the recovery root cannot be used, for a person; nullopt when it can.
std::optional<std::string> whyUnusable(const fs::path& folder, bool described)
{
    // A foreign file is reported first, even when the description is also missing.
    if (const std::optional<std::string> foreign = foreignFile(folder))
        return "it holds " + *foreign + ", which this program did not put there";
    std::error_code ec;
    // A folder without a readable description is damaged only when it holds numbered files or an
    // info file. An empty one passes here and is later removed as having nothing to lose.
    if (!described && (holdsNumberedFiles(folder) || fs::exists(folder / InfoName, ec)))
        return "its description is missing or damaged";
    return std::nullopt;
}

enum class Verdict { Offer, NothingToLose, Damaged, FileChanged };

// Picks the base of a locked folder of ours: the newest whole copy of the current table,
// else its file when that is still the file the logs were made against.
Verdict choose(Recoverable& r)
{
    const fs::path folder = r.folder;
    std::optional<int> copy;
    std::error_code ec;
    // Files numbered below info.first belong to an earlier table of this folder and are deleted
    // while the newest copy number is found.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::optional<int> number = copyNumber(name);
        std::optional<int> log = logNumber(name);
        if ((number && *number < r.info.first) || (log && *log < r.info.first)) {
            std::error_code removing;
            fs::remove(it->path(), removing); // a table this program had before
            continue;
        }
        if (number && (!copy || *number > *copy))
            copy = number;
    }
    // The file's facts are compared only when the description names a file base; with fileBase 0
    // the state stays Unchanged.
    const FileFacts now = factsOf(r.info.file);
    if (r.info.fileBase > 0 && !now.exists)
        r.fileState = Recoverable::FileState::Deleted;
    else if (r.info.fileBase > 0 && now != r.info.facts)
        r.fileState = Recoverable::FileState::Changed;
    // A copy at or above the file's generation is the newer base: with fileBase 3 and copies 2 and
    // 4, copy 4 is the base; with only copy 2, the file at generation 3 is.
    if (copy && *copy >= r.info.fileBase) {
        r.base = *copy;
        r.baseIsFile = false;
    } else if (r.info.fileBase > 0) {
        r.base = r.info.fileBase;
        r.baseIsFile = true;
    } else {
        return Verdict::NothingToLose; // changes without a base cannot be given back
    }
    r.lastLog = lastLogAfter(folder, r.base);
    // Empty logs are checked before the file's state, so a changed file whose logs hold nothing
    // leads to removal rather than a move aside.
    if (r.baseIsFile && !logsHoldChanges(folder, r.base, r.lastLog))
        return Verdict::NothingToLose;
    if (r.baseIsFile && r.fileState != Recoverable::FileState::Unchanged)
        return Verdict::FileChanged;
    // A copy that is a link or not a regular file is never read.
    if (!r.baseIsFile && !isRegularNotLink(r.source()))
        return Verdict::Damaged;
    // recordedAt is set only for a folder that is offered.
    r.recordedAt = lastWritten(r);
    return Verdict::Offer;
}

std::string fileChangedNote(const Recoverable& r, const fs::path& asideRoot)
{
    const std::string what =
        r.fileState == Recoverable::FileState::Deleted ? "has been deleted" : "has been changed by another program";
    return movedAside(r.folder, asideRoot,
                      "The unsaved changes to " + r.info.file + " cannot be recovered: the file " + what +
                          " since, and the changes were recorded against the file as it was. The recovery data "
                          "in " +
                          r.folder.string() + " was not used");
}

} // namespace

std::optional<std::string> setAsideIfFileChanged(Recoverable& r, const fs::path& asideRoot)
{
    // Only a file base depends on the file; a copy base is never set aside here.
    if (!r.baseIsFile)
        return std::nullopt;
    const FileFacts now = factsOf(r.info.file);
    if (now == r.info.facts)
        return std::nullopt;
    r.fileState = now.exists ? Recoverable::FileState::Changed : Recoverable::FileState::Deleted;
    // The folder is moved aside inside fileChangedNote, and the lock is released afterwards.
    std::string note = fileChangedNote(r, asideRoot);
    r.lock.reset();
    return note;
}

fs::path Recoverable::source() const
{
    return baseIsFile ? fs::path(info.file) : copyPath(folder, base);
}

ReplayResult Recoverable::replayChanges(CellStore& store, const std::shared_ptr<const dbfile::SealKey>& key) const
{
    ReplayResult total;
    total.complete = true;
    // Logs are replayed in generation order, adding up entries and keeping the latest time. The
    // first damaged or unfinished log ends the run with complete false, and no later log is
    // applied.
    for (int g = base; g <= lastLog; ++g) {
        const ReplayResult r = replay(logPath(folder, g), store, key);
        total.entries += r.entries;
        // A log without a timed entry keeps the time of the log before it.
        if (r.lastTime != 0)
            total.lastTime = r.lastTime;
        if (r.damaged) {
            total.damaged = true;
            total.complete = false;
            return total;
        }
        if (!r.complete) {
            total.complete = false;
            return total; // a break: the copy that was to carry on was not finished
        }
    }
    return total;
}

Found findRecoverable(const fs::path& root, const fs::path& asideRoot)
{
    Found found;
    // A root that is a link or not a real folder gives nothing found and no notes.
    if (!whyNotOwnFolder(root).empty())
        return found; // never walked: it may lead anywhere
    std::error_code ec;
    std::vector<fs::path> folders;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        // Only real folders are listed; a link to a folder is skipped.
        if (it->symlink_status(ec).type() == fs::file_type::directory)
            folders.push_back(it->path());
    }
    // Sorting by path gives offers and notes the same order from one start to the next.
    std::sort(folders.begin(), folders.end());
    for (const fs::path& folder : folders) {
        FolderLock::Refusal refusal = FolderLock::Refusal::None;
        std::unique_ptr<FolderLock> lock = FolderLock::take(folder, &refusal);
        if (refusal == FolderLock::Refusal::Held || refusal == FolderLock::Refusal::Gone)
            continue; // a running program's, or removed by one just now
        // Any other refusal without a lock means the folder could not be read; it is named and not
        // touched.
        if (!lock) {
            found.notes.push_back("Recovery data in " + folder.string() +
                                  " cannot be read (no permission, or it belongs to another user); it was left "
                                  "where it is.");
            continue;
        }
        const std::optional<TableInfo> info = readInfo(folder / InfoName);
        // The program that left the folder may have been killed saving its table.
        if (info && fs::path(info->file).is_absolute())
            AtomicFile::removeLeftoversOf(info->file);
        // The lock is released before the folder is moved aside.
        if (const std::optional<std::string> why = whyUnusable(folder, info.has_value())) {
            lock.reset();
            found.notes.push_back(movedAside(
                folder, asideRoot, "Recovery data in " + folder.string() + " could not be read (" + *why + ")"));
            continue;
        }
        Recoverable r;
        r.lock = std::move(lock);
        r.folder = folder;
        if (info)
            r.info = *info;
        // Without a description there is no base to rebuild from, so the folder is removed.
        const Verdict verdict = info ? choose(r) : Verdict::NothingToLose;
        if (verdict == Verdict::Offer) {
            found.recoverable.push_back(std::move(r));
        } else if (verdict == Verdict::FileChanged) {
            const std::string note = fileChangedNote(r, asideRoot);
            r.lock.reset();
            found.notes.push_back(note);
        } else if (verdict == Verdict::Damaged) {
            r.lock.reset();
            found.notes.push_back(
                movedAside(folder, asideRoot,
                           "Recovery data in " + folder.string() + " could not be read (its copy is no regular file)"));
        } else {
            remove(r); // ended with nothing to lose
        }
    }
    return found;
}

std::optional<Recoverable> peek(const fs::path& folder)
{
    // No lock is taken, but choose() still runs in full, including its removal of files numbered
    // below info.first.
    const std::optional<TableInfo> info = readInfo(folder / InfoName);
    if (!info)
        return std::nullopt;
    Recoverable r;
    r.folder = folder;
    r.info = *info;
    if (choose(r) != Verdict::Offer)
        return std::nullopt;
    return r;
}

bool keepAsCopy(Recoverable& r, const CellStore& table, const dbfile::WriteOptions& options)
{
    // The new copy takes the generation after both the base and the last log. With base 3 and logs
    // up to 5 it is copy 6, and lastLog becomes 5, meaning no logs follow.
    const int generation = std::max(r.base, r.lastLog) + 1;
    const fs::path copy = copyPath(r.folder, generation);
    if (!dbfile::writeDatabase(copy, table, options).ok)
        return false;
    std::error_code ec;
    // Dating the copy when its last change was recorded keeps lastWritten at that time on a later
    // start rather than the time of this write.
    fs::last_write_time(copy, r.recordedAt, ec);
    r.base = generation;
    r.baseIsFile = false;
    r.lastLog = generation - 1;
    return true;
}

void keepWithoutFile(Recoverable& r)
{
    if (!r.baseIsFile)
        return;
    CellStore table;
    dbfile::ReadOptions read;
    // The file is opened without asking for its password; a sealed file, or logs that do not
    // replay whole, leave the folder as it is.
    read.acceptPassword = [](const std::string&) { return true; }; // the copy keeps its password line
    const dbfile::ReadResult opened = dbfile::readDatabase(r.source(), table, read);
    if (!opened.opened() || opened.sealed || !r.replayChanges(table, nullptr).complete)
        return;
    dbfile::WriteOptions options;
    options.password = opened.passwordFormat ? opened.password : std::string(dbfile::NoPasswordSentinel);
    keepAsCopy(r, table, options);
}

void remove(Recoverable& r)
{
    // A Recoverable whose lock was already released, or never taken as in peek, removes nothing.
    if (!r.lock)
        return;
    removeFolder(r.lock->folder());
    r.lock.reset();
}

std::string moveAside(Recoverable& r, const fs::path& asideRoot)
{
    // The folder comes from the lock, so r must still hold it here.
    const fs::path folder = r.lock->folder();
    r.lock.reset();
    return movedAside(folder, asideRoot, "Recovery data in " + folder.string() + " could not be read");
}

std::string moveFolderAside(const fs::path& folder, const fs::path& asideRoot, const std::string& lead)
{
    return movedAside(folder, asideRoot, lead);
}

} // namespace recovery
