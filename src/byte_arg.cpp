#include "byte_arg.h"

#include "base64.h"
#include "json_read.h"

namespace sorumika {

ByteArg ByteArg::read(const nlohmann::json& value) {
    if (value.is_binary()) {
        ByteArg arg;
        arg.raw_ = &value.get_binary();
        return arg;
    }
    if (!value.is_string()) json_read::invalid_type(value, "a string");
    return from_base64(value.get_ref<const std::string&>());
}

ByteArg ByteArg::from_base64(std::string_view text) {
    ByteArg arg;
    arg.decoded_ = base64::decode(text);
    return arg;
}

std::string_view ByteArg::bytes() const {
    if (raw_) return {reinterpret_cast<const char*>(raw_->data()), raw_->size()};
    if (decoded_) return *decoded_;
    return {};
}

}  // namespace sorumika
