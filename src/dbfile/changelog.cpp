#include "dbfile/changelog.h"

#include "dbfile/logentries.h"
#include "dbfile/logwriter.h"
#include "platform/regularfile.h"
#include "table/cellstore.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace recovery {

namespace {

// Past this many bytes waiting for the disk it is not keeping up (a stalled network share):
// the log breaks, so that the window neither waits for it nor holds ever more.
constexpr std::size_t kMaxBacklog = 16 * ChangeLog::MaxEntryBytes;

void putText(std::string& out, std::string_view text)
{
    putU32(out, static_cast<std::uint32_t>(text.size()));
    out.append(text);
}

void putCell(std::string& out, const CellView& cell)
{
    putText(out, cell.Text);
    putU32(out, cell.Color);
    out.push_back(static_cast<char>((cell.Bold ? 1 : 0) | (cell.Itallic ? 2 : 0) | (cell.Underlined ? 4 : 0)));
}

// A record as the cells that are not empty, each after its column.
void putRecord(std::string& out, const CellStore& store, int line)
{
    const std::size_t countAt = out.size();
    out.push_back(0);
    std::uint8_t count = 0;
    store.forEachCell(line, [&](int column, const CellView& cell) {
        if (!cell.isEmpty()) {
            out.push_back(static_cast<char>(column));
            putCell(out, cell);
            ++count;
        }
        return true;
    });
    out[countAt] = static_cast<char>(count);
}

void putColumn(std::string& out, const CellStore& store, int column)
{
    out.push_back(static_cast<char>(column));
    putText(out, store.header(column));
    putU32(out, static_cast<std::uint32_t>(store.width(column)));
}

void putOp(std::string& out, Op op)
{
    out.push_back(static_cast<char>(op));
}

// The order a sort gave: false when the report does not carry one for the whole table.
bool putOrder(std::string& out, const CellStore& store, const TableChange& change)
{
    if (change.order == nullptr || change.record != 1 || change.count != store.listCount() ||
        change.order->size() != static_cast<std::size_t>(change.count))
        return false;
    putOp(out, Op::RecordsReordered);
    putU32(out, static_cast<std::uint32_t>(change.count));
    // Half a million records are sorted in a few milliseconds: their order is copied at once
    // where the machine's numbers are already little-endian.
    if constexpr (std::endian::native == std::endian::little && sizeof(int) == 4) {
        out.append(reinterpret_cast<const char*>(change.order->data()), 4 * change.order->size());
    } else {
        for (const int from : *change.order)
            putU32(out, static_cast<std::uint32_t>(from));
    }
    return true;
}

std::int64_t millisecondsNow()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Makes `file` anew with `header` in it: its descriptor, or minus the errno, and then nothing
// of it is left. Never the old file cut short: entries still on their way to an old log must
// not land in the new one. Whatever else is there (a link, a folder) is left alone.
int createLog(const std::filesystem::path& file, std::string_view header)
{
    struct stat old {};
    if (::lstat(file.c_str(), &old) == 0 && S_ISREG(old.st_mode) && ::unlink(file.c_str()) != 0)
        return -errno;
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -errno;
    if (const int error = writeAll(fd, header); error != 0) {
        ::close(fd);
        ::unlink(file.c_str());
        return -error;
    }
    return fd;
}

} // namespace

ChangeLog::ChangeLog() = default;

ChangeLog::~ChangeLog()
{
    close();
}

bool ChangeLog::start(const std::filesystem::path& file, std::shared_ptr<const dbfile::SealKey> key)
{
    close();
    // Past a file-size limit a write must fail with EFBIG, not end the program.
    std::signal(SIGXFSZ, SIG_IGN);
    broken_ = false;
    entries_ = 0;
    lastTime_ = 0;
    std::string header(key ? SealedHeaders[LogVersion - 1] : PlainHeaders[LogVersion - 1]);
    logId_ = key ? std::random_device()() : 0U;
    if (key)
        putU32(header, static_cast<std::uint32_t>(logId_));
    const int fd = createLog(file, header);
    if (fd < 0)
        return failToStart(-fd);
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!writer_)
        writer_ = std::make_unique<LogWriter>();
    file_ = std::make_shared<LogFile>(fd, folderFd, std::move(key), logId_);
    written_ = header.size();
    return true;
}

