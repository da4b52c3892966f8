#pragma once

#include "exchange/sqliteconnection.h"
#include "exchange/sqlitetable.h"
#include "exchange/sqlitevalue.h"
#include "table/recordpacker.h"

#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CellStore;

namespace sqlitetable {

// Records of our table read a range at a time, on a connection of its own: their cells
// packed with their formats laid in.
struct RecordRange {
    int first = 0; // the record (and rowid) of the first
    int count = 0;
    RecordPacker::Records packed;
    std::string error;
    int shortened = 0;
    bool done = false;
};

// Our table whose rowids are its record numbers 1..N, read by two threads a range of records
// at a time, each range with its formats, and placed into the store in record order.
class RangeReader {
  public:
    struct Source {
        std::filesystem::path file;
        // From rowid or record ?1 on, read only as far as the range goes (an end bound would
        // be tested on every row).
        std::string select;  // the records, in rowid order
        std::string formats; // the formats, in record and column order
        std::vector<std::string> captions;
        ReadGuard* guard = nullptr;
    };

    RangeReader(Source source, int records);
    RangeReader(const RangeReader&) = delete;
    RangeReader& operator=(const RangeReader&) = delete;
    ~RangeReader() { stop(); }

    // Fills records 1..N of `store`, which holds them already, empty.
    void read(CellStore& store, const Progress& progress, ReadResult& result);

  private:
    static constexpr int kRangeRecords = 4096;
    static constexpr int kRangeThreads = 2;
    static constexpr std::size_t kRangesAhead = 8; // ranges read but not yet placed, at most

    // A worker's own.
    struct Statements {
        Connection db;
        Statement records;
        Statement formats;
        RecordPacker packer;
        std::string scratch;
        std::string cellScratch;
        std::string typed; // a number's typed text, kept while its cell is packed
        Format format{};   // the formats' current row, when hasFormat
        bool hasFormat = false;
    };

    std::unique_ptr<RecordRange> take(std::size_t k);
    void stop();

    // A placed range, for a worker to fill again: its buffer has grown to the size a range
    // takes, so it is not grown again from nothing.
    void giveBack(std::unique_ptr<RecordRange> range);

    // The next range for a worker, or none when all are claimed or reading stopped.
    RecordRange* claim();
    void work();
    std::string fill(Statements& s, RecordRange& range);

    // The current row of the records as record `record`, with the formats of that record
    // (the formats' statement stands at the first that may belong to it).
    std::string pack(Statements& s, RecordRange& range, int record);
    static std::string stepFormats(Statements& s);

    const Source source_;
    const int records_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<RecordRange>> ranges_;
    std::vector<std::unique_ptr<RecordRange>> spare_;
    std::size_t claimed_ = 0;
    std::size_t placed_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

} // namespace sqlitetable
