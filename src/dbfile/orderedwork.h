#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace dbfile {

// Items made by index on worker threads (or, without workers, on the caller's) and handed
// over in index order, a few ahead at most: the blocks of a file being read, the batches of
// records being written. Items are reused once the caller has moved on.
template <typename Item> class OrderedWork {
  public:
    using Fill = std::function<void(Item& item, std::size_t index)>;
    // True for an item after which no more are made (when their number is not known).
    using Ends = std::function<bool(const Item& item)>;
    static constexpr std::size_t Unknown = std::numeric_limits<std::size_t>::max();

    OrderedWork(Fill fill, int threads, std::size_t count = Unknown, Ends ends = {})
        : fill_(std::move(fill)), ends_(std::move(ends)), count_(count)
    {
        if (threads <= 0)
            return;
        window_ = 2 * static_cast<std::size_t>(threads);
        ready_.resize(window_);
        for (int i = 0; i < threads; ++i)
            workers_.emplace_back([this] { work(); });
    }
    ~OrderedWork()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : workers_)
            t.join();
    }
    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;

    // The next item, valid until the next call; nullptr once `count` were handed over. A
    // worker's failure (out of memory) is thrown here.
    Item* next()
    {
        std::unique_lock lock(mutex_);
        if (current_)
            spare_.push_back(std::move(current_));
        if (taken_ == count_)
            return nullptr;
        if (workers_.empty()) {
            current_ = spareItem();
            lock.unlock();
            fill_(*current_, taken_++);
            return current_.get();
        }
        std::unique_ptr<Item>& slot = ready_[taken_ % window_];
        changed_.wait(lock, [&] { return slot != nullptr || failure_ != nullptr; });
        if (failure_)
            std::rethrow_exception(failure_);
        current_ = std::move(slot);
        ++taken_;
        lock.unlock();
        changed_.notify_all();
        return current_.get();
    }

  private:
    std::unique_ptr<Item> spareItem()
    {
        if (spare_.empty())
            return std::make_unique<Item>();
        std::unique_ptr<Item> item = std::move(spare_.back());
        spare_.pop_back();
        return item;
    }

    void work()
    {
        for (;;) {
            std::unique_ptr<Item> item;
            std::size_t index = 0;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(
                    lock, [&] { return stopping_ || (!ended_ && claimed_ < count_ && claimed_ < taken_ + window_); });
                if (stopping_)
                    return;
                index = claimed_++;
                item = spareItem();
            }
            try {
                fill_(*item, index);
            } catch (...) {
                const std::lock_guard lock(mutex_);
                failure_ = std::current_exception();
                stopping_ = true;
                changed_.notify_all();
                return;
            }
            {
                const std::lock_guard lock(mutex_);
                ended_ = ended_ || (ends_ && ends_(*item));
                ready_[index % window_] = std::move(item);
            }
            changed_.notify_all();
        }
    }

    const Fill fill_;
    const Ends ends_;
    const std::size_t count_;
    std::size_t window_ = 1;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<Item>> ready_; // item k waits in slot k % window_
    std::vector<std::unique_ptr<Item>> spare_;
    std::size_t claimed_ = 0; // items begun by a worker
    std::size_t taken_ = 0;   // items handed over
    bool ended_ = false;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::unique_ptr<Item> current_;
    std::vector<std::thread> workers_; // last: they start once everything else is made
};

} // namespace dbfile
