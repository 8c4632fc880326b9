#pragma once
// The async runtime the commands run on: a pool for async command tasks and a separate
// pool for blocking work (the local analyzer, the list-file saves). Tasks are fire-and-forget.
#include <functional>
#include <memory>

namespace sorumika {

class Runtime {
public:
    Runtime();
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    void spawn(std::function<void()> task);           // async command tasks
    void spawn_blocking(std::function<void()> task);  // long blocking work
    // Blocking work run on the blocking pool one task at a time, in the order given (the saves
    // of the list files: a later save must never land before an earlier one).
    void spawn_in_order(std::function<void()> task);
    // Waits for every queued task, then stops the pools.
    void join();

private:
    struct Pools;
    std::unique_ptr<Pools> pools_;
};

}  // namespace sorumika
