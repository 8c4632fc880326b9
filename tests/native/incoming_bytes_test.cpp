#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "byte_arg.h"
#include "incoming_bytes.h"
#include "page_value.h"

using nlohmann::json;
using namespace sorumika;
using namespace std::chrono_literals;

namespace {

std::vector<std::uint8_t> bytes_of(std::uint64_t at, std::uint64_t size) {
    std::vector<std::uint8_t> piece(size);
    for (std::uint64_t i = 0; i < size; ++i)
        piece[i] = static_cast<std::uint8_t>(((at + i) * 7 + ((at + i) >> 11)) & 255);
    return piece;
}

std::string whole(std::uint64_t size) {
    const auto all = bytes_of(0, size);
    return {all.begin(), all.end()};
}

}  // namespace

// Pieces come in any order, from another thread, while they are taken; each is taken once, at
// its place, and the whole is what was sent. Bytes of open length learn their size only with
// their last piece, which may come before the others: the taker waits for those and stops
// after them.
TEST(IncomingBytes, EveryPieceIsTakenAtItsPlaceWhateverTheOrder) {
    const struct {
        const char* name;
        std::uint64_t size;
        std::vector<std::uint64_t> order;  // piece numbers, pieces of 1000 bytes (the last shorter)
        bool open = false;                 // the size comes with the last piece
    } cases[] = {
        {"in order", 4500, {0, 1, 2, 3, 4}},
        {"reversed", 4500, {4, 3, 2, 1, 0}},
        {"shuffled", 4500, {2, 0, 4, 1, 3}},
        {"one piece", 999, {0}},
        {"open, in order", 4500, {0, 1, 2, 3, 4}, true},
        {"open, the last first", 4500, {4, 0, 1, 2, 3}, true},
        {"open, the last in the middle, full", 5000, {1, 4, 0, 3, 2}, true},
        {"open, one piece", 1, {0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto incoming = c.open ? IncomingBytes::create_open() : IncomingBytes::create(c.size);
        std::thread sender([&] {
            for (std::uint64_t n : c.order) {
                const std::uint64_t at = n * 1000;
                const std::uint64_t length = std::min<std::uint64_t>(1000, c.size - at);
                if (c.open && at + length == c.size) incoming->ends_at(c.size);
                incoming->put(at, bytes_of(at, length));
                std::this_thread::yield();
            }
        });
        std::string written(c.size, '?');
        int pieces = 0;
        const bool all = incoming->take_all(
            [&](std::uint64_t at, std::string_view piece) {
                ++pieces;
                written.replace(at, piece.size(), piece);
                return true;
            },
            10s);
        sender.join();
        EXPECT_TRUE(all);
        EXPECT_EQ(pieces, static_cast<int>(c.order.size()));
        EXPECT_EQ(written, whole(c.size));
    }
}

// The taker stops, without the rest, when the call is abandoned, when its own write fails, and
// when nothing more arrives in time; a later piece is dropped.
TEST(IncomingBytes, TheTakerStopsWhenThePiecesStopComing) {
    const struct {
        const char* name;
        bool abandon;
        bool refuse;
    } cases[] = {
        {"abandoned after one piece", true, false},
        {"the write fails", false, true},
        {"nothing more arrives", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto incoming = IncomingBytes::create(3000);
        incoming->put(0, bytes_of(0, 1000));
        if (c.abandon) {
            std::thread([incoming] {
                std::this_thread::sleep_for(20ms);
                incoming->abandon();
            }).detach();
        }
        int taken = 0;
        const bool all = incoming->take_all(
            [&](std::uint64_t, std::string_view) {
                ++taken;
                return !c.refuse;
            },
            c.abandon ? 10s : 50ms);
        EXPECT_FALSE(all);
        EXPECT_EQ(taken, 1);
        incoming->put(1000, bytes_of(1000, 1000));
        EXPECT_FALSE(incoming->take_all([&](std::uint64_t, std::string_view) { return ++taken > 0; }, 10ms));
        EXPECT_EQ(taken, 1);
    }
}

// A command reading arriving bytes through ByteArg gets the whole bytes (of a size known from
// the start or only at the end), or takes them piece by piece; text from the JSON channel is
// one piece.
TEST(IncomingBytes, ByteArgTakesArrivingBytesWhole) {
    auto incoming = IncomingBytes::create(2500);
    strict_json::Node argument;
    argument.kind = strict_json::Kind::bytes;
    argument.incoming = incoming;

    const ByteArg gathered = ByteArg::read(argument).value();
    EXPECT_FALSE(gathered.broken());
    std::thread sender([&] {
        for (std::uint64_t at : {2000, 0, 1000})
            incoming->put(at, bytes_of(at, std::min<std::uint64_t>(1000, 2500 - at)));
    });
    EXPECT_EQ(gathered.bytes(), whole(2500));
    sender.join();

    auto open = IncomingBytes::create_open();
    argument.incoming = open;
    const ByteArg grown = ByteArg::read(argument).value();
    std::thread writer([&] {
        open->put(1000, bytes_of(1000, 1000));
        open->ends_at(2500);
        open->put(2000, bytes_of(2000, 500));
        open->put(0, bytes_of(0, 1000));
    });
    EXPECT_EQ(grown.bytes(), whole(2500));
    writer.join();

    const ByteArg text = ByteArg::read(page_value("AAH+/w==")).value();
    std::string pieces;
    EXPECT_TRUE(text.take_pieces([&](std::uint64_t at, std::string_view piece) {
        EXPECT_EQ(at, 0u);
        pieces += piece;
        return true;
    }));
    EXPECT_EQ(pieces, std::string("\x00\x01\xfe\xff", 4));
}
