#include "runtime.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <iostream>
#include <mutex>
#include <thread>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

namespace sorumika {
namespace {

std::size_t async_threads() { return std::max(4u, std::thread::hardware_concurrency()); }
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

}  // namespace

struct Runtime::Pools {
    asio::thread_pool async{async_threads()};
    asio::thread_pool blocking{kBlockingThreads};
    // The in-order line: its tasks wait here; one drain task at a time runs them.
    std::mutex line_mutex;
    std::deque<std::function<void()>> line;
    bool draining = false;

    void drain() {
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard lock(line_mutex);
                if (line.empty()) {
                    draining = false;
                    return;
                }
                task = std::move(line.front());
                line.pop_front();
            }
            task();
        }
    }
};

Runtime::Runtime() : pools_(std::make_unique<Pools>()) {}
Runtime::~Runtime() = default;

void Runtime::spawn(std::function<void()> task) { asio::post(pools_->async, contained(std::move(task))); }

void Runtime::spawn_blocking(std::function<void()> task) {
    asio::post(pools_->blocking, contained(std::move(task)));
}

void Runtime::spawn_in_order(std::function<void()> task) {
    {
        std::lock_guard lock(pools_->line_mutex);
        pools_->line.push_back(contained(std::move(task)));
        if (pools_->draining) return;
        pools_->draining = true;
    }
    asio::post(pools_->blocking, [pools = pools_.get()] { pools->drain(); });
}

void Runtime::join() {
    // Async tasks may hand work to the blocking pool, so they finish first.
    pools_->async.join();
    pools_->blocking.join();
}

}  // namespace sorumika
