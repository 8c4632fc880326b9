#pragma once
// Bytes that a page argument carries. Over the JSON channel they are standard Base64 text;
// the window's byte road puts the raw bytes in the argument's place instead (a bytes value,
// which no JSON text can make), and those are used where they lie, not copied; or, for a command that writes them to
// a file, bytes still arriving (incoming_bytes.h), taken piece by piece. Either way the command
// sees bytes.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"
#include "strict_json.h"

namespace sorumika {

class IncomingBytes;

class ByteArg {
  public:
    // Refuses anything but a text or raw bytes ("invalid type: …, expected a string"). Raw
    // bytes are shared with `value`, not copied.
    static Result<ByteArg> read(const strict_json::Node& value);
    // From Base64 text, as the JSON channel carries it.
    static ByteArg from_base64(std::string_view text);

    // True when the text was not canonical standard Base64, or bytes that were arriving
    // stopped coming; bytes() is then empty.
    bool broken() const;
    // All the bytes. Bytes still arriving are waited for and gathered first.
    std::string_view bytes() const;

    // Hands the bytes to `take` piece by piece, each with its offset, in the order they come
    // (one piece for bytes that are all here). False when `take` says false or arriving
    // bytes stop coming.
    bool take_pieces(const std::function<bool(std::uint64_t at, std::string_view piece)>& take) const;

    // How long arriving bytes may pause before the call counts as abandoned.
    static constexpr std::chrono::minutes kStall{2};

  private:
    std::shared_ptr<const std::vector<std::uint8_t>> raw_;
    std::shared_ptr<IncomingBytes> incoming_;
    mutable std::optional<std::string> decoded_;
    mutable bool gathered_ = false;
};

}  // namespace sorumika
