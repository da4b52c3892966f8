#pragma once

#include "dbfile/linereader.h"

#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace dbfile {

// Reads and unscrambles the next blocks of a source on a second thread while the caller
// reads the lines of the blocks before, so that opening a large table uses both cores.
// A few blocks are held at a time, never the whole file.
class ReadAhead : public ByteSource {
  public:
    // Below this size a second thread saves less than it costs to start.
    static constexpr std::uint64_t WorthwhileFrom = 8 << 20;

    explicit ReadAhead(ByteSource& source) : source_(source) {}
    ~ReadAhead() override;
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    std::size_t read(char* data, std::size_t size) override;
    std::uint64_t length() const override { return source_.length(); }
    // Only before the first read: the thread has not started yet.
    std::string head(std::size_t count) override { return source_.head(count); }

  private:
    static constexpr std::size_t kBlockSize = 1 << 20;
    static constexpr std::size_t kBlocks = 6;

    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
    };

    void produce();

    ByteSource& source_;
    std::array<Block, kBlocks> blocks_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t filled_ = 0; // blocks handed over so far (the ring's write count)
    std::size_t taken_ = 0;  // blocks the reader is done with
    bool ended_ = false;
    bool stopping_ = false;
    std::size_t readAt_ = 0; // in the reader's current block
    std::thread thread_;
};

} // namespace dbfile
