#include "dbfile/recoveryfolder.h"

#include "platform/atomicfile.h"
#include "platform/regularfile.h"
#include "table/cellstore.h"

#include <functional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace recovery {

namespace {

std::string newFolderName()
{
    std::random_device device;
    return std::to_string(::getpid()) + "-" + std::to_string(device() % 1000000000U);
}

} // namespace

// A copy written on a thread from a snapshot of the table; told to stop, it ends at its next
// batch and its file is never renamed into place.
struct Session::CopyJob {
    int generation = 0;
    fs::path target;
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    bool ok = false;
    std::string error;
    std::thread thread;

    ~CopyJob()
    {
        if (thread.joinable())
            thread.join();
    }
};

Session::Session(std::unique_ptr<FolderLock> lock) : lock_(std::move(lock)) {}

std::unique_ptr<Session> Session::begin(const fs::path& root, std::string* why)
{
    const auto refuse = [why](std::string reason) {
        if (why != nullptr)
            *why = std::move(reason);
        return nullptr;
    };
    if (std::string notOwn = whyNotOwnFolder(root); !notOwn.empty())
        return refuse(std::move(notOwn));
    std::error_code ec;
    fs::create_directories(root, ec);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const fs::path folder = root / newFolderName();
        if (!fs::create_directory(folder, ec))
            continue;
        // 0700: the copies of protected tables are scrambled only, as their files are.
        fs::permissions(folder, fs::perms::owner_all, ec);
        if (auto lock = FolderLock::take(folder))
            return std::unique_ptr<Session>(new Session(std::move(lock)));
    }
    return refuse("no folder could be made in " + root.string() + (ec ? " (" + ec.message() + ")" : std::string()));
}

Session::~Session()
{
    stopCopy();
    reapStopped(true);
}

fs::path Session::copyPath() const
{
    return recovery::copyPath(folder(), generation_);
}

bool Session::describe()
{
    const std::string error = writeFileAtomically(folder() / InfoName, infoText(info_));
    if (!error.empty())
        failure_ = error;
    return error.empty();
}

bool Session::startLog(int generation)
{
    if (log_.start(logPath(folder(), generation), key_))
        return true;
    failure_ = log_.failure().value_or("the change log could not be made");
    return false;
}

bool Session::beginFromFile(const std::string& file, std::shared_ptr<const dbfile::SealKey> key)
{
    discard();
    key_ = std::move(key);
    ++generation_;
    info_ = {file, generation_, generation_, factsOf(file)};
    hasCopySinceFile_ = false;
    failure_.clear();
    hasBase_ = describe() && startLog(generation_);
    if (!hasBase_)
        discard();
    return hasBase_;
}

bool Session::beginWithoutBase(const std::string& file)
{
    discard();
    info_ = {file, generation_ + 1, 0, {}};
    failure_.clear();
    return describe();
}

bool Session::adopt(Recoverable& recovered, std::shared_ptr<const dbfile::SealKey> key)
{
    discard();
    std::unique_ptr<FolderLock> own = std::move(lock_);
    lock_ = std::move(recovered.lock);
    removeFolder(own->folder());
    own.reset();
    info_ = recovered.info;
    key_ = std::move(key);
    hasBase_ = true;
    hasCopySinceFile_ = !recovered.baseIsFile;
    removeTemporaries(folder());
    // What does not follow on from the chain just replayed (a copy or log begun after it when
    // the program ended) must not be mistaken for its continuation.
    dropAbove(std::max(recovered.lastLog, recovered.base));
    generation_ = recovered.lastLog + 1;
    failure_.clear();
    if (!startLog(generation_)) {
        hasBase_ = false;
        return false;
    }
    return true;
}

std::string Session::failure() const
{
    if (!failure_.empty())
        return failure_;
    return log_.failure().value_or(std::string());
}

bool Session::wantsCopy() const
{
    return !hasBase_ || copyStopped_ || !log_.isOpen() || log_.broken() || log_.bytesWritten() > LongLogBytes ||
           baseFileChanged();
}

// Another program wrote the file the log goes on from: the log no longer fits it, and only
// a copy keeps the changes.
bool Session::baseFileChanged() const
{
    if (info_.fileBase == 0 || hasCopySinceFile_)
        return false;
    struct stat st {};
    if (::stat(info_.file.c_str(), &st) != 0)
        return true;
    const std::int64_t modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return static_cast<std::uintmax_t>(st.st_size) != info_.facts.size || modified != info_.facts.modified;
}

