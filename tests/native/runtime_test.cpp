#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "runtime.h"

using namespace sorumika;

TEST(Runtime, JoinWaitsForEveryTaskAndTheWorkTheyHandOn) {
    std::atomic<int> done{0};
    Runtime runtime;
    for (int i = 0; i < 50; ++i) {
        runtime.spawn([&] {
            std::promise<void> finished;
            runtime.spawn_blocking([&] {
                done++;
                finished.set_value();
            });
            finished.get_future().wait();  // an async task waiting on the blocking pool
            runtime.spawn([&] { done++; });
        });
    }
    runtime.join();
    EXPECT_EQ(done, 100);
}

TEST(Runtime, AnEscapingExceptionDoesNotStopThePool) {
    std::atomic<int> done{0};
    Runtime runtime;
    for (int i = 0; i < 20; ++i) runtime.spawn([] { throw std::runtime_error("boom"); });
    for (int i = 0; i < 20; ++i) runtime.spawn([&] { done++; });
    runtime.join();
    EXPECT_EQ(done, 20);
}

// A latch the test opens once: tasks wait on it, the test waits for them to arrive.
class Gate {
  public:
    void arrive_and_wait() {
        std::unique_lock lock(mutex_);
        ++arrived_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    void wait_for_arrivals(int n) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return arrived_ >= n; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int arrived_ = 0;
    bool open_ = false;
};

TEST(Runtime, EveryNetworkTaskInFlightHasItsOwnThreadAndOtherKindsRunBesideThem) {
    Runtime runtime;
    Gate gate;
    const int limit = static_cast<int>(kMaxNetworkTasks);
    for (int i = 0; i < limit; ++i) ASSERT_TRUE(runtime.spawn_network([&] { gate.arrive_and_wait(); }));
    gate.wait_for_arrivals(limit);  // all of them at once: none waits for a thread

    EXPECT_FALSE(runtime.spawn_network([] { ADD_FAILURE() << "ran past the limit"; }));
    std::promise<void> dialog, async, blocking;
    ASSERT_TRUE(runtime.spawn_dialog([&] { dialog.set_value(); }));
    runtime.spawn([&] { async.set_value(); });
    runtime.spawn_blocking([&] { blocking.set_value(); });
    dialog.get_future().wait();
    async.get_future().wait();
    blocking.get_future().wait();

    gate.open();
    std::promise<void> later;
    // Room comes back as the stalled tasks end.
    while (!runtime.spawn_network([&] { later.set_value(); })) std::this_thread::yield();
    later.get_future().wait();
    runtime.join();
}

TEST(Runtime, DialogsHaveALimitOfTheirOwn) {
    Runtime runtime;
    Gate gate;
    const int limit = static_cast<int>(kMaxDialogTasks);
    for (int i = 0; i < limit; ++i) ASSERT_TRUE(runtime.spawn_dialog([&] { gate.arrive_and_wait(); }));
    gate.wait_for_arrivals(limit);
    EXPECT_FALSE(runtime.spawn_dialog([] {}));
    std::promise<void> network;
    ASSERT_TRUE(runtime.spawn_network([&] { network.set_value(); }));
    network.get_future().wait();
    gate.open();
    runtime.join();
}
