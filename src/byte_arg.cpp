#include "byte_arg.h"

#include "base64.h"
#include "incoming_bytes.h"
#include "json_read.h"

namespace sorumika {

Result<ByteArg> ByteArg::read(const nlohmann::json& value) {
    if (auto incoming = IncomingBytes::named_by(value)) {
        ByteArg arg;
        arg.incoming_ = std::move(incoming);
        return arg;
    }
    if (value.is_binary()) {
        ByteArg arg;
        arg.raw_ = &value.get_binary();
        return arg;
    }
    if (!value.is_string()) return json_read::invalid_type(value, "a string");
    return from_base64(value.get_ref<const std::string&>());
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

std::string_view ByteArg::bytes() const {
    if (raw_) return {reinterpret_cast<const char*>(raw_->data()), raw_->size()};
    if (incoming_ && !gathered_) {
        gathered_ = true;
        std::string all(incoming_->size(), '\0');
        if (incoming_->take_all(
                [&all](std::uint64_t at, std::string_view piece) {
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
