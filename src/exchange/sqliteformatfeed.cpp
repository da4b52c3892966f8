/*
 * Hands formats to the record reader from a thread and read-only connection of their own.
 * produce() steps `select`, gathers rows into blocks of kBlock and queues them with hand(); next()
 * and take() drain the queue on the reader's thread. mutex_ guards ready_, finished_, stopped_ and
 * error_, and changed_ wakes either side. stop(), which the destructor also runs, wakes a waiting
 * producer and joins it.
 */
#include "exchange/sqliteformatfeed.h"

#include "exchange/sqliteconnection.h"

namespace fs = std::filesystem;

namespace sqlitetable {

void FormatFeed::start(const fs::path& file, ReadGuard& guard, const std::string& select)
{
    guard_ = &guard;
    // file and select are copied into the thread; the guard is kept by pointer and must outlive
    // stop().
    thread_ = std::thread([this, file, select] { produce(file, select); });
}

void FormatFeed::stop()
{
    {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

std::string FormatFeed::error()
{
    const std::lock_guard lock(mutex_);
    return error_;
}

bool FormatFeed::take()
{
    std::unique_lock lock(mutex_);
    // The guard is asked while the formats are read, so that a cancel reaches their thread.
    while (!changed_.wait_for(lock, kLookEvery, [&] { return !ready_.empty() || finished_; })) {
        lock.unlock();
        askGuard(*guard_);
        lock.lock();
    }
    // An empty queue here means the producer finished, with or without an error.
    if (ready_.empty())
        return false;
    block_ = std::move(ready_.front());
    ready_.pop_front();
    at_ = 0;
    // Wakes a producer waiting in hand() for room.
    changed_.notify_all();
    return !block_.empty();
}

void FormatFeed::produce(const fs::path& file, const std::string& select)
{
    Connection db;
    std::string error = db.openToRead(file);
    if (error.empty())
        db.watch(*guard_, false);
    Statement f;
    if (error.empty())
        f = db.prepare(select, error);
    std::vector<Format> block;
    int code = SQLITE_ROW;
    while (error.empty() && code == SQLITE_ROW) {
        error = db.step(f.get(), code);
        if (code == SQLITE_ROW)
            block.push_back(formatAt(f.get()));
        // The last, partial block is handed when stepping ends in SQLITE_DONE or an error.
        if (block.size() < kBlock && code == SQLITE_ROW)
            continue;
        if (!block.empty() && !hand(std::move(block)))
            return;
        block.clear();
    }
    const std::lock_guard lock(mutex_);
    error_ = error;
    finished_ = true;
    changed_.notify_all();
}

bool FormatFeed::hand(std::vector<Format>&& block)
{
    std::unique_lock lock(mutex_);
    // Waits while kBlocksAhead blocks are queued, so the producer reads at most that far ahead.
    changed_.wait(lock, [&] { return ready_.size() < kBlocksAhead || stopped_; });
    if (stopped_)
        return false;
    ready_.push_back(std::move(block));
    changed_.notify_all();
    return true;
}

} // namespace sqlitetable