bool ChangeLog::failToStart(int errorNumber)
{
    startFailure_ = reasonFor(errorNumber);
    return false;
}

void ChangeLog::close()
{
    ops_.clear();
    file_.reset();
    startFailure_.reset();
}

void ChangeLog::drain()
{
    if (writer_)
        writer_->drain();
}

bool ChangeLog::broken() const
{
    return broken_ || (file_ && file_->failed);
}

std::optional<std::string> ChangeLog::failure() const
{
    if (startFailure_ || !file_)
        return startFailure_;
    return writer_->failure(*file_);
}

// The turn's changes go with the break: a replay then ends on a table the user saw.
void ChangeLog::breakHere()
{
    ops_.clear();
    putOp(ops_, Op::Break);
    handOver();
    broken_ = true;
}

void ChangeLog::record(const CellStore& store, const TableChange& change)
{
    if (!isOpen() || broken())
        return;
    if (!recordOps(store, change) || ops_.size() > MaxEntryBytes)
        breakHere();
}

bool ChangeLog::recordOps(const CellStore& store, const TableChange& change)
{
    using K = TableChange::Kind;
    switch (change.kind) {
    case K::CellChanged:
        putOp(ops_, Op::CellSet);
        putU32(ops_, static_cast<std::uint32_t>(change.record));
        ops_.push_back(static_cast<char>(change.column));
        putCell(ops_, store.cellView(change.record, change.column));
        break;
    case K::RecordChanged:
        putOp(ops_, Op::RecordSet);
        putU32(ops_, static_cast<std::uint32_t>(change.record));
        putRecord(ops_, store, change.record);
        break;
    case K::RecordsInserted:
        putOp(ops_, Op::RecordsInserted);
        putU32(ops_, static_cast<std::uint32_t>(change.record));
        putU32(ops_, static_cast<std::uint32_t>(change.count));
        for (int i = 0; i < change.count && ops_.size() <= MaxEntryBytes; ++i)
            putRecord(ops_, store, change.record + i);
        break;
    case K::RecordsRemoved:
        putOp(ops_, Op::RecordsRemoved);
        putU32(ops_, static_cast<std::uint32_t>(change.record));
        putU32(ops_, static_cast<std::uint32_t>(change.count));
        break;
    case K::ColumnsInserted:
        // A column comes in empty; cells put into it are reported on their own.
        for (int i = 0; i < change.count; ++i) {
            putOp(ops_, Op::ColumnInserted);
            putColumn(ops_, store, change.column + i);
        }
        break;
    case K::ColumnsRemoved:
        putOp(ops_, Op::ColumnsRemoved);
        ops_.push_back(static_cast<char>(change.column));
        ops_.push_back(static_cast<char>(change.count));
        break;
    case K::ColumnChanged:
        putOp(ops_, Op::ColumnSet);
        putColumn(ops_, store, change.column);
        break;
    case K::RecordsReordered:
        return putOrder(ops_, store, change);
    default: // another table, or a change this log cannot describe
        return false;
    }
    return true;
}

void ChangeLog::flush()
{
    if (!isOpen() || ops_.empty())
        return;
    if (writer_->backlog() > kMaxBacklog)
        breakHere();
    else
        handOver();
}

void ChangeLog::handOver()
{
    // Never earlier than the entry before, whatever the clock does: times tell how far a log goes.
    lastTime_ = std::max(lastTime_, millisecondsNow());
    written_ += entrySize(file_->key != nullptr, ops_.size());
    writer_->hand(file_, entries_++, lastTime_, std::move(ops_));
    ops_.clear();
}

} // namespace recovery
