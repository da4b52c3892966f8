#include "dbfile/recovery.h"

#include "platform/atomicfile.h"
#include "table/cellstore.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <random>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace recovery {

namespace {

constexpr const char* kLockName = "lock";
constexpr const char* kInfoName = "table.json";
constexpr std::string_view kSnapshotPrefix = "table-";
constexpr std::string_view kSnapshotSuffix = ".QEL";
constexpr std::string_view kLogPrefix = "changes-";
constexpr std::string_view kLogSuffix = ".log";
// A log past this size replays slowly and is replaced by a new copy.
constexpr std::size_t kLongLogBytes = 64U << 20U;

std::string numbered(std::string_view prefix, int generation, std::string_view suffix)
{
    return std::string(prefix) + std::to_string(generation) + std::string(suffix);
}

// The number of a name made by numbered(), or nullopt.
std::optional<int> numberOf(std::string_view name, std::string_view prefix, std::string_view suffix)
{
    if (!name.starts_with(prefix) || !name.ends_with(suffix) || name.size() <= prefix.size() + suffix.size())
        return std::nullopt;
    const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    return std::stoi(std::string(digits));
}

std::optional<int> snapshotNumber(std::string_view name)
{
    return numberOf(name, kSnapshotPrefix, kSnapshotSuffix);
}

std::optional<int> logNumber(std::string_view name)
{
    return numberOf(name, kLogPrefix, kLogSuffix);
}

fs::path snapshotIn(const fs::path& folder, int generation)
{
    return folder / numbered(kSnapshotPrefix, generation, kSnapshotSuffix);
}

fs::path logIn(const fs::path& folder, int generation)
{
    return folder / numbered(kLogPrefix, generation, kLogSuffix);
}

bool isOurFileName(std::string_view name)
{
    return name == kLockName || name == kInfoName || snapshotNumber(name) || logNumber(name);
}

std::string newFolderName()
{
    std::random_device device;
    return std::to_string(::getpid()) + "-" + std::to_string(device() % 1000000000U);
}

std::string infoText(const TableInfo& info)
{
    const nlohmann::json j = {{"file", info.file}, {"size", info.fileSize}, {"modified", info.fileModified}};
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::optional<TableInfo> readInfo(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("file") || !j["file"].is_string() || !j.contains("size") ||
        !j["size"].is_number_unsigned() || !j.contains("modified") || !j["modified"].is_number_integer())
        return std::nullopt;
    return TableInfo{j["file"].get<std::string>(), j["size"].get<std::uintmax_t>(), j["modified"].get<std::int64_t>()};
}

// A copy being written when its program ended leaves a temporary file named after it.
bool isTemporaryOfOurs(const fs::path& folder, std::string_view name)
{
    for (std::size_t dot = name.find('.', 1); dot != std::string_view::npos; dot = name.find('.', dot + 1)) {
        const std::string_view target = name.substr(1, dot - 1);
        if (isOurFileName(target) && AtomicFile::isTemporaryOf(folder / target, name))
            return true;
    }
    return false;
}

// Anything in a folder that a program of ours did not put there makes it foreign.
bool holdsOnlyOurFiles(const fs::path& folder)
{
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!isOurFileName(name) && !isTemporaryOfOurs(folder, name))
            return false;
    }
    return !ec;
}

std::string moveFolderAside(const fs::path& folder, const fs::path& asideRoot)
{
    std::error_code ec;
    fs::create_directories(asideRoot, ec);
    const fs::path target = asideRoot / folder.filename();
    fs::rename(folder, target, ec);
    if (ec)
        return "Recovery data in " + folder.string() + " could not be read and could not be moved aside (" +
               ec.message() + ").";
    return "Recovery data in " + folder.string() + " could not be read; it was moved to " + target.string() + ".";
}

} // namespace

std::optional<int> newestCopy(const fs::path& folder)
{
    std::optional<int> last;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::optional<int> number = snapshotNumber(it->path().filename().string());
        if (number && (!last || *number > *last))
            last = number;
    }
    return last;
}

namespace {

// When the copy numbered `generation`, or a log after it, was last written.
fs::file_time_type lastWritten(const fs::path& folder, int generation)
{
    std::error_code ec;
    fs::file_time_type last = fs::last_write_time(snapshotIn(folder, generation), ec);
    for (int g = generation;; ++g) {
        const fs::file_time_type written = fs::last_write_time(logIn(folder, g), ec);
        if (ec)
            return last;
        last = std::max(last, written);
    }
}

} // namespace

TableInfo describeFile(const std::string& file)
{
    TableInfo info{file, 0, 0};
    std::error_code ec;
    if (file.empty() || !fs::is_regular_file(file, ec))
        return info;
    info.fileSize = fs::file_size(file, ec);
    const auto modified = fs::last_write_time(file, ec);
    if (!ec)
        info.fileModified = std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count();
    return info;
}

