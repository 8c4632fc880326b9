#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>

#include "runtime.h"

using namespace sorumika;

TEST(Runtime, JoinWaitsForEveryTaskAndTheWorkTheyHandOn) {
    std::atomic<int> done{0};
    Runtime runtime;
    for (int i = 0; i < 50; ++i) {
        runtime.spawn([&] {
            std::promise<void> finished;
            runtime.spawn_blocking([&] { done++; finished.set_value(); });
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
