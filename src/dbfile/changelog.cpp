#include "dbfile/changelog.h"

#include "dbfile/scrambler.h"
#include "table/cellstore.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <unistd.h>

namespace recovery {

namespace {

constexpr std::string_view kHeader = "QeL Desktop change log 1\n";
constexpr std::size_t kEntryHead = 8; // payload size, then its checksum

enum class Op : std::uint8_t {
    CellSet = 1,
    RecordSet,
    RecordsInserted,
    RecordsRemoved,
    ColumnInserted,
    ColumnsRemoved,
    ColumnSet,
    Break,
};

void putU32(std::string& out, std::uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((v >> shift) & 0xFFU));
}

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

std::uint32_t checksum(std::string_view bytes)
{
    return static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads what putU32, putText, putCell and putRecord wrote; every read fails past the end.
class OpReader {
  public:
    explicit OpReader(std::string_view bytes) : bytes_(bytes) {}
    bool atEnd() const { return bytes_.empty(); }

    std::optional<std::uint32_t> u32()
    {
        if (bytes_.size() < 4)
            return std::nullopt;
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8U) | static_cast<unsigned char>(bytes_[static_cast<std::size_t>(i)]);
        bytes_.remove_prefix(4);
        return v;
    }
    std::optional<std::uint8_t> u8()
    {
        if (bytes_.empty())
            return std::nullopt;
        const auto v = static_cast<std::uint8_t>(bytes_[0]);
        bytes_.remove_prefix(1);
        return v;
    }
    std::optional<std::string> text()
    {
        const auto size = u32();
        if (!size || *size > bytes_.size())
            return std::nullopt;
        std::string t(bytes_.substr(0, *size));
        bytes_.remove_prefix(*size);
        return t;
    }
    std::optional<Cell> cell()
    {
        auto t = text();
        const auto colour = u32();
        const auto flags = u8();
        if (!t || !colour || !flags)
            return std::nullopt;
        return Cell{std::move(*t), *colour, (*flags & 1U) != 0, (*flags & 2U) != 0, (*flags & 4U) != 0};
    }
    bool record(CellStore::RecordCells& into)
    {
        into.clear();
        const auto count = u8();
        if (!count)
            return false;
        for (int i = 0; i < *count; ++i) {
            const auto column = u8();
            auto c = column ? cell() : std::nullopt;
            if (!c || *column < 1 || *column > CellStore::MaxColumns)
                return false;
            into[*column] = std::move(*c);
        }
        return true;
    }

  private:
    std::string_view bytes_;
};

// Puts the changes of one entry into `store` as they were made.
class Replayer {
  public:
    explicit Replayer(CellStore& store) : store_(store) {}

    // False at a break or at anything that does not read whole.
    bool apply(std::string_view ops)
    {
        OpReader in(ops);
        while (!in.atEnd()) {
            const auto op = in.u8();
            if (!op || !applyOne(static_cast<Op>(*op), in))
                return false;
        }
        return true;
    }

  private:
    bool applyOne(Op op, OpReader& in)
    {
        const bool refillFirst = std::exchange(refillFirst_, false);
        switch (op) {
        case Op::CellSet:
            return setCell(in);
        case Op::RecordSet:
            return setRecord(in);
        case Op::RecordsInserted:
            return insertRecords(in, refillFirst);
        case Op::RecordsRemoved:
            return removeRecords(in);
        case Op::ColumnInserted:
            return insertColumn(in);
        case Op::ColumnsRemoved:
            return removeColumns(in);
        case Op::ColumnSet:
            return setColumn(in);
        case Op::Break:
            return false;
        }
        return false;
    }

    bool setCell(OpReader& in)
    {
        const auto line = in.u32();
        const auto column = in.u8();
        auto cell = in.cell();
        return line && column && cell && store_.setCell(static_cast<int>(*line), *column, std::move(*cell));
    }

    bool setRecord(OpReader& in)
    {
        const auto line = in.u32();
        if (!line || *line < 1 || *line > static_cast<std::uint32_t>(store_.listCount()) || !in.record(cells_))
            return false;
        store_.writeRecord(static_cast<int>(*line), cells_);
        return true;
    }

