#include "runtime.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <iostream>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

namespace sorumika {
namespace {

std::size_t async_threads() {
    return std::max(4u, std::thread::hardware_concurrency());
}
constexpr std::size_t kBlockingThreads = 8;

// An exception escaping a pool thread would end the process; tasks answer their own
// failures, so whatever still escapes is only reported.
std::function<void()> contained(std::function<void()> task) {
    return [task = std::move(task)] {
        try {
            task();
        } catch (const std::exception& e) {
            std::cerr << "task failed: " << e.what() << '\n';
        } catch (...) {
            std::cerr << "task failed\n";
        }
    };
}

// A pool that starts a thread whenever every thread it has is busy, so each task in flight has
// a thread of its own and never waits behind another; at most `limit` tasks at once. Threads
// stay for later tasks until the pool is joined.
class ElasticPool {
  public:
    explicit ElasticPool(std::size_t limit) : limit_(limit) {}
    ~ElasticPool() { join(); }

    bool post(std::function<void()> task) {
        std::lock_guard lock(mutex_);
        if (stopping_ || in_flight_ >= limit_) return false;
        ++in_flight_;
        queue_.push_back(std::move(task));
        if (threads_.size() < in_flight_) {
            try {
                threads_.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                // No thread to be had: the task waits for one of the threads there are.
                if (threads_.empty()) {
                    queue_.pop_back();
                    --in_flight_;
                    return false;
                }
            }
        }
        ready_.notify_one();
        return true;
    }

    void join() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_all();
        for (std::thread& t : threads_)
            if (t.joinable()) t.join();
    }

  private:
    void work() {
        std::unique_lock lock(mutex_);
        while (true) {
            ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping and nothing left
            std::function<void()> task = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            contained(std::move(task))();
            lock.lock();
            --in_flight_;
        }
    }

    const std::size_t limit_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> threads_;
    std::size_t in_flight_ = 0;
    bool stopping_ = false;
};

// A line of ordered work: its tasks wait here; one drain task at a time runs them.
struct OrderedLine {
    std::mutex mutex;
    std::deque<std::function<void()>> tasks;
    bool draining = false;

    // True when the caller must start a drain.
    bool push(std::function<void()> task) {
        std::lock_guard lock(mutex);
        tasks.push_back(std::move(task));
        if (draining) return false;
        draining = true;
        return true;
    }

    void drain() {
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard lock(mutex);
                if (tasks.empty()) {
                    draining = false;
                    return;
                }
                task = std::move(tasks.front());
                tasks.pop_front();
            }
            task();
        }
    }
};

}  // namespace

struct Runtime::Pools {
    asio::thread_pool async{async_threads()};
    asio::thread_pool blocking{kBlockingThreads};
    ElasticPool network{kMaxNetworkTasks};
    ElasticPool dialogs{kMaxDialogTasks};
    OrderedLine lists;
    OrderedLine chapters;

    OrderedLine& line(Line which) { return which == Line::lists ? lists : chapters; }
};

Runtime::Runtime() : pools_(std::make_unique<Pools>()) {}
Runtime::~Runtime() = default;

void Runtime::spawn(std::function<void()> task) {
    asio::post(pools_->async, contained(std::move(task)));
}

void Runtime::spawn_blocking(std::function<void()> task) {
    asio::post(pools_->blocking, contained(std::move(task)));
}

bool Runtime::spawn_network(std::function<void()> task) {
    return pools_->network.post(std::move(task));
}

bool Runtime::spawn_dialog(std::function<void()> task) {
    return pools_->dialogs.post(std::move(task));
}
void Runtime::spawn_in_order(Line which, std::function<void()> task) {
    OrderedLine& line = pools_->line(which);
    if (line.push(contained(std::move(task)))) asio::post(pools_->blocking, [&line] { line.drain(); });
}

void Runtime::join() {
    // Tasks of the other kinds may hand work to the blocking pool, so they finish first.
    pools_->async.join();
    pools_->dialogs.join();
    pools_->network.join();
    pools_->blocking.join();
}

}  // namespace sorumika