bool Session::beginCopy(CellStore& store, const dbfile::WriteOptions& options)
{
    reapStopped(false);
    if (copy_)
        return false;
    const int generation = generation_ + 1;
    auto job = std::make_unique<CopyJob>();
    job->generation = generation;
    job->target = recovery::copyPath(folder(), generation);
    // The log of the base before goes on up to this moment; the new log begins with the copy.
    log_.flush();
    key_ = options.sealKey;
    if (!startLog(generation)) {
        log_.close();
        return false;
    }
    generation_ = generation;
    copyStopped_ = false;
    dbfile::WriteOptions copyOptions = options;
    copyOptions.progress = nullptr;
    copyOptions.cancel = &job->cancel;
    std::shared_ptr<const CellStore> snapshot = store.shareSnapshot();
    CopyJob* running = job.get();
    job->thread = std::thread([running, snapshot = std::move(snapshot), copyOptions]() mutable {
        const dbfile::WriteResult w = dbfile::writeDatabase(running->target, *snapshot, copyOptions);
        snapshot.reset();
        running->ok = w.ok;
        running->error = w.errorNumber != 0 ? reasonFor(w.errorNumber) : w.error;
        running->done.store(true, std::memory_order_release);
    });
    copy_ = std::move(job);
    return true;
}

std::optional<bool> Session::copyFinished()
{
    reapStopped(false);
    if (!copy_ || !copy_->done.load(std::memory_order_acquire))
        return std::nullopt;
    return takeCopy();
}

bool Session::finishCopy()
{
    return !copy_ || takeCopy();
}

// The copy last begun, once its thread has ended: whether it is whole.
bool Session::takeCopy()
{
    copy_->thread.join();
    const bool ok = copy_->ok;
    noteCopy(*copy_);
    copy_.reset();
    return ok;
}

void Session::noteCopy(CopyJob& job)
{
    if (!job.ok) {
        failure_ = job.error.empty() ? "the copy could not be written" : job.error;
        // The log begun with the copy has nothing to follow on from: it goes, and the next
        // try begins another.
        if (job.generation == generation_) {
            log_.close();
            std::error_code ec;
            fs::remove(logPath(folder(), job.generation), ec);
        }
        return;
    }
    hasBase_ = true;
    hasCopySinceFile_ = true;
    failure_.clear();
    // Copies and logs older than this copy are no longer needed to rebuild the table.
    dropBelow(job.generation);
}

void Session::stopCopy()
{
    if (!copy_)
        return;
    copy_->cancel.store(true);
    stopped_.push_back(std::move(copy_));
    // Its log may follow a log that broke: only a new copy is sure to carry the table on.
    copyStopped_ = true;
}

// A stopped copy that finished anyway is not wanted: its file goes once its thread has ended.
void Session::reapStopped(bool wait)
{
    for (auto it = stopped_.begin(); it != stopped_.end();) {
        CopyJob& job = **it;
        if (!wait && !job.done.load(std::memory_order_acquire)) {
            ++it;
            continue;
        }
        job.thread.join();
        std::error_code ec;
        if (job.ok && lock_)
            fs::remove(job.target, ec);
        it = stopped_.erase(it);
    }
    // Only when nothing is being written: a copy under way has its temporary file there.
    if (lock_ && !copy_ && stopped_.empty())
        removeTemporaries(folder());
}

// Removes the copies and logs whose numbers `drop` picks.
void Session::dropWhere(const std::function<bool(int)>& drop)
{
    std::error_code ec;
    for (fs::directory_iterator it(folder(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::optional<int> number = copyNumber(name);
        if (!number)
            number = logNumber(name);
        if (number && drop(*number))
            fs::remove(it->path(), ec);
    }
}

void Session::dropBelow(int generation)
{
    dropWhere([generation](int number) { return number < generation; });
}

void Session::dropAbove(int generation)
{
    dropWhere([generation](int number) { return number > generation; });
}

void Session::discard()
{
    stopCopy();
    log_.close();
    hasBase_ = false;
    dropBelow(generation_ + 1);
    reapStopped(false);
}

void Session::end()
{
    discard();
    reapStopped(true);
    removeFolder(folder());
}

} // namespace recovery
