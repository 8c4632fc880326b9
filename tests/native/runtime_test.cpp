/*
 * Exercises the task runner: joining, exceptions that escape a task, the limits on network and
 * dialog tasks, and the ordered lines. A gate holds tasks in place so that a test can fill a limit
 * or stall a line on purpose, see what still runs, and then let them go. The tasks use the test's
 * locals by reference, so each test joins the runtime before it reads its results or returns.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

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
            // Handed on from inside a task, possibly when join has already begun, and must still
            // be counted: 50 tasks with two increments each make 100.
            runtime.spawn([&] { done++; });
        });
    }
    runtime.join();
    EXPECT_EQ(done, 100);
}

TEST(Runtime, AnEscapingExceptionDoesNotStopThePool) {
    std::atomic<int> done{0};
    Runtime runtime;
    // The throwing tasks go in first, so the twenty counted ones have to run on a pool that has
    // already met the exceptions.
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
        // One condition serves both the held tasks and the test, so all are woken and each checks
        // its own predicate.
        changed_.notify_all();
        // `open_` is never reset, so a task that arrives after the opening passes straight
        // through.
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

    // With the limit reached, the call answers false at once and the task is dropped, not queued.
    EXPECT_FALSE(runtime.spawn_network([] { ADD_FAILURE() << "ran past the limit"; }));
    std::promise<void> dialog, async, blocking;
    ASSERT_TRUE(runtime.spawn_dialog([&] { dialog.set_value(); }));
    runtime.spawn([&] { async.set_value(); });
    runtime.spawn_blocking([&] { blocking.set_value(); });
    dialog.get_future().wait();
    async.get_future().wait();
    blocking.get_future().wait();

    gate.open();
    // Set exactly once, as the loop below ends with the first task that is accepted.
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
    // Refused while the gate holds every dialog slot; the network task below still gets in, so the
    // two limits are counted apart.
    EXPECT_FALSE(runtime.spawn_dialog([] {}));
    std::promise<void> network;
    ASSERT_TRUE(runtime.spawn_network([&] { network.set_value(); }));
    network.get_future().wait();
    gate.open();
    runtime.join();
}

// Each line keeps its own order, and a task stalled on one line (a chapter read of a GB) never
// holds up the other (a list save).
TEST(Runtime, OrderedLinesKeepTheirOrderAndNeverWaitForEachOther) {
    using Line = Runtime::Line;
    // Runs twice with the roles swapped, so neither line can depend on the other.
    for (const auto [stalled, free] :
         {std::pair{Line::chapters, Line::lists}, std::pair{Line::lists, Line::chapters}}) {
        Runtime runtime;
        Gate gate;
        // No lock is needed: tasks of one line run one after another, and the test reads the list
        // only after join.
        std::vector<int> stalled_order;
        runtime.spawn_in_order(stalled, [&] {
            gate.arrive_and_wait();
            stalled_order.push_back(0);
        });
        runtime.spawn_in_order(stalled, [&] { stalled_order.push_back(1); });
        // Makes sure the first task really is stalled before the other line is tried.
        gate.wait_for_arrivals(1);

        std::vector<int> free_order;
        std::promise<void> free_done;
        for (int i = 0; i < 3; ++i)
            runtime.spawn_in_order(free, [&, i] {
                free_order.push_back(i);
                if (i == 2) free_done.set_value();
            });
        // Bounded, so a blocked line gives a failed check and not a hang. The result is checked
        // only after the gate opens and the runtime is joined, since a held task would keep join
        // waiting.
        const bool ran = free_done.get_future().wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        gate.open();
        runtime.join();
        EXPECT_TRUE(ran) << "the free line waited behind the stalled one";
        EXPECT_EQ(free_order, (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(stalled_order, (std::vector<int>{0, 1}));
    }
}
