#include "command_result.h"

#include "base64.h"

namespace sorumika {

std::string CommandResult::text() const {
    if (!bytes) return json;
    // Base64 needs no escaping inside a JSON string.
    return '"' + base64::encode(*bytes) + '"';
}

}  // namespace sorumika
