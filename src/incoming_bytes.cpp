#include "incoming_bytes.h"

#include <map>

namespace sorumika {
namespace {

// A binary subtype no JSON reader ever makes: a JSON text has no binary values at all.
constexpr std::uint8_t kIncomingSubtype = 0x5b;

// Calls whose bytes are arriving, by a number never used twice in one run.
struct Registry {
    std::mutex mutex;
    std::uint64_t next = 1;
    std::map<std::uint64_t, std::weak_ptr<IncomingBytes>> calls;
};

// Never destroyed: worker threads may still look calls up while the program ends.
Registry& registry() {
    static auto* calls = new Registry;
    return *calls;
}

}  // namespace

IncomingBytes::IncomingBytes(std::uint64_t size) : size_(size) {}

std::shared_ptr<IncomingBytes> IncomingBytes::create(std::uint64_t size) {
    std::shared_ptr<IncomingBytes> bytes(new IncomingBytes(size));
    Registry& calls = registry();
    std::lock_guard lock(calls.mutex);
    bytes->id_ = calls.next++;
    calls.calls.emplace(bytes->id_, bytes);
    return bytes;
}

IncomingBytes::~IncomingBytes() {
    Registry& calls = registry();
    std::lock_guard lock(calls.mutex);
    calls.calls.erase(id_);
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

bool IncomingBytes::take_all(const std::function<bool(std::uint64_t, std::string_view)>& take,
                             std::chrono::milliseconds stall) {
    std::unique_lock lock(mutex_);
    while (taken_ < size_) {
        if (!arrived_.wait_for(lock, stall, [this] { return abandoned_ || !pieces_.empty(); })) {
            abandoned_ = true;  // given up: whatever comes later is dropped
            pieces_.clear();
        }
        if (abandoned_) return false;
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

nlohmann::json IncomingBytes::as_argument() const {
    std::vector<std::uint8_t> name(sizeof id_);
    for (std::size_t i = 0; i < sizeof id_; ++i) name[i] = static_cast<std::uint8_t>(id_ >> (8 * i));
    return nlohmann::json::binary(std::move(name), kIncomingSubtype);
}

std::shared_ptr<IncomingBytes> IncomingBytes::named_by(const nlohmann::json& value) {
    if (!value.is_binary()) return nullptr;
    const auto& binary = value.get_binary();
    if (!binary.has_subtype() || binary.subtype() != kIncomingSubtype || binary.size() != sizeof(std::uint64_t))
        return nullptr;
    std::uint64_t id = 0;
    for (std::size_t i = 0; i < sizeof id; ++i) id |= static_cast<std::uint64_t>(binary[i]) << (8 * i);
    Registry& calls = registry();
    std::lock_guard lock(calls.mutex);
    auto found = calls.calls.find(id);
    return found == calls.calls.end() ? nullptr : found->second.lock();
}

}  // namespace sorumika
