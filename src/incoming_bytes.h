#pragma once
// Bytes of one call that are still arriving. The window's byte road sends a large byte
// argument in pieces, several on the way at once; a command that writes the bytes to a file
// starts at the first piece and takes each piece as it comes, so the file is written while the
// rest is still crossing, and the whole never needs to be held at once.
//
// Pieces are put on the main thread and taken on the command's worker thread. The page may
// also send bytes it is still writing (a project saved as it is written): their size is known
// only once the last piece has come.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace sorumika {

class IncomingBytes {
  public:
    // `size` bytes in all, in pieces that may arrive in any order.
    static std::shared_ptr<IncomingBytes> create(std::uint64_t size);
    // Bytes whose size `ends_at` tells later.
    static std::shared_ptr<IncomingBytes> create_open();
    IncomingBytes(const IncomingBytes&) = delete;
    IncomingBytes& operator=(const IncomingBytes&) = delete;

    // The size once known (from the start, or once the last piece came).
    std::optional<std::uint64_t> size();
    // The bytes end `size` bytes in: the taker stops once it has taken them all. The caller has
    // checked that no piece lies beyond.
    void ends_at(std::uint64_t size);

    // One piece, `at` bytes into the whole. The caller has checked that the pieces do not
    // overlap and stay inside the size.
    void put(std::uint64_t at, std::vector<std::uint8_t> piece);
    // No more pieces will come (the call failed part way or the page went away): a taker stops.
    void abandon();

    // Hands every piece to `take` as it arrives, until all the bytes were taken. False when
    // the pieces stopped coming (abandoned, or none arrived for `stall`) or `take` said false.
    bool take_all(const std::function<bool(std::uint64_t at, std::string_view piece)>& take,
                  std::chrono::milliseconds stall);

  private:
    explicit IncomingBytes(std::optional<std::uint64_t> size);

    std::optional<std::uint64_t> size_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::pair<std::uint64_t, std::vector<std::uint8_t>>> pieces_;
    std::uint64_t taken_ = 0;
    bool abandoned_ = false;
};

}  // namespace sorumika
