/*
 * Gives commands one view of the bytes in a page argument, whichever of three forms they came in:
 * shared raw bytes, bytes still arriving, or Base64 text decoded at once. Arriving bytes can be
 * taken a single time, so bytes() and take_pieces() share the gathered_ flag, and whichever runs
 * first uses them up. No lock guards that flag.
 */
#include "byte_arg.h"

#include "base64.h"
#include "incoming_bytes.h"
#include "json_read.h"

namespace sorumika {

Result<ByteArg> ByteArg::read(const strict_json::Node& value) {
    if (value.kind == strict_json::Kind::bytes && (value.incoming || value.raw)) {
        ByteArg arg;
        arg.incoming_ = value.incoming;
        arg.raw_ = value.raw;
        return arg;
    }
    if (value.kind != strict_json::Kind::string) return json_read::invalid_type(value, "a string");
    return from_base64(value.text);
}

ByteArg ByteArg::from_base64(std::string_view text) {
    ByteArg arg;
    arg.decoded_ = base64::decode(text);
    return arg;
}

bool ByteArg::broken() const {
    if (raw_ || (incoming_ && !gathered_)) return false;
    return !decoded_;
}

// The view points into raw_ or decoded_, so it must not outlive this object.
std::string_view ByteArg::bytes() const {
    if (raw_) return {reinterpret_cast<const char*>(raw_->data()), raw_->size()};
    if (incoming_ && !gathered_) {
        gathered_ = true;
        // Bytes of a size still unknown grow as their pieces come.
        std::string all(incoming_->size().value_or(0), '\0');
        if (incoming_->take_all(
                [&all](std::uint64_t at, std::string_view piece) {
                    // A piece of 4 bytes at offset 8 needs a size of 12.
                    if (all.size() < at + piece.size()) all.resize(at + piece.size());
                    all.replace(at, piece.size(), piece);
                    return true;
                },
                kStall))
            decoded_ = std::move(all);
    }
    if (decoded_) return *decoded_;
    return {};
}

bool ByteArg::take_pieces(const std::function<bool(std::uint64_t at, std::string_view piece)>& take) const {
    if (incoming_ && !gathered_) {
        gathered_ = true;
        return incoming_->take_all(take, kStall);
    }
    const std::string_view all = bytes();
    return broken() ? false : take(0, all);
}

}  // namespace sorumika
