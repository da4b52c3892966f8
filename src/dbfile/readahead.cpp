/*
 * Runs a producer thread that fills a ring of kBlocks blocks from the source, unscrambling each by
 * its offset in the file, while read() copies bytes out of the oldest filled block. The counters
 * filled_ and taken_, guarded by mutex_ and signalled through changed_, count blocks handed over
 * and blocks released. The producer waits while it is kBlocks blocks ahead, and the reader waits
 * while nothing new is filled. The thread starts on the first read, and an empty read from the
 * source ends the stream.
 */
#include "dbfile/readahead.h"

#include <algorithm>
#include <cstring>

namespace dbfile {

ReadAhead::~ReadAhead()
{
    // The thread only starts on the first read(), so an object never read has nothing to stop.
    if (!thread_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void ReadAhead::produce()
{
    std::uint64_t offset = 0;
    for (std::size_t next = 0;; ++next) {
        Block& block = blocks_[next % kBlocks];
        {
            std::unique_lock lock(mutex_);
            // next - taken_ < kBlocks keeps the producer off a block the reader may still hold:
            // with 6 blocks, block 6 reuses slot 0 and waits until block 0 is released.
            changed_.wait(lock, [&] { return stopping_ || next - taken_ < kBlocks; });
            if (stopping_)
                return;
        }
        // The block is the producer's alone until it is handed over below.
        if (!block.bytes)
            block.bytes = std::make_unique_for_overwrite<char[]>(kBlockSize);
        block.size = source_.read(block.bytes.get(), kBlockSize);
        // The running offset is passed because unscrambling depends on each byte's position in the
        // whole source, not in the block.
        unscramble(block.bytes.get(), block.size, offset);
        offset += block.size;
        {
            const std::lock_guard lock(mutex_);
            // An empty block counts as the end and is never added to filled_, so the reader sees
            // no more data.
            if (block.size == 0) {
                error_ = source_.error();
                ended_ = true;
            } else {
                ++filled_;
            }
        }
        changed_.notify_all();
        if (block.size == 0)
            return;
    }
}

std::size_t ReadAhead::read(char* data, std::size_t size)
{
    if (!thread_.joinable())
        thread_ = std::thread([this] { produce(); });
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return ended_ || filled_ > taken_; });
        if (filled_ == taken_)
            return 0; // ended, and every block read
        const Block& block = blocks_[taken_ % kBlocks];
        if (readAt_ < block.size) {
            lock.unlock();
            const std::size_t n = std::min(size, block.size - readAt_);
            std::memcpy(data, block.bytes.get() + readAt_, n);
            readAt_ += n;
            return n;
        }
        // This block is read: hand it back for the next one.
        readAt_ = 0;
        ++taken_;
        changed_.notify_all();
    }
}

} // namespace dbfile
