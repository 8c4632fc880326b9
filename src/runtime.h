#pragma once
// The async runtime the commands run on. Work of different kinds never shares threads, so a
// kind that waits long cannot starve another:
//   - async command tasks: a fixed pool for short work;
//   - network exchanges: one thread for each exchange in flight (an exchange waits on its
//     peer for up to two minutes), up to kMaxNetworkTasks at once;
//   - dialogs: one thread for each dialog open (it waits on the user), up to kMaxDialogTasks;
//   - blocking work (the local analyzer, the list-file saves, the chapter files): a fixed pool
//     of its own.
// Tasks are fire-and-forget.
#include <cstddef>
#include <functional>
#include <memory>

namespace sorumika {

// Far more than the page ever has in flight (the status probe, the update check, one check
// chunk or synthesis unit at a time, a few account calls); a flood past it is refused at once.
inline constexpr std::size_t kMaxNetworkTasks = 64;
inline constexpr std::size_t kMaxDialogTasks = 8;

class Runtime {
  public:
    Runtime();
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    void spawn(std::function<void()> task);           // async command tasks
    void spawn_blocking(std::function<void()> task);  // long blocking work
    // False, running nothing, when the kind already has its most tasks in flight.
    [[nodiscard]] bool spawn_network(std::function<void()> task);
    [[nodiscard]] bool spawn_dialog(std::function<void()> task);
    // The lines of ordered work: the list files' reads and saves, and the chapter folder's
    // commands. The two never wait for each other.
    enum class Line { lists, chapters };
    // Blocking work run on the blocking pool one task of the line at a time, in the order given
    // (a later save must never land before an earlier one).
    void spawn_in_order(Line line, std::function<void()> task);
    // Waits for every queued task, then stops the pools.
    void join();

  private:
    struct Pools;
    std::unique_ptr<Pools> pools_;
};

}  // namespace sorumika
