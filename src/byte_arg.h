#pragma once
// Bytes that a page argument carries. Over the JSON channel they are standard Base64 text;
// the window's byte road puts the raw bytes in the argument's place instead (a JSON binary
// value), and those are used where they lie, not copied. Either way the command sees bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace sorumika {

class ByteArg {
public:
    // Throws json_read::ReadError ("invalid type: …, expected a string") for anything but a
    // text or raw bytes. Raw bytes are borrowed: `value` must outlive the ByteArg.
    static ByteArg read(const nlohmann::json& value);
    // From Base64 text, as the JSON channel carries it.
    static ByteArg from_base64(std::string_view text);

    // True when the text was not canonical standard Base64; bytes() is then empty.
    bool broken() const { return !raw_ && !decoded_; }
    std::string_view bytes() const;

private:
    const std::vector<std::uint8_t>* raw_ = nullptr;
    std::optional<std::string> decoded_;
};

}  // namespace sorumika
