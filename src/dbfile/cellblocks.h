#pragma once

#include "dbfile/dbreader.h"
#include "dbfile/linereader.h"
#include "dbfile/orderedwork.h"
#include "table/cellstore.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dbfile {

// One block of the cell lines. Its first and last line feeds cut it into a head (the end
// of a line that began in the blocks before), whole lines, and a tail (a line that goes on
// in the next block). The whole lines come taken apart, a record at a time.
struct CellBlock {
    // Consecutive lines of one record.
    struct Run {
        int record = 0;
        std::uint32_t columns = 0; // the cells its lines set, bit c - 1 for column c
        int packed = -1;           // their values in `packed`, the other cells empty
        // When a line of the run misses a value: the run's lines, to be read one at a time
        // over what the record holds (and nothing else of the run is set).
        std::string_view lines;
        int texts = 0; // of the packed cells, those that hold a text
        // Of the packed cells, those whose non-ASCII text was valid UTF-8 and kept as it
        // was: to be converted should the file turn out Windows-1252.
        std::uint32_t utf8Texts = 0;
    };

    std::unique_ptr<char[]> bytes; // capacity bytes and TextPadding more, so texts may be read past their end
    std::size_t capacity = 0;
    std::size_t size = 0;
    std::uint64_t end = 0; // the stream's offset after the block
    std::string error;     // the read that ended the stream failed
    bool hasLineEnd = false;
    std::string_view head; // up to and including the first line feed
    std::string_view tail; // after the last line feed
    std::vector<Run> runs;
    CellStore::PackedRecords packed;
    // Counts of the packed runs' lines and of the lines outside any run (the lines to be
    // read one at a time are counted as they are read).
    std::int64_t cells = 0;
    std::int64_t damagedLines = 0;
    std::int64_t cellsOutside = 0;
    TextCounts texts; // of the packed runs' texts, which are kept as UTF-8
};

// Reads a stream's cell lines from `from` on in blocks, on worker threads when it is long,
// and hands the blocks over in the stream's order. A few blocks are held at a time.
class CellBlocks {
  public:
    CellBlocks(const ByteSource& source, std::uint64_t from, int records, int columns, BlockSplit split = {});
    CellBlocks(const CellBlocks&) = delete;
    CellBlocks& operator=(const CellBlocks&) = delete;

    // The next block, valid until the next call; nullptr after the last (and then no more
    // calls). A worker's failure (out of memory) is thrown here.
    CellBlock* next();
    // Why the stream ended early, when a read failed.
    const std::string& error() const { return error_; }

  private:
    void fill(CellBlock& block, std::size_t index) const;
    static int threadsFor(const ByteSource& source, std::uint64_t from, BlockSplit split);

    const ByteSource& source_;
    const std::uint64_t from_;
    const int records_;
    const int columns_;
    const std::size_t blockSize_;
    std::string error_;
    OrderedWork<CellBlock> work_; // last: its workers read the members above
};

} // namespace dbfile
