#include "command_result.h"

#include "base64.h"

namespace sorumika {

std::string CommandResult::text() const {
    if (!bytes) return json;
    // Base64 needs no escaping inside a JSON string. Written into one buffer of the final size.
    // A string value cannot hold kBytesPlace unescaped, so its first match is the place.
    const std::size_t at = json.empty() ? 0 : json.find(kBytesPlace);
    if (at == std::string::npos) return json;
    const std::size_t after = json.empty() ? 0 : at + kBytesPlace.size();
    std::string out;
    out.reserve(json.size() + (bytes->size() + 2) / 3 * 4 + 2);
    out.append(json, 0, at);
    out += '"';
    base64::append(out, *bytes);
    out += '"';
    out.append(json, after);
    return out;
}

}  // namespace sorumika
