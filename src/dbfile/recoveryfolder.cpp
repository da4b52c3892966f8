/*
 * Names, reads, checks and clears the files of a recovery folder: numbered copies and change logs,
 * a JSON description and a lock file. Names are built by numbered() and parsed back by numberOf(),
 * and isOurFileName() with isTemporaryOfOurs() decides which entries belong, which foreignFile()
 * and removeTemporaries() rely on. Reads go through readRegularFile(), which caps how much is read
 * and returns nothing for what openRegularFile does not open. factsOf() records a table file's
 * size, time and a BLAKE2b digest of its first 64 KiB, and FolderLock::take() holds an exclusive
 * flock on the lock file while the FolderLock lives.
 */
#include "dbfile/recoveryfolder.h"

#include "platform/atomicfile.h"
#include "platform/regularfile.h"

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace recovery {

namespace {

// Copy and log names are prefix, decimal generation, suffix; numberOf() accepts exactly that form
// back.
constexpr std::string_view kCopyPrefix = "table-";
constexpr std::string_view kCopySuffix = ".QEL";
constexpr std::string_view kLogPrefix = "changes-";
constexpr std::string_view kLogSuffix = ".log";
// What is read of a description, and of a file for its digest.
constexpr std::size_t kInfoLimit = 64U << 10U;
constexpr std::size_t kDigestBytes = 64U << 10U;

// For example numbered(kCopyPrefix, 7, kCopySuffix) gives "table-7.QEL".
std::string numbered(std::string_view prefix, int generation, std::string_view suffix)
{
    return std::string(prefix) + std::to_string(generation) + std::string(suffix);
}

// The number of a name made by numbered(), or nullopt.
std::optional<int> numberOf(std::string_view name, std::string_view prefix, std::string_view suffix)
{
    // The size test refuses a name that is only prefix and suffix, such as "table-.QEL", which
    // holds no digits.
    if (!name.starts_with(prefix) || !name.ends_with(suffix) || name.size() <= prefix.size() + suffix.size())
        return std::nullopt;
    const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    // Nine digits at most keep std::stoi within int, as 999999999 fits; signs and spaces are
    // refused, so "changes-+3.log" gives nullopt, while leading zeros pass, so "table-007.QEL"
    // gives 7.
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    return std::stoi(std::string(digits));
}

bool isOurFileName(std::string_view name)
{
    // The fixed names and any well-formed numbered copy or log count as ours; temporaries are
    // judged apart by isTemporaryOfOurs().
    return name == LockName || name == InfoName || copyNumber(name) || logNumber(name);
}

// Up to `limit` bytes of a regular file opened as openRegularFile opens it; nullopt for
// anything else.
std::optional<std::string> readRegularFile(const fs::path& file, std::size_t limit, Links links,
                                           RegularFile* opened = nullptr)
{
    RegularFile f = openRegularFile(file, links);
    if (!f.fd.isOpen())
        return std::nullopt;
    // The buffer takes the smaller of limit and the size openRegularFile reported, so bytes beyond
    // that size are not read.
    std::string bytes(std::min<std::uint64_t>(limit, f.size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(f.fd.get(), bytes.data() + got, bytes.size() - got);
        // EINTR retries; an error or end of file stops early and the string shrinks to what
        // arrived, so a file that shrank gives fewer bytes rather than nullopt.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    // The caller may keep the open file with its size and time, as factsOf() does.
    if (opened != nullptr)
        *opened = std::move(f);
    return bytes;
}

// Lower-case hex, high nibble first: the byte 0xA7 gives "a7".
std::string hex(const unsigned char* bytes, std::size_t size)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4U];
        out += digits[bytes[i] & 15U];
    }
    return out;
}

// A copy being written when its program ended leaves a temporary file named after it.
bool isTemporaryOfOurs(const fs::path& folder, std::string_view name)
{
    // The first character is skipped and each later dot is tried as the target's end: for
    // "xtable-3.QEL.y" the candidates are "table-3" and "table-3.QEL", and only one that is our
    // name reaches AtomicFile::isTemporaryOf.
    for (std::size_t dot = name.find('.', 1); dot != std::string_view::npos; dot = name.find('.', dot + 1)) {
        const std::string_view target = name.substr(1, dot - 1);
        if (isOurFileName(target) && AtomicFile::isTemporaryOf(folder / target, name))
            return true;
    }
    return false;
}

} // namespace

