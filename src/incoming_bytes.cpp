/*
 * Hands the pieces of one call from the thread that puts them to the one in take_all, through a
 * queue under one mutex. Pieces leave in order of arrival, and the count of bytes taken, set
 * against the size, decides the end. Abandoning is final: it empties the queue, and pieces put
 * later are dropped.
 */
#include "incoming_bytes.h"

namespace sorumika {

IncomingBytes::IncomingBytes(std::optional<std::uint64_t> size) : size_(size) {}

std::shared_ptr<IncomingBytes> IncomingBytes::create(std::uint64_t size) {
    return std::shared_ptr<IncomingBytes>(new IncomingBytes(size));
}

std::shared_ptr<IncomingBytes> IncomingBytes::create_open() {
    return std::shared_ptr<IncomingBytes>(new IncomingBytes(std::nullopt));
}

std::optional<std::uint64_t> IncomingBytes::size() {
    std::lock_guard lock(mutex_);
    return size_;
}

// The wake-up matters when every piece is already taken: without it the taker would sit out its
// stall time and give up.
void IncomingBytes::ends_at(std::uint64_t size) {
    {
        std::lock_guard lock(mutex_);
        size_ = size;
    }
    arrived_.notify_all();
}

void IncomingBytes::put(std::uint64_t at, std::vector<std::uint8_t> piece) {
    {
        std::lock_guard lock(mutex_);
        if (abandoned_) return;
        pieces_.emplace_back(at, std::move(piece));
    }
    arrived_.notify_all();
}

void IncomingBytes::abandon() {
    {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
        pieces_.clear();
    }
    arrived_.notify_all();
}

// Each wait gets the full stall time anew. With size 10, pieces of 6 and 4 bytes bring taken_ to
// 10 in either order and end the loop; a size of 0 returns true at once.
bool IncomingBytes::take_all(const std::function<bool(std::uint64_t, std::string_view)>& take,
                             std::chrono::milliseconds stall) {
    std::unique_lock lock(mutex_);
    const auto all_taken = [this] { return size_ && taken_ >= *size_; };
    while (!all_taken()) {
        if (!arrived_.wait_for(lock, stall, [&] { return abandoned_ || !pieces_.empty() || all_taken(); })) {
            abandoned_ = true;  // given up: whatever comes later is dropped
            pieces_.clear();
        }
        if (abandoned_) return false;
        if (pieces_.empty()) break;  // the last piece told the size, and all before it were taken
        auto [at, piece] = std::move(pieces_.front());
        pieces_.pop_front();
        // The piece is this thread's now: the next ones may arrive while it is written.
        lock.unlock();
        const bool taken = take(at, {reinterpret_cast<const char*>(piece.data()), piece.size()});
        const std::uint64_t length = piece.size();
        piece = {};
        lock.lock();
        if (!taken) {
            abandoned_ = true;
            pieces_.clear();
            return false;
        }
        taken_ += length;
    }
    return true;
}

}  // namespace sorumika
