/*
 * Reads a table's records in ranges of kRangeRecords on kRangeThreads workers, each with its own
 * connection and statements, and places them into a CellStore in record order. Workers get a range
 * from claim(), fill it and mark it done; read() takes ranges in order, places their packed cells
 * and gives the objects back to spare_ for reuse. placed_ bounds how far the workers run ahead.
 * mutex_ and changed_ guard ranges_, claimed_, placed_, spare_ and stopping_.
 */
#include "exchange/sqliterangereader.h"

#include "table/cellstore.h"

#include <algorithm>

namespace sqlitetable {

RangeReader::RangeReader(Source source, int records) : source_(std::move(source)), records_(records)
{
    // Rounded up: a count one past a multiple of kRangeRecords gives a last range of one record,
    // and 0 records give no ranges.
    const int ranges = (records + kRangeRecords - 1) / kRangeRecords;
    ranges_.resize(static_cast<std::size_t>(ranges));
}

void RangeReader::read(CellStore& store, const Progress& progress, ReadResult& result)
{
    for (int t = 0; t < kRangeThreads; ++t)
        workers_.emplace_back([this] { work(); });
    // Ranges are placed strictly in order, so a worker's failure shows at its own range and ends
    // the loop there; stop() still joins the workers.
    for (std::size_t k = 0; k < ranges_.size() && result.ok(); ++k) {
        std::unique_ptr<RecordRange> range = take(k);
        result.error = range->error;
        // Each range's count of shortened texts is summed into the result.
        result.shortened += range->shortened;
        if (!result.ok())
            break;
        for (int i = 0; i < range->count; ++i)
            store.place(range->first + i, range->packed, i, ~std::uint32_t{0});
        // Reports the last record placed so far.
        if (progress)
            progress(range->first + range->count - 1);
        giveBack(std::move(range));
    }
    stop();
}

std::unique_ptr<RecordRange> RangeReader::take(std::size_t k)
{
    std::unique_lock lock(mutex_);
    // The guard is asked while the workers read, so that a cancel reaches them.
    while (!changed_.wait_for(lock, kLookEvery, [&] { return ranges_[k] != nullptr && ranges_[k]->done; })) {
        lock.unlock();
        askGuard(*source_.guard);
        lock.lock();
    }
    // Lets claim() hand out ranges up to kRangesAhead past this one.
    placed_ = k + 1;
    changed_.notify_all();
    // Leaves the slot null; the object returns to spare_ through giveBack().
    return std::move(ranges_[k]);
}

void RangeReader::stop()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : workers_)
        t.join();
    workers_.clear();
}

void RangeReader::giveBack(std::unique_ptr<RecordRange> range)
{
    range->packed.clear();
    range->error.clear();
    range->shortened = 0;
    range->done = false;
    const std::lock_guard lock(mutex_);
    spare_.push_back(std::move(range));
}

RecordRange* RangeReader::claim()
{
    std::unique_lock lock(mutex_);
    // Holding claimed_ below placed_ + kRangesAhead bounds the ranges filled but not yet placed;
    // stopping_ or all ranges claimed end the wait with nullptr.
    changed_.wait(lock, [&] { return stopping_ || claimed_ >= ranges_.size() || claimed_ < placed_ + kRangesAhead; });
    if (stopping_ || claimed_ >= ranges_.size())
        return nullptr;
    const std::size_t k = claimed_++;
    if (spare_.empty()) {
        ranges_[k] = std::make_unique<RecordRange>();
    } else {
        ranges_[k] = std::move(spare_.back());
        spare_.pop_back();
    }
    RecordRange* range = ranges_[k].get();
    // Records count from 1, so range k = 2 starts at 2 * kRangeRecords + 1; the min makes the last
    // range hold only what is left.
    range->first = static_cast<int>(k) * kRangeRecords + 1;
    range->count = std::min(kRangeRecords, records_ - range->first + 1);
    return range;
}

void RangeReader::work()
{
    Statements s;
    std::string error = s.db.openToRead(source_.file);
    if (error.empty())
        s.db.watch(*source_.guard, false);
    // Pages are read, not mapped: a mapped file's pages count as the program's memory, and
    // reading them costs no more processor time.
    if (error.empty())
        s.records = s.db.prepare(source_.select, error);
    if (error.empty())
        s.formats = s.db.prepare(source_.formats, error);
    while (RecordRange* range = claim()) {
        // A failure to open or prepare goes into each range the worker claims, so read() meets it
        // at the first of them.
        range->error = error.empty() ? fill(s, *range) : error;
        const std::lock_guard lock(mutex_);
        range->done = true;
        changed_.notify_all();
    }
}

std::string RangeReader::fill(Statements& s, RecordRange& range)
{
    for (sqlite3_stmt* statement : {s.records.get(), s.formats.get()}) {
        sqlite3_reset(statement);
        // Both statements take the range's first record as parameter 1, so after a reset each
        // reads from the range's start.
        sqlite3_bind_int(statement, 1, range.first);
    }
    // Loads the first format, which pack() compares with each column.
    std::string error = stepFormats(s);
    for (int i = 0; i < range.count && error.empty(); ++i) {
        int code = SQLITE_ROW;
        error = s.db.step(s.records.get(), code);
        // Fewer rows than the range's count means the table lost records since they were counted.
        if (error.empty() && code != SQLITE_ROW)
            error = "the table changed while it was read";
        if (error.empty())
            error = pack(s, range, range.first + i);
    }
    return error;
}

std::string RangeReader::pack(Statements& s, RecordRange& range, int record)
{
    const int columns = static_cast<int>(source_.captions.size());
    const Format& f = s.format;
    std::string error;
    s.packer.clear();
    for (int c = 1; c <= columns && error.empty(); ++c) {
        bool plain = true;
        const std::optional<std::string_view> value = valueText(s.records.get(), c - 1, s.scratch, plain);
        if (!value)
            return refusalAt(s.records.get(), c - 1, record, source_.captions[static_cast<std::size_t>(c - 1)]);
        // range.shortened goes to cellText; read() later adds it to the result.
        CellView cell{cellText(*value, plain, s.cellScratch, range.shortened)};
        // Formats of columns the table lacks are passed over.
        while (s.hasFormat && error.empty() && f.record == record && f.column < c)
            error = stepFormats(s);
        if (s.hasFormat && f.record == record && f.column == c) {
            cell.Bold = f.bold;
            cell.Itallic = f.italic;
            cell.Underlined = f.underline;
            cell.Color = f.colour;
            // A text from typedText replaces the cell's text; s.typed holds the copy cell.Text
            // refers to until packer.add.
            if (const std::optional<std::string_view> typed = typedText(s.records.get(), c - 1, f)) {
                s.typed.assign(*typed);
                cell.Text = s.typed;
            }
            error = stepFormats(s);
        }
        s.packer.add(c, cell);
    }
    // Formats left for this record (columns past the table's) or earlier are stepped over, so the
    // next record starts at its own.
    while (s.hasFormat && error.empty() && f.record <= record)
        error = stepFormats(s);
    s.packer.take(range.packed);
    return error;
}

std::string RangeReader::stepFormats(Statements& s)
{
    int code = SQLITE_ROW;
    std::string error = s.db.step(s.formats.get(), code);
    // False once the formats statement is done or failed; pack() then applies no more formats.
    s.hasFormat = code == SQLITE_ROW;
    if (s.hasFormat)
        s.format = formatAt(s.formats.get());
    return error;
}

} // namespace sqlitetable