std::optional<int> copyNumber(std::string_view name)
{
    return numberOf(name, kCopyPrefix, kCopySuffix);
}

std::optional<int> logNumber(std::string_view name)
{
    return numberOf(name, kLogPrefix, kLogSuffix);
}

bool isRegularNotLink(const fs::path& file)
{
    std::error_code ec;
    // symlink_status does not follow links, so a link to a regular file gives false, as does an
    // error.
    return fs::symlink_status(file, ec).type() == fs::file_type::regular;
}

std::optional<std::string> readOwnFile(const fs::path& file, std::size_t limit)
{
    return readRegularFile(file, limit, Links::Refused);
}

// Whether a log holds any entry: one that is only its header lost nothing.
bool logHoldsEntries(const fs::path& file)
{
    // 128 bytes are enough to find the header line's end; a first line longer than that reads as
    // holding nothing.
    const std::optional<std::string> head = readOwnFile(file, 128);
    if (!head)
        return false;
    const std::size_t lineEnd = head->find('\n');
    if (lineEnd == std::string::npos)
        return false;
    // A sealed log's header line is followed by its 4-byte id.
    const std::size_t header = lineEnd + 1 + (head->find("sealed") < lineEnd ? 4 : 0);
    std::error_code ec;
    // The size comes from the file, not from the bytes read: a 19-character header line plus
    // newline gives header 20, so a 20-byte log holds nothing and a 21-byte one holds entries;
    // sealed, the bound is 24.
    const std::uintmax_t size = fs::file_size(file, ec);
    return !ec && size > header;
}

// Copies or logs of any number: a folder with them but no description is damaged.
bool holdsNumberedFiles(const fs::path& folder)
{
    std::error_code ec;
    // An error opening or walking the folder ends the loop and counts as no numbered files.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (copyNumber(name) || logNumber(name))
            return true;
    }
    return false;
}

std::string infoText(const TableInfo& info)
{
    // The keys and value types here are exactly those readInfo() demands back.
    const nlohmann::json j = {{"file", info.file},
                              {"first", info.first},
                              {"fileBase", info.fileBase},
                              {"size", info.facts.size},
                              {"modified", info.facts.modified},
                              {"digest", info.facts.digest}};
    // Compact one-line JSON; invalid UTF-8 in the file name is replaced instead of throwing.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::optional<TableInfo> readInfo(const fs::path& file)
{
    const std::optional<std::string> text = readOwnFile(file, kInfoLimit);
    if (!text)
        return std::nullopt;
    // Parsing without exceptions: bad JSON gives a discarded value, tested below.
    const nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
    // has() checks presence first, so reading j[key] below never meets a missing key.
    const auto has = [&j](const char* key, auto test) { return j.contains(key) && test(j[key]); };
    const auto isString = [](const nlohmann::json& v) { return v.is_string(); };
    // first, fileBase and size must be non-negative integers, which the parser stores unsigned;
    // modified may be negative.
    const auto isCount = [](const nlohmann::json& v) { return v.is_number_unsigned(); };
    const auto isNumber = [](const nlohmann::json& v) { return v.is_number_integer(); };
    if (j.is_discarded() || !j.is_object() || !has("file", isString) || !has("first", isCount) ||
        !has("fileBase", isCount) || !has("size", isCount) || !has("modified", isNumber) || !has("digest", isString))
        return std::nullopt;
    TableInfo info;
    info.file = j["file"].get<std::string>();
    // Clamped to 999999999 so the cast to int cannot overflow; it is also the largest number
    // numberOf() reads from a name.
    info.first = static_cast<int>(std::min<std::uint64_t>(j["first"].get<std::uint64_t>(), 999999999));
    info.fileBase = static_cast<int>(std::min<std::uint64_t>(j["fileBase"].get<std::uint64_t>(), 999999999));
    info.facts = {true, j["size"].get<std::uintmax_t>(), j["modified"].get<std::int64_t>(),
                  j["digest"].get<std::string>()};
    // A table's file is named whole; anything else was not written by this program.
    if (!info.file.empty() && !fs::path(info.file).is_absolute())
        return std::nullopt;
    return info;
}

// Anything in a folder that a program of ours did not put there, or that is no regular file
// (a link, a pipe), makes it foreign.
void removeFolder(const fs::path& folder)
{
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // The lock file stays until everything else is gone, so the folder remains locked while it
        // is emptied; removal errors are not reported.
        if (it->path().filename() != LockName)
            fs::remove_all(it->path(), ec);
    }
    fs::remove(folder / LockName, ec);
    fs::remove(folder, ec); // another start may have made a lock in it meanwhile: it removes it then
}

