#include "command_result.h"

#include "base64.h"

namespace sorumika {

std::string CommandResult::text() const {
    if (!bytes) return json;
    // Base64 needs no escaping inside a JSON string; built in place, as answers reach a GB.
    if (json.empty()) return base64::encode_between('"', *bytes, '"');
    // In a record: a string value cannot hold kBytesPlace unescaped, so its first match is the place.
    const std::size_t at = json.find(kBytesPlace);
    if (at == std::string::npos) return json;
    std::string out;
    out.reserve(json.size() + (bytes->size() + 2) / 3 * 4 + 2);
    out.append(json, 0, at);
    out += '"';
    base64::append(out, *bytes);
    out += '"';
    out.append(json, at + kBytesPlace.size());
    return out;
}

}  // namespace sorumika