    // `refillFirst`: the records just removed were all there were, so the store has already
    // put in the empty record that the program's store reported next; it is filled, not added.
    bool insertRecords(OpReader& in, bool refillFirst)
    {
        const auto at = in.u32();
        const auto count = in.u32();
        if (!at || !count || *count > static_cast<std::uint32_t>(CellStore::MaxRecords) * 2U)
            return false;
        const int first = static_cast<int>(*at);
        const int n = static_cast<int>(*count);
        const bool reuse = refillFirst && first == 1 && n == 1;
        if (!reuse && first == store_.listCount() + 1)
            store_.addRows(n);
        else if (!reuse && first >= 1 && first <= store_.listCount())
            for (int i = 0; i < n; ++i)
                store_.addRow({}, first + i);
        else if (!reuse)
            return false;
        for (int i = 0; i < n; ++i) {
            if (!in.record(cells_))
                return false;
            store_.writeRecord(first + i, cells_);
        }
        return true;
    }

    bool removeRecords(OpReader& in)
    {
        const auto first = in.u32();
        const auto count = in.u32();
        if (!first || !count || *first < 1 || *first > static_cast<std::uint32_t>(store_.listCount()))
            return false;
        const int before = store_.listCount();
        store_.removeRecords(static_cast<int>(*first), static_cast<int>(*count));
        refillFirst_ = *first == 1 && *count >= static_cast<std::uint32_t>(before);
        return true;
    }

    bool insertColumn(OpReader& in)
    {
        const auto column = in.u8();
        const auto header = in.text();
        const auto width = in.u32();
        return column && header && width && store_.insertColumn(*column, static_cast<int>(*width), *header) &&
               store_.setWidth(*column, static_cast<int>(*width));
    }

    bool removeColumns(OpReader& in)
    {
        const auto first = in.u8();
        const auto count = in.u8();
        if (!first || !count)
            return false;
        for (int i = 0; i < *count; ++i)
            if (!store_.removeColumn(*first))
                return false;
        return true;
    }

    bool setColumn(OpReader& in)
    {
        const auto column = in.u8();
        const auto header = in.text();
        const auto width = in.u32();
        return column && header && width && store_.setHeader(*column, *header) &&
               store_.setWidth(*column, static_cast<int>(*width));
    }

    CellStore& store_;
    CellStore::RecordCells cells_;
    bool refillFirst_ = false;
};

} // namespace

ChangeLog::ChangeLog() : syncer_([this] { syncLoop(); }) {}

ChangeLog::~ChangeLog()
{
    close();
    {
        const std::lock_guard lock(syncMutex_);
        stopping_ = true;
    }
    syncWake_.notify_one();
    syncer_.join();
}

bool ChangeLog::start(const std::filesystem::path& file)
{
    close();
    fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    broken_ = false;
    written_ = 0;
    if (fd_ >= 0 && !writeAll(fd_, kHeader))
        close();
    return isOpen();
}

void ChangeLog::close()
{
    ops_.clear();
    if (fd_ < 0)
        return;
    ::close(fd_);
    fd_ = -1;
}

// The turn's changes go with the break: a replay then ends on a table the user saw.
void ChangeLog::breakHere()
{
    ops_.clear();
    ops_.push_back(static_cast<char>(Op::Break));
    flush();
    broken_ = true;
}

void ChangeLog::record(const CellStore& store, const TableChange& change)
{
    if (!isOpen() || broken_)
        return;
    if (!recordOps(store, change) || ops_.size() > MaxEntryBytes)
        breakHere();
}