std::optional<std::string> foreignFile(const fs::path& folder)
{
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // A name counts only if it is ours or a temporary of ours and is itself a regular file,
        // not a link; the first that fails is returned.
        if ((!isOurFileName(name) && !isTemporaryOfOurs(folder, name)) || !isRegularNotLink(it->path()))
            return name;
    }
    // A folder that cannot be listed returns the error's message, so it too counts as foreign.
    if (ec)
        return ec.message();
    return std::nullopt;
}

void removeTemporaries(const fs::path& folder)
{
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Only temporaries that isTemporaryOfOurs() recognises go; copies, logs, the description
        // and the lock stay.
        if (isTemporaryOfOurs(folder, it->path().filename().string()))
            fs::remove(it->path(), ec);
    }
}

fs::path copyPath(const fs::path& folder, int generation)
{
    return folder / numbered(kCopyPrefix, generation, kCopySuffix);
}

fs::path logPath(const fs::path& folder, int generation)
{
    return folder / numbered(kLogPrefix, generation, kLogSuffix);
}

FileFacts factsOf(const std::string& file)
{
    FileFacts facts;
    // An empty name means no table file: the facts stay default-constructed, with exists never
    // set.
    if (file.empty())
        return facts;
    RegularFile opened;
    // Links are followed for the table's own file; only its first 64 KiB are hashed, while size
    // and time come from the opened file.
    const std::optional<std::string> start = readRegularFile(file, kDigestBytes, Links::Followed, &opened);
    if (!start)
        return facts;
    facts.exists = true;
    facts.size = opened.size;
    facts.modified = opened.modified;
    unsigned char digest[crypto_generichash_BYTES];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(start->data()), start->size(),
                       nullptr, 0);
    facts.digest = hex(digest, sizeof digest);
    return facts;
}

std::string whyNotOwnFolder(const fs::path& folder)
{
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(folder, ec);
    // A missing path gives no reason, so the caller may create it; a link or anything but a folder
    // is refused.
    if (status.type() == fs::file_type::not_found)
        return {};
    if (status.type() == fs::file_type::symlink)
        return folder.string() + " is a link to another place";
    if (status.type() != fs::file_type::directory)
        return folder.string() + " is not a folder";
    return {};
}

std::unique_ptr<FolderLock> FolderLock::take(const fs::path& folder, Refusal* why)
{
    const auto refuse = [why](Refusal r) {
        if (why != nullptr)
            *why = r;
        return nullptr;
    };
    // O_NOFOLLOW refuses a link named lock, O_NONBLOCK keeps a FIFO there from blocking the open,
    // and O_CREAT makes the file with mode 0600 when it is absent.
    const int fd = ::open((folder / LockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return refuse(errno == ENOENT ? Refusal::Gone : Refusal::Unreadable);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(Refusal::Unreadable);
    }
    // LOCK_NB: a lock another holder has refuses at once with Held instead of waiting; the lock
    // lasts as long as fd stays open.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return refuse(Refusal::Held);
    }
    if (why != nullptr)
        *why = Refusal::None;
    // The FolderLock owns fd from here; its destructor closes it, which releases the lock.
    return std::unique_ptr<FolderLock>(new FolderLock(folder, fd));
}

FolderLock::~FolderLock()
{
    ::close(fd_);
}

} // namespace recovery