std::unique_ptr<FolderLock> FolderLock::take(const fs::path& folder)
{
    const int fd = ::open((folder / kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return nullptr;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<FolderLock>(new FolderLock(folder, fd));
}

FolderLock::~FolderLock()
{
    ::close(fd_);
}

std::unique_ptr<Session> Session::begin(const fs::path& root)
{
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
    return nullptr;
}

Session::~Session() = default;

fs::path Session::snapshotPath() const
{
    return snapshotIn(folder(), generation_);
}

bool Session::describe(const TableInfo& info)
{
    return writeFileAtomically(folder() / kInfoName, infoText(info)).empty();
}

bool Session::snapshot(const CellStore& store, const dbfile::WriteOptions& options)
{
    const fs::path target = snapshotIn(folder(), generation_ + 1);
    const bool started = writer_.start([&] {
        dbfile::WriteOptions copy = options;
        copy.scrambled = true;
        copy.progress = nullptr;
        return dbfile::writeDatabase(target, store, copy).ok ? 0 : 1;
    });
    if (!started)
        return false;
    // The child holds the table as it is now; what changes from here goes to the next log.
    log_.flush();
    ++generation_;
    log_.start(logIn(folder(), generation_), options.sealKey);
    return true;
}

bool Session::wantsSnapshot() const
{
    return !log_.isOpen() || log_.broken() || log_.bytesWritten() > kLongLogBytes;
}

std::optional<bool> Session::snapshotFinished()
{
    const std::optional<int> status = writer_.poll();
    if (!status)
        return std::nullopt;
    noteFinished(*status == 0);
    return *status == 0;
}

bool Session::finishSnapshot()
{
    const std::optional<int> status = writer_.wait();
    if (status)
        noteFinished(*status == 0);
    return !status || *status == 0;
}

void Session::noteFinished(bool whole)
{
    if (!whole)
        return;
    hasWholeCopy_ = true;
    dropOlderThan(generation_);
}

// Copies and logs older than the copy now whole are no longer needed to rebuild the table.
void Session::dropOlderThan(int generation)
{
    std::error_code ec;
    for (fs::directory_iterator it(folder(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::optional<int> number = snapshotNumber(name);
        if (!number)
            number = logNumber(name);
        if (number && *number < generation)
            fs::remove(it->path(), ec);
    }
}

void Session::stopSnapshot()
{
    if (!writer_.running())
        return;
    writer_.stop();
    // The child was killed before it could clear away its temporary file.
    std::error_code ec;
    for (fs::directory_iterator it(folder(), ec), end; !ec && it != end; it.increment(ec)) {
        if (isTemporaryOfOurs(folder(), it->path().filename().string()))
            fs::remove(it->path(), ec);
    }
}

void Session::discard()
{
    stopSnapshot();
    log_.close();
    hasWholeCopy_ = false;
    dropOlderThan(generation_ + 1);
    std::error_code ec;
    fs::remove(folder() / kInfoName, ec);
}

void Session::end()
{
    discard();
    std::error_code ec;
    fs::remove_all(folder(), ec);
}

fs::path Recoverable::snapshot() const
{
    return snapshotIn(lock->folder(), generation);
}

bool Recoverable::replayChanges(CellStore& store, const std::shared_ptr<const dbfile::SealKey>& key) const
{
    return replayLogs(lock->folder(), generation, store, key);
}

fs::path copyPath(const fs::path& folder, int generation)
{
    return snapshotIn(folder, generation);
}

bool replayLogs(const fs::path& folder, int generation, CellStore& store,
                const std::shared_ptr<const dbfile::SealKey>& key)
{
    for (int g = generation;; ++g) {
        const fs::path log = logIn(folder, g);
        std::error_code ec;
        if (!fs::exists(log, ec))
            return true;
        if (!replay(log, store, key).complete)
            return false;
    }
}

Found findRecoverable(const fs::path& root, const fs::path& asideRoot)
{
    Found found;
    std::error_code ec;
    std::vector<fs::path> folders;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            folders.push_back(it->path());
    }
    std::sort(folders.begin(), folders.end());
    for (const fs::path& folder : folders) {
        std::unique_ptr<FolderLock> lock = FolderLock::take(folder);
        if (!lock)
            continue; // a running program's
        if (!holdsOnlyOurFiles(folder)) {
            lock.reset();
            found.movedAside.push_back(moveFolderAside(folder, asideRoot));
            continue;
        }
        const std::optional<int> generation = newestCopy(folder);
        const std::optional<TableInfo> info = readInfo(folder / kInfoName);
        if (!generation) {
            lock.reset();
            fs::remove_all(folder, ec); // ended with nothing to lose
            continue;
        }
        if (!info) {
            lock.reset();
            found.movedAside.push_back(moveFolderAside(folder, asideRoot));
            continue;
        }
        Recoverable r;
        r.generation = *generation;
        r.recordedAt = lastWritten(folder, *generation);
        const TableInfo now = describeFile(info->file);
        r.fileChangedSince =
            !info->file.empty() && (now.fileSize != info->fileSize || now.fileModified != info->fileModified);
        r.info = *info;
        r.lock = std::move(lock);
        found.recoverable.push_back(std::move(r));
    }
    return found;
}

void remove(Recoverable& r)
{
    if (!r.lock)
        return;
    const fs::path folder = r.lock->folder();
    std::error_code ec;
    fs::remove_all(folder, ec);
    r.lock.reset();
}

std::string moveAside(Recoverable& r, const fs::path& asideRoot)
{
    const fs::path folder = r.lock->folder();
    r.lock.reset();
    return moveFolderAside(folder, asideRoot);
}

} // namespace recovery
