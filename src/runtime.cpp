#include "runtime.h"

#include <algorithm>
#include <exception>
#include <iostream>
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
};

Runtime::Runtime() : pools_(std::make_unique<Pools>()) {}
Runtime::~Runtime() = default;

void Runtime::spawn(std::function<void()> task) { asio::post(pools_->async, contained(std::move(task))); }

void Runtime::spawn_blocking(std::function<void()> task) {
    asio::post(pools_->blocking, contained(std::move(task)));
}

void Runtime::join() {
    // Async tasks may hand work to the blocking pool, so they finish first.
    pools_->async.join();
    pools_->blocking.join();
}

}  // namespace sorumika
