#pragma once

#include "exchange/sqliteconnection.h"
#include "exchange/sqlitevalue.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace sqlitetable {

// Our layout's formats in record order, read on a thread and connection of their own while
// the records are read, and handed over a block at a time (a few blocks held at most).
class FormatFeed {
  public:
    FormatFeed() = default;
    FormatFeed(const FormatFeed&) = delete;
    FormatFeed& operator=(const FormatFeed&) = delete;
    ~FormatFeed() { stop(); }

    // `select` gives the formats in record order.
    void start(const std::filesystem::path& file, ReadGuard& guard, const std::string& select);

    // The next format; false at the end (or after a failure, see error()). Inline: it runs for every
    // format read.
    bool next(Format& format)
    {
        if (at_ == block_.size() && !take())
            return false;
        format = std::move(block_[at_++]); // read once: its text need not be copied
        return true;
    }
    void stop();
    std::string error();

  private:
    static constexpr std::size_t kBlock = 16384;
    static constexpr std::size_t kBlocksAhead = 4;

    bool take();
    void produce(const std::filesystem::path& file, const std::string& select);

    // False when the reader stopped listening.
    bool hand(std::vector<Format>&& block);

    ReadGuard* guard_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<Format>> ready_;
    bool finished_ = false;
    bool stopped_ = false;
    std::string error_;
    std::vector<Format> block_; // the reader's
    std::size_t at_ = 0;
};

} // namespace sqlitetable