bool ChangeLog::recordOps(const CellStore& store, const TableChange& change)
{
    using K = TableChange::Kind;
    switch (change.kind) {
    case K::CellChanged:
        ops_.push_back(static_cast<char>(Op::CellSet));
        putU32(ops_, static_cast<std::uint32_t>(change.record));
        ops_.push_back(static_cast<char>(change.column));
        putCell(ops_, store.cellView(change.record, change.column));
        break;
    case K::RecordChanged:
        ops_.push_back(static_cast<char>(Op::RecordSet));
        putU32(ops_, static_cast<std::uint32_t>(change.record));
        putRecord(ops_, store, change.record);
        break;
    case K::RecordsInserted:
        ops_.push_back(static_cast<char>(Op::RecordsInserted));
        putU32(ops_, static_cast<std::uint32_t>(change.record));
        putU32(ops_, static_cast<std::uint32_t>(change.count));
        for (int i = 0; i < change.count && ops_.size() <= MaxEntryBytes; ++i)
            putRecord(ops_, store, change.record + i);
        break;
    case K::RecordsRemoved:
        ops_.push_back(static_cast<char>(Op::RecordsRemoved));
        putU32(ops_, static_cast<std::uint32_t>(change.record));
        putU32(ops_, static_cast<std::uint32_t>(change.count));
        break;
    case K::ColumnsInserted:
        // A column comes in empty; cells put into it are reported on their own.
        for (int i = 0; i < change.count; ++i) {
            ops_.push_back(static_cast<char>(Op::ColumnInserted));
            putColumn(ops_, store, change.column + i);
        }
        break;
    case K::ColumnsRemoved:
        ops_.push_back(static_cast<char>(Op::ColumnsRemoved));
        ops_.push_back(static_cast<char>(change.column));
        ops_.push_back(static_cast<char>(change.count));
        break;
    case K::ColumnChanged:
        ops_.push_back(static_cast<char>(Op::ColumnSet));
        putColumn(ops_, store, change.column);
        break;
    default: // another table, or a change this log cannot describe
        return false;
    }
    return true;
}

void ChangeLog::flush()
{
    if (!isOpen() || ops_.empty())
        return;
    if (!writeEntry(ops_))
        broken_ = true; // the disk refused it: the copy that follows has to carry it
    ops_.clear();
}

bool ChangeLog::writeEntry(const std::string& ops)
{
    std::string entry;
    entry.reserve(kEntryHead + ops.size());
    putU32(entry, static_cast<std::uint32_t>(ops.size()));
    putU32(entry, 0);
    entry += ops;
    dbfile::Scrambler(dbfile::Key::Database).apply(entry.data() + kEntryHead, ops.size(), 0);
    const std::uint32_t sum = checksum(std::string_view(entry).substr(kEntryHead));
    for (int i = 0; i < 4; ++i)
        entry[static_cast<std::size_t>(4 + i)] = static_cast<char>((sum >> (8 * i)) & 0xFFU);
    if (!writeAll(fd_, entry))
        return false;
    written_ += entry.size();
    unsynced_ = true;
    return true;
}

void ChangeLog::syncSoon()
{
    if (!isOpen() || !unsynced_)
        return;
    const int copy = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return;
    unsynced_ = false;
    {
        const std::lock_guard lock(syncMutex_);
        toSync_.push_back(copy);
    }
    syncWake_.notify_one();
}

void ChangeLog::syncLoop()
{
    std::unique_lock lock(syncMutex_);
    for (;;) {
        syncWake_.wait(lock, [this] { return stopping_ || !toSync_.empty(); });
        if (toSync_.empty())
            return;
        const int fd = toSync_.front();
        toSync_.pop_front();
        lock.unlock();
        ::fdatasync(fd);
        ::close(fd);
        lock.lock();
    }
}

ReplayResult replay(const std::filesystem::path& file, CellStore& store)
{
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ReplayResult result;
    if (!std::string_view(bytes).starts_with(kHeader))
        return result;
    Replayer replayer(store);
    const CellStore::Batch batch(store);
    std::size_t at = kHeader.size();
    while (at < bytes.size()) {
        OpReader head(std::string_view(bytes).substr(at, kEntryHead));
        const auto size = head.u32();
        const auto sum = head.u32();
        if (!size || !sum || *size > bytes.size() - at - kEntryHead)
            return result; // torn
        std::string ops = bytes.substr(at + kEntryHead, *size);
        if (checksum(ops) != *sum)
            return result;
        dbfile::Scrambler(dbfile::Key::Database).apply(ops.data(), ops.size(), 0);
        if (!replayer.apply(ops))
            return result;
        ++result.entries;
        at += kEntryHead + *size;
    }
    result.complete = true;
    return result;
}

} // namespace recovery
