#include "dbfile/changelog.h"

#include "dbfile/logentries.h"
#include "platform/regularfile.h"
#include "table/cellstore.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <unistd.h>
#include <utility>
#include <vector>

namespace recovery {

namespace {

// Reads what the ops' writers wrote; every read fails past the end.
class OpReader {
  public:
    explicit OpReader(std::string_view bytes) : bytes_(bytes) {}
    bool atEnd() const { return bytes_.empty(); }
    std::size_t left() const { return bytes_.size(); }

    std::optional<std::uint32_t> u32()
    {
        if (bytes_.size() < 4)
            return std::nullopt;
        const auto v = static_cast<std::uint32_t>(getLittleEndian(bytes_.substr(0, 4)));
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

enum class Applied { Whole, Break, Damaged };

// A table's shape only: how many records and columns it has, changed and refused as the
// store would change or refuse it. An entry is first played onto this, so that one whose
// ops do not all apply is never half put into the table.
class TableShape {
  public:
    explicit TableShape(const CellStore& store) : records_(store.listCount()), columns_(store.columnCount()) {}

    int listCount() const { return records_; }
    bool setCell(int line, int column, const Cell&) const { return hasRecord(line) && hasColumn(column); }
    void writeRecord(int, const CellStore::RecordCells&) const {}
    void addRows(int count) { records_ += std::max(count, 0); }
    bool addRow(const std::string&, int) { return ++records_ > 0; }
    void removeRecords(int first, int count)
    {
        if (!hasRecord(first) || count <= 0)
            return;
        records_ -= std::min(records_, first + count - 1) - first + 1;
        records_ = std::max(records_, 1); // the store keeps one empty record
    }
    bool insertColumn(int index, int, const std::string&)
    {
        if (columns_ >= CellStore::MaxColumns || index < 1 || index > columns_ + 1)
            return false;
        ++columns_;
        return true;
    }
    bool removeColumn(int index)
    {
        if (!hasColumn(index) || columns_ < 2)
            return false;
        --columns_;
        return true;
    }
    bool setHeader(int index, const std::string&) const { return hasColumn(index); }
    bool setWidth(int index, int) const { return hasColumn(index); }
    bool reorderRecords(const std::vector<int>& order) const
    {
        if (order.size() != static_cast<std::size_t>(records_))
            return false;
        std::vector<bool> named(order.size(), false);
        for (const int from : order) {
            if (!hasRecord(from) || named[static_cast<std::size_t>(from - 1)])
                return false;
            named[static_cast<std::size_t>(from - 1)] = true;
        }
        return true;
    }

  private:
    bool hasRecord(int line) const { return line >= 1 && line <= records_; }
    bool hasColumn(int column) const { return column >= 1 && column <= columns_; }

    int records_;
    int columns_;
};

// Puts the changes of one entry into `store` (a CellStore, or a TableShape to try them) as
// they were made.
template <typename Table> class Replayer {
  public:
    // `refillFirst`: the entry before ended by removing every record (see insertRecords).
    explicit Replayer(Table& store, bool refillFirst = false) : store_(store), refillFirst_(refillFirst) {}
    bool refillPending() const { return refillFirst_; }

    Applied apply(std::string_view ops)
    {
        OpReader in(ops);
        while (!in.atEnd()) {
            const auto op = in.u8();
            if (op && static_cast<Op>(*op) == Op::Break)
                return Applied::Break;
            if (!op || !applyOne(static_cast<Op>(*op), in))
                return Applied::Damaged;
        }
        return Applied::Whole;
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
        case Op::RecordsReordered:
            return reorderRecords(in);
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
        // Each record takes a byte at least: a count the entry cannot hold allocates nothing.
        if (!at || !count || *count > in.left())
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
        const auto asked = in.u32();
        if (!first || !asked || *first < 1 || *first > static_cast<std::uint32_t>(store_.listCount()))
            return false;
        const int before = store_.listCount();
        // Past the last record means to the last record; said so here, it cannot overflow.
        const auto count = static_cast<int>(std::min(*asked, static_cast<std::uint32_t>(before) - *first + 1U));
        store_.removeRecords(static_cast<int>(*first), count);
        refillFirst_ = *first == 1 && count == before;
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

    bool reorderRecords(OpReader& in)
    {
        const auto count = in.u32();
        if (!count || *count != static_cast<std::uint32_t>(store_.listCount()) || in.left() / 4 < *count)
            return false;
        order_.resize(*count);
        for (int& from : order_)
            from = static_cast<int>(*in.u32());
        return store_.reorderRecords(order_);
    }

    Table& store_;
    CellStore::RecordCells cells_;
    std::vector<int> order_;
    bool refillFirst_ = false;
};

// A log file read front to back, never past the size it had when opened.
class LogReader {
  public:
    explicit LogReader(RegularFile file) : file_(std::move(file)) {}
    std::uint64_t left() const { return file_.size - at_; }

    // The next `n` bytes into `into`; false when the file holds fewer, and then nothing is read.
    bool next(std::size_t n, std::string& into)
    {
        if (n > left())
            return false;
        into.resize(n);
        for (std::size_t got = 0; got < n;) {
            const ssize_t r = ::read(file_.fd.get(), into.data() + got, n - got);
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                return false; // it shrank, or cannot be read
            got += static_cast<std::size_t>(r);
        }
        at_ += n;
        return true;
    }

  private:
    RegularFile file_;
    std::uint64_t at_ = 0;
};

struct Header {
    int version = 0;
    EntrySeal seal;
};

// The header of a log of ours; nullopt for anything else, and for a sealed log without its key
// (or a plain one with a key: the table it belongs to was not encrypted).
std::optional<Header> readHeader(LogReader& in, const dbfile::SealKey* key)
{
    std::string head;
    if (!in.next(PlainHeaders[0].size(), head))
        return std::nullopt;
    for (std::size_t i = 0; i < PlainHeaders.size(); ++i) {
        if (head == PlainHeaders[i])
            return key ? std::nullopt : std::optional(Header{static_cast<int>(i) + 1, {}});
    }
    std::string rest;
    if (key == nullptr || !in.next(SealedHeaders[0].size() + LogIdBytes - head.size(), rest))
        return std::nullopt;
    head += rest;
    for (std::size_t i = 0; i < SealedHeaders.size(); ++i) {
        if (head.starts_with(SealedHeaders[i])) {
            const std::uint64_t id = getLittleEndian(std::string_view(head).substr(SealedHeaders[i].size()));
            return Header{static_cast<int>(i) + 1, {key, id, 0}};
        }
    }
    return std::nullopt;
}

// Reads and applies the next entry.
class EntryReplayer {
  public:
    EntryReplayer(LogReader& in, const Header& header, CellStore& store)
        : in_(in), header_(header), store_(store), replayer_(store)
    {
    }

    Applied next(std::int64_t& time)
    {
        if (!in_.next(EntryHeadBytes, payload_))
            return Applied::Damaged; // bytes left over, too few for an entry
        const auto size = static_cast<std::size_t>(getLittleEndian(std::string_view(payload_).substr(0, 4)));
        const auto sum = static_cast<std::uint32_t>(getLittleEndian(std::string_view(payload_).substr(4, 4)));
        if (size == 0 || size > maxPayload(header_.seal.key != nullptr) || !in_.next(size, payload_) ||
            checksum(payload_) != sum)
            return Applied::Damaged;
        const std::optional<OpenedEntry> entry = openEntry(payload_, header_.seal, header_.version, opened_);
        if (!entry)
            return Applied::Damaged;
        // Tried on the table's shape first: an entry goes in whole or not at all.
        TableShape shape(store_);
        Applied applied = Replayer<TableShape>(shape, replayer_.refillPending()).apply(entry->ops);
        if (applied == Applied::Whole)
            applied = replayer_.apply(entry->ops);
        if (applied == Applied::Whole) {
            time = entry->time;
            ++header_.seal.index;
        }
        return applied;
    }

  private:
    LogReader& in_;
    Header header_;
    const CellStore& store_;
    Replayer<CellStore> replayer_;
    std::string payload_; // reused: one entry at a time, at most maxPayload()
    std::string opened_;
};

} // namespace

ReplayResult replay(const std::filesystem::path& file, CellStore& store,
                    const std::shared_ptr<const dbfile::SealKey>& key)
{
    ReplayResult result;
    RegularFile opened = openRegularFile(file);
    if (!opened.fd.isOpen()) {
        result.damaged = opened.errorNumber != ENOENT;
        return result;
    }
    LogReader in(std::move(opened));
    const std::optional<Header> header = readHeader(in, key.get());
    if (!header) {
        result.damaged = true;
        return result;
    }
    EntryReplayer entries(in, *header, store);
    const CellStore::Batch batch(store);
    while (in.left() > 0) {
        const Applied applied = entries.next(result.lastTime);
        if (applied != Applied::Whole) {
            result.damaged = applied == Applied::Damaged;
            return result;
        }
        ++result.entries;
    }
    result.complete = true;
    return result;
}

} // namespace recovery
