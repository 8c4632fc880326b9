#pragma once
// A value under a mutex that stays "poisoned" once a holder failed while holding it,
// the way the program's commands expect: every later user sees the failure and reports it
// in its own words, and nothing clears it for the rest of the run.
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace sorumika {

template <class T>
class Guarded {
  public:
    Guarded() = default;
    explicit Guarded(T value) : value_(std::move(value)) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    // Copies the value out; nullopt when the lock is poisoned.
    std::optional<T> copy() const {
        std::lock_guard lock(mutex_);
        if (poisoned_) return std::nullopt;
        return value_;
    }

    // Replaces the whole value; false when the lock is poisoned (the value stays as it was).
    bool replace(T value) {
        std::lock_guard lock(mutex_);
        if (poisoned_) return false;
        value_ = std::move(value);
        return true;
    }

    // Runs fn(value&) under the lock. An exception escaping fn poisons the lock and is rethrown.
    // Returns false, without calling fn, when the lock is already poisoned.
    template <class Fn>
    bool with(Fn&& fn) {
        std::lock_guard lock(mutex_);
        if (poisoned_) return false;
        try {
            std::forward<Fn>(fn)(value_);
        } catch (...) {
            poisoned_ = true;
            throw;
        }
        return true;
    }

    bool poisoned() const {
        std::lock_guard lock(mutex_);
        return poisoned_;
    }

    // Test hook: puts the lock into the state a failed holder leaves behind.
    void poison_for_test() {
        std::lock_guard lock(mutex_);
        poisoned_ = true;
    }

  private:
    mutable std::mutex mutex_;
    T value_{};
    bool poisoned_ = false;
};

}  // namespace sorumika
